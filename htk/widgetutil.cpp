// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/widgetutil.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Htk {

void moveToCenter(QWidget *w)
{
    if (!w)
        return;
    if (!w->isWindow() && w->parentWidget()) {
        const QRect parentRect = w->parentWidget()->rect();
        QRect r(QPoint(), w->size());
        r.moveCenter(parentRect.center());
        w->move(r.topLeft());
        return;
    }
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    // frameGeometry() includes decorations once the window was shown; before
    // that it equals geometry(), which is the best estimate there is.
    QRect frame = w->frameGeometry();
    if (frame.isEmpty())
        frame = QRect(QPoint(), w->sizeHint().expandedTo(w->minimumSize()));
    frame.moveCenter(available.center());
    QPoint topLeft = frame.topLeft();
    // Keep the title bar reachable on screens smaller than the window.
    topLeft.setX(qMax(available.left(), topLeft.x()));
    topLeft.setY(qMax(available.top(), topLeft.y()));
    w->move(topLeft);
}

} // namespace Htk

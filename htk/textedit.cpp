// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/textedit.h"

#include "htk/paintutil.h"

#include <QEvent>
#include <QPainter>

namespace Htk {

TextEdit::TextEdit(QWidget *parent)
    : QTextEdit(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The rounded surface is painted behind a transparent viewport.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(6, 4, 6, 4);
}

TextEdit::~TextEdit() = default;

bool TextEdit::event(QEvent *event)
{
    if (event->type() == QEvent::Paint) {
        // Finished before the base class paints its frame with its own painter.
        QPainter painter(this);
        const QPalette pal = palette();
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        PaintUtil::fillRoundedRect(&painter, r, PaintUtil::kRadius,
                                   pal.color(PaintUtil::colorGroup(this), QPalette::Button));
        if (hasFocus() && !isReadOnly())
            PaintUtil::strokeRoundedRect(&painter, r, PaintUtil::kRadius, pal.color(QPalette::Highlight), 2.0);
    }
    return QTextEdit::event(event);
}

void TextEdit::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    update();
}

void TextEdit::focusOutEvent(QFocusEvent *event)
{
    QTextEdit::focusOutEvent(event);
    update();
}

} // namespace Htk

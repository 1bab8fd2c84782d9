// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/mainwindow.h"

#include "htk/application.h"
#include "htk/paintutil.h"
#include "htk/palettehelper.h"
#include "htk/titlebar.h"

#include <QEvent>
#include <QPainter>

namespace Htk {

// Frameless main window that installs the toolkit title bar as its menu widget and paints its own
// one-pixel border. The constructor sets the window flags and a one-pixel contents margin.
// changeEvent keeps that margin and the title bar buttons in step with the window state.
// paintEvent fills the window colour and strokes the border only while the window is neither
// maximised nor full screen, which matches the zero margin changeEvent sets in those states.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , m_titlebar(new TitleBar(this))
{
    // The button hints stay set even without a system frame, because the title bar's buttons
    // follow these flags.
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setMenuWidget(m_titlebar);
    // One pixel for the border drawn around the frameless window.
    setContentsMargins(1, 1, 1, 1);
    // The icon is applied only when an Application instance exists and its product icon is not
    // null.
    if (auto *app = Application::instance()) {
        if (!app->productIcon().isNull())
            m_titlebar->setIcon(app->productIcon());
    }
}

MainWindow::~MainWindow() = default;

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(PaintUtil::colorGroup(this), QPalette::Window));
    if (!isMaximized() && !isFullScreen()) {
        const Palette pal = PaletteHelper::instance()->palette(this);
        painter.setPen(pal.color(QPalette::Active, Palette::FrameBorder));
        // The rectangle shrinks by one on the right and bottom because a one-pixel pen drawn on
        // rect() would put those two edges just outside the widget.
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::WindowStateChange) {
        // No border when the window fills the screen.
        const int m = (isMaximized() || isFullScreen()) ? 0 : 1;
        setContentsMargins(m, m, m, m);
        // This runs after the margins change, so the title bar is told of the new state once the
        // layout already matches it.
        m_titlebar->updateButtons();
    }
    QMainWindow::changeEvent(event);
}

} // namespace Htk

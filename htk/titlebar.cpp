// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/titlebar.h"

#include "htk/accessible.h"
#include "htk/application.h"
#include "htk/guiapplicationhelper.h"
#include "htk/iconbutton.h"
#include "htk/messagedialog.h"
#include "htk/paintutil.h"
#include "htk/palettehelper.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace Htk {

namespace {

// Window button painting its glyph with lines, so it needs no icon theme and
// follows the text colour of either palette.
class WindowButton : public IconButton
{
public:
    // Selects which line drawing paintEvent makes. updateButtons swaps Restore in for Maximize
    // while the window is maximized.
    enum Glyph { Menu, Minimize, Maximize, Restore, Close };

    // NoFocus keeps a click on a window button from taking keyboard focus away from the window's
    // content.
    WindowButton(Glyph glyph, QWidget *parent)
        : IconButton(parent)
        , m_glyph(glyph)
    {
        setFlat(true);
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(40, 40);
        setIconSize(QSize(16, 16));
    }

    // update() repaints at once, so a Maximize/Restore swap shows without waiting for a hover
    // change.
    void setGlyph(Glyph glyph)
    {
        m_glyph = glyph;
        update();
    }
    Glyph glyph() const { return m_glyph; }

protected:
    // Hover and press count only while the button is enabled. The background is inset 4 pixels per
    // side, so a 40×40 button gets a 32×32 fill with radius 6. Close gets its own red fill with
    // white strokes, a different red while pressed. The other buttons are tinted with the active
    // window text colour at alpha 0.16 pressed or 0.08 hovered, which works on light and dark
    // palettes alike.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool hover = isEnabled() && isHovered();
        const bool pressed = isEnabled() && isDown();
        QColor fg = palette().color(PaintUtil::colorGroup(this), QPalette::WindowText);
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (m_glyph == Close && (hover || pressed)) {
            PaintUtil::fillRoundedRect(&painter, r, 6, pressed ? QColor(0xC4, 0x2B, 0x1C) : QColor(0xE8, 0x3B, 0x2B));
            fg = Qt::white;
        } else if (hover || pressed) {
            QColor tint = palette().color(QPalette::Active, QPalette::WindowText);
            tint.setAlphaF(pressed ? 0.16 : 0.08);
            PaintUtil::fillRoundedRect(&painter, r, 6, tint);
        }
        // Round caps and joins at 1.2 pixels, with antialiasing, keep the thin strokes smooth.
        // NoBrush leaves the Maximize and Restore squares as outlines.
        painter.setPen(QPen(fg, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        const QPointF c = QRectF(rect()).center();
        // Half the extent of every glyph around the centre c. In a 40×40 button with c at (20,20),
        // the Minimize line runs from x=15 to x=25.
        const qreal a = 5.0;
        switch (m_glyph) {
        case Menu:
            // Three bars, at y offsets -4, 0 and +4 from the centre.
            for (int i = -1; i <= 1; ++i)
                painter.drawLine(c + QPointF(-a, i * 4.0), c + QPointF(a, i * 4.0));
            break;
        case Minimize:
            painter.drawLine(c + QPointF(-a, 0), c + QPointF(a, 0));
            break;
        case Maximize:
            painter.drawRoundedRect(QRectF(c - QPointF(a, a), c + QPointF(a, a)), 1.5, 1.5);
            break;
        case Restore:
            // The front square spans (-5,-2) to (2,5), 7×7. The polyline traces the back window 3
            // pixels up and right, from (-2,-4) up to (-5), across to x=5, down to y=2, then back
            // to x=4. Its ends stop short of the front square so the two outlines never cross.
            painter.drawRoundedRect(QRectF(c + QPointF(-a, -a + 3), c + QPointF(a - 3, a)), 1.5, 1.5);
            painter.drawPolyline(QPolygonF({c + QPointF(-a + 3, -a + 1), c + QPointF(-a + 3, -a),
                                            c + QPointF(a, -a), c + QPointF(a, a - 3), c + QPointF(a - 1, a - 3)}));
            break;
        case Close:
            painter.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
            painter.drawLine(c + QPointF(a, -a), c + QPointF(-a, a));
            break;
        }
    }

private:
    Glyph m_glyph;
};

} // namespace

// The constructor parents every child widget to the bar. The three area layouts have no parent of
// their own and pass to the outer layout when it adds them. Each button acts on window(), the
// top-level widget, not on the bar's direct parent.
TitleBar::TitleBar(QWidget *parent)
    : QFrame(parent)
    , m_leftArea(new QHBoxLayout)
    , m_centerArea(new QHBoxLayout)
    , m_rightArea(new QHBoxLayout)
    , m_iconLabel(new QLabel(this))
    , m_titleLabel(new QLabel(this))
    , m_menuButton(new WindowButton(WindowButton::Menu, this))
    , m_minButton(new WindowButton(WindowButton::Minimize, this))
    , m_maxButton(new WindowButton(WindowButton::Maximize, this))
    , m_closeButton(new WindowButton(WindowButton::Close, this))
{
    setObjectName(QStringLiteral("htkTitleBar"));
    // sizeHint reports the same fixed height of 50.
    setFixedHeight(50);
    setAutoFillBackground(false);

    m_iconLabel->setFixedSize(32, 32);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    // Stays hidden until setIcon receives a non-null icon.
    m_iconLabel->hide();
    // The program's icon; the window's name says the same. A press on it
    // moves the window, as anywhere on the bar.
    setDecorative(m_iconLabel);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setTextFormat(Qt::PlainText);
    // The Ignored width lets a long title shrink instead of widening the bar; setTitle copies the
    // full text into the tooltip. PlainText shows markup characters literally.
    m_titleLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_centerArea->addWidget(m_titleLabel);

    m_menuButton->setToolTip(tr("Menu"));
    m_minButton->setToolTip(tr("Minimize"));
    m_maxButton->setToolTip(tr("Maximize"));
    m_closeButton->setToolTip(tr("Close"));
    m_menuButton->setAccessibleName(tr("Menu"));
    m_minButton->setAccessibleName(tr("Minimize"));
    m_maxButton->setAccessibleName(tr("Maximize"));
    m_closeButton->setAccessibleName(tr("Close"));
    m_menuButton->setAccessibleDescription(tr("Opens the program menu"));
    m_minButton->setAccessibleDescription(tr("Minimizes the window"));
    m_maxButton->setAccessibleDescription(tr("Maximizes or restores the window"));
    m_closeButton->setAccessibleDescription(tr("Closes the window"));

    for (auto *area : {m_leftArea, m_centerArea, m_rightArea}) {
        area->setContentsMargins(0, 0, 0, 0);
        area->setSpacing(6);
    }

    auto *layout = new QHBoxLayout(this);
    // Margins are 10 on the left and 5 on the right. The centre area's stretch of 1 absorbs spare
    // width, pushing left-area widgets against the icon and right-area widgets against the menu
    // button. The window buttons come last, so they stay at the right edge.
    layout->setContentsMargins(10, 0, 5, 0);
    layout->setSpacing(4);
    layout->addWidget(m_iconLabel);
    layout->addLayout(m_leftArea);
    layout->addLayout(m_centerArea, 1);
    layout->addLayout(m_rightArea);
    layout->addWidget(m_menuButton);
    layout->addWidget(m_minButton);
    layout->addWidget(m_maxButton);
    layout->addWidget(m_closeButton);

    connect(m_menuButton, &QAbstractButton::clicked, this, &TitleBar::showMenu);
    connect(m_minButton, &QAbstractButton::clicked, this, [this] { window()->showMinimized(); });
    connect(m_maxButton, &QAbstractButton::clicked, this, &TitleBar::toggleMaximized);
    connect(m_closeButton, &QAbstractButton::clicked, this, [this] { window()->close(); });
}

TitleBar::~TitleBar() = default;

QSize TitleBar::sizeHint() const
{
    // Width follows the layout; the height matches setFixedHeight.
    return QSize(QFrame::sizeHint().width(), 50);
}

void TitleBar::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
    // The tooltip shows the whole title when the label is too narrow to fit it.
    m_titleLabel->setToolTip(title);
}

QString TitleBar::title() const
{
    return m_titleLabel->text();
}

void TitleBar::setIcon(const QIcon &icon)
{
    // m_icon keeps the QIcon for icon() and as the About dialog's fallback. A null icon hides the
    // label, and the layout then leaves no gap for it.
    m_icon = icon;
    m_iconLabel->setPixmap(icon.pixmap(QSize(32, 32)));
    m_iconLabel->setVisible(!icon.isNull());
}

void TitleBar::setMenu(QMenu *menu)
{
    // m_menu is a QPointer, so a deleted menu reads as null in buildPopupMenu. Button visibility
    // is recomputed only by these setters.
    m_menu = menu;
    updateMenuButton();
}

void TitleBar::setToolkitMenuEntries(bool enabled)
{
    m_toolkitEntries = enabled;
    updateMenuButton();
}

void TitleBar::updateMenuButton()
{
    m_menuButton->setVisible(m_menu || m_toolkitEntries);
}

QMenu *TitleBar::buildPopupMenu()
{
    // The popup is parented to the bar, and addActions shares the owner's QAction objects, so
    // choosing one triggers the owner's action. The separator appears only when both parts have
    // entries.
    auto *popup = new QMenu(this);
    if (m_menu) {
        // Lets the owner refresh its actions as if its own menu opened.
        Q_EMIT m_menu->aboutToShow();
        const auto actions = m_menu->actions();
        popup->addActions(actions);
        if (!actions.isEmpty() && m_toolkitEntries)
            popup->addSeparator();
    }
    if (m_toolkitEntries) {
        auto *helper = GuiApplicationHelper::instance();
        QMenu *theme = popup->addMenu(tr("Theme"));
        // The group makes the three theme choices exclusive. The checked entry is the one matching
        // the helper's current paletteType. Each lambda captures its own type by value, and using
        // helper as the context drops the connection if the helper is destroyed.
        auto *group = new QActionGroup(theme);
        const struct
        {
            QString text;
            GuiApplicationHelper::ColorType type;
        } choices[] = {{tr("Light Theme"), GuiApplicationHelper::LightType},
                       {tr("Dark Theme"), GuiApplicationHelper::DarkType},
                       {tr("System Theme"), GuiApplicationHelper::UnknownType}};
        for (const auto &choice : choices) {
            QAction *action = theme->addAction(choice.text);
            action->setCheckable(true);
            action->setChecked(helper->paletteType() == choice.type);
            action->setActionGroup(group);
            const auto type = choice.type;
            connect(action, &QAction::triggered, helper, [helper, type] { helper->setPaletteType(type); });
        }
        popup->addAction(tr("About"), this, &TitleBar::showAbout);
        popup->addAction(tr("Exit"), this, [this] { window()->close(); });
    }
    return popup;
}

void TitleBar::showAbout()
{
    // The dialog is modal and lives on the stack until exec returns. The application's product
    // icon wins over the title bar's icon when it is set. The title is the display name plus a
    // space and the version, or the name alone when no version is set.
    MessageDialog dialog(window());
    QIcon icon = m_icon;
    if (auto *app = Application::instance(); app && !app->productIcon().isNull())
        icon = app->productIcon();
    dialog.setIcon(icon);
    QString title = QGuiApplication::applicationDisplayName();
    if (!QCoreApplication::applicationVersion().isEmpty())
        title += QLatin1Char(' ') + QCoreApplication::applicationVersion();
    dialog.setTitle(title);
    if (auto *app = Application::instance())
        dialog.setMessage(app->applicationDescription());
    dialog.addButton(tr("OK"), true, MessageDialog::ButtonRecommend);
    dialog.exec();
}

QMenu *TitleBar::menu() const
{
    return m_menu;
}

void TitleBar::addWidget(QWidget *widget, Qt::Alignment alignment)
{
    // A null widget is ignored. AlignRight is tested first, so AlignRight|AlignHCenter goes right;
    // AlignLeft, no alignment or anything else goes left. show() is needed because setParent
    // leaves a widget hidden.
    if (!widget)
        return;
    widget->setParent(this);
    if (alignment & Qt::AlignRight)
        m_rightArea->addWidget(widget, 0, Qt::AlignVCenter);
    else if (alignment & Qt::AlignHCenter)
        m_centerArea->addWidget(widget, 0, Qt::AlignCenter);
    else
        m_leftArea->addWidget(widget, 0, Qt::AlignVCenter);
    widget->show();
}

void TitleBar::removeWidget(QWidget *widget)
{
    // The chosen area is not recorded, so all three are tried. The widget stays a child of the bar
    // and is not deleted.
    for (auto *area : {m_leftArea, m_centerArea, m_rightArea})
        area->removeWidget(widget);
}

void TitleBar::updateButtons()
{
    // Each button's visibility follows its window flag. Maximize also hides when minimum and
    // maximum size are equal, since such a window cannot grow. The last part moves the event
    // filter to the current top-level, so later show, state or parent changes call back here; it
    // is not installed when the bar is its own window.
    QWidget *w = window();
    const Qt::WindowFlags flags = w->windowFlags();
    const bool fixedSize = w->minimumSize() == w->maximumSize();
    m_minButton->setVisible(flags.testFlag(Qt::WindowMinimizeButtonHint));
    m_maxButton->setVisible(flags.testFlag(Qt::WindowMaximizeButtonHint) && !fixedSize);
    m_closeButton->setVisible(flags.testFlag(Qt::WindowCloseButtonHint));
    static_cast<WindowButton *>(m_maxButton)
        ->setGlyph(w->isMaximized() ? WindowButton::Restore : WindowButton::Maximize);
    m_maxButton->setToolTip(w->isMaximized() ? tr("Restore") : tr("Maximize"));

    if (m_watchedWindow != w) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        if (w != this)
            w->installEventFilter(this);
    }
}

bool TitleBar::eventFilter(QObject *watched, QEvent *event)
{
    // These event types can change flags, state or the top-level, so they rerun updateButtons. The
    // event is always passed on, never consumed.
    if (watched == m_watchedWindow) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::WindowStateChange:
        case QEvent::ParentChange:
        case QEvent::Polish:
            updateButtons();
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TitleBar::showEvent(QShowEvent *event)
{
    // Called before the base show, so buttons are correct on first paint and the filter sits on
    // the final window.
    updateButtons();
    QFrame::showEvent(event);
}

void TitleBar::showMenu()
{
    // The popup is rebuilt each time so theme checks and the owner's actions are current. It opens
    // at the menu button's bottom-left, and exec blocks until it closes. Empty menus never open.
    QMenu *popup = buildPopupMenu();
    if (!popup->isEmpty())
        popup->exec(m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height())));
    popup->deleteLater();
}

void TitleBar::toggleMaximized()
{
    QWidget *w = window();
    // A hidden maximize button blocks this path, so a double-click cannot maximize a window that
    // disallows it either.
    if (!m_maxButton->isVisible())
        return;
    w->isMaximized() ? w->showNormal() : w->showMaximized();
}

void TitleBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QFrame::mousePressEvent(event);
        return;
    }
    QWidget *w = window();
    // Prefer the window manager's own move: it handles snapping and
    // multi-screen setups; fall back to moving by hand where unsupported.
    if (w->windowHandle() && w->windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    m_dragging = true;
    // Offset of the press from the frame's top-left. A press at (300,200) with the frame at
    // (100,150) gives (200,50); moving to (350,220) then puts the frame at (150,170).
    m_dragOffset = event->globalPos() - w->frameGeometry().topLeft();
    event->accept();
}

void TitleBar::mouseMoveEvent(QMouseEvent *event)
{
    // Acts only during the manual fallback drag with the left button held. A maximized window is
    // not moved, but the event is still accepted.
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        QWidget *w = window();
        if (!w->isMaximized())
            w->move(event->globalPos() - m_dragOffset);
        event->accept();
        return;
    }
    QFrame::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button release ends a manual drag.
    m_dragging = false;
    QFrame::mouseReleaseEvent(event);
}

void TitleBar::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A left double-click toggles maximization through the same guard as the button.
    if (event->button() == Qt::LeftButton) {
        toggleMaximized();
        event->accept();
        return;
    }
    QFrame::mouseDoubleClickEvent(event);
}

void TitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QPalette pal = palette();
    // The bar is filled with the Base colour, then gets a one-pixel bottom line in the toolkit
    // palette's Active FrameBorder colour.
    painter.fillRect(rect(), pal.color(PaintUtil::colorGroup(this), QPalette::Base));
    const Palette htkPal = PaletteHelper::instance()->palette(this);
    painter.fillRect(QRect(0, height() - 1, width(), 1), htkPal.color(QPalette::Active, Palette::FrameBorder));
}

} // namespace Htk

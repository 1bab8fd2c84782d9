// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/usertitlebar.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kAvatarEdge = 24;
constexpr int kNameWidth = 100;
} // namespace

UserTitleBar::UserTitleBar(QWidget *parent)
    : Htk::IconButton(parent)
{
    setFixedSize(50, 24);
    setAutoFillBackground(true);
    // A custom policy with no handler: no menu at all on right click.
    setContextMenuPolicy(Qt::CustomContextMenu);
    setIcon(QIcon::fromTheme(QStringLiteral("tss_user")));
    setFlat(true);
    setIconSize(QSize(kAvatarEdge, kAvatarEdge));
    // The button filters its own events, and eventFilter only hands them to the base class, so the
    // filtering behaviour is whatever Htk::IconButton does there.
    installEventFilter(this);
    setAccessibleName(tr("Account"));
    setAccessibleDescription(tr("Sign in with your TARVO ID"));

    // The menu is a child of the button and is destroyed with it; logInPop shows it.
    m_menu = new QMenu(this);
    m_menu->setFixedWidth(130);
    m_menu->setToolTipsVisible(true);
    m_userNameAction = m_menu->addAction(QString());
    // Disabled, so the name row shows its text and tooltip but cannot be chosen.
    m_userNameAction->setEnabled(false);
    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(tr("Exit"));
    connect(m_exitAction, &QAction::triggered, this, &UserTitleBar::requestLogout);
    // This runs while the name is still empty, so the action starts with empty text.
    updateUserNameText(QApplication::font());
}

bool UserTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    return Htk::IconButton::eventFilter(watched, event);
}

bool UserTitleBar::event(QEvent *event)
{
    // The name was elided for the old font's metrics, so a change of the application font elides
    // it again.
    if (event->type() == QEvent::ApplicationFontChange)
        updateUserNameText(QApplication::font());
    return Htk::IconButton::event(event);
}

void UserTitleBar::updateUserNameText(const QFont &font)
{
    // A name wider than kNameWidth (100 pixels) in that font is cut and ends in an ellipsis, which
    // keeps it inside the menu's fixed 130-pixel width.
    m_userNameAction->setText(QFontMetrics(font).elidedText(m_userName, Qt::ElideRight, kNameWidth));
}

void UserTitleBar::onLoggedIn(const QString &userName, const QString &avatarPath)
{
    m_userName = userName;
    // The avatar image is not read from this path here; the avatar that is shown is set through
    // setPixmap.
    m_avatarPath = avatarPath;
    m_userNameAction->setToolTip(userName);
    // The tooltip carries the full name, while the visible text is elided with the action's own
    // font.
    updateUserNameText(m_userNameAction->font());
    setAccessibleDescription(tr("Signed in as %1; opens the account menu").arg(userName));
}

void UserTitleBar::onLoggedOut()
{
    // Back to the generic icon; the stored name and pixmap are left as they are.
    m_hasAvatar = false;
    setIcon(QIcon::fromTheme(QStringLiteral("tss_user")));
    setAccessibleDescription(tr("Sign in with your TARVO ID"));
}

void UserTitleBar::logInPop()
{
    // Opens at the button's left edge, 9 pixels below its bottom edge.
    m_menu->popup(mapToGlobal(QPoint(0, height() + 9)));
}

QPixmap UserTitleBar::circularAvatar(const QPixmap &source, int size)
{
    // A null source or a non-positive size yields a null pixmap, which setPixmap takes as no
    // avatar.
    if (source.isNull() || size <= 0)
        return QPixmap();
    // Scaling is skipped when the source is already square at the wanted size.
    const QPixmap square = source.size() == QSize(size, size)
        ? source
        : source.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPixmap round(size, size);
    // The pixmap is filled transparent first, so the corners outside the circle stay see-through
    // after clipping.
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    painter.setClipPath(clip);
    painter.drawPixmap(0, 0, square);
    return round;
}

void UserTitleBar::setPixmap(const QPixmap &pix)
{
    // The edge is in device pixels so the avatar stays sharp on scaled screens: a ratio of 2 gives
    // 48 from the 24-pixel edge.
    const int size = static_cast<int>(devicePixelRatioF() * kAvatarEdge);
    m_avatar = circularAvatar(pix, size);
    if (m_avatar.isNull()) {
        // No avatar could be made: the icon is cleared and m_hasAvatar keeps its earlier value.
        setIcon(QIcon());
        return;
    }
    m_hasAvatar = true;
    setIcon(QIcon(m_avatar));
    update();
}

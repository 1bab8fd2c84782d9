// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/iconbutton.h"

#include <QPixmap>

class QAction;
class QMenu;

/*
 * The user button in the title bar: the signed-in user's round avatar (or a
 * generic user icon) with a small menu holding the name and "Exit". Clicks
 * on the button itself are handled by the main window.
 */
class UserTitleBar : public Htk::IconButton
{
    Q_OBJECT
    Q_DISABLE_COPY(UserTitleBar)

public:
    explicit UserTitleBar(QWidget *parent = nullptr);

    bool hasAvatar() const { return m_hasAvatar; }
    QPixmap avatar() const { return m_avatar; }
    QMenu *menu() const { return m_menu; }
    QAction *userNameAction() const { return m_userNameAction; }

    // Turns any pixmap into the round avatar of the given edge length:
    // stretched to a square first (aspect ratio ignored), then clipped to
    // the inscribed circle.
    static QPixmap circularAvatar(const QPixmap &source, int size);

Q_SIGNALS:
    void requestLogout();

public Q_SLOTS:
    void onLoggedIn(const QString &userName, const QString &avatarPath);
    void onLoggedOut();
    void logInPop();
    void setPixmap(const QPixmap &pix);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void updateUserNameText(const QFont &font);

    QMenu *m_menu = nullptr;
    QAction *m_userNameAction = nullptr;
    QAction *m_exitAction = nullptr;
    QString m_avatarPath;
    QString m_userName;
    QPixmap m_avatar;
    bool m_hasAvatar = false;
};

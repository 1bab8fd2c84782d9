// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/busproperty.h"

#include <QObject>
#include <QVariantMap>

/*
 * The program's view of the desktop's online account.
 *
 * State comes only from the account service's "UserInfo": read once by
 * initStatus() and re-applied on every "PropertiesChanged" that carries it.
 * The first reading is asked for when the object is made, without waiting:
 * initStatus() takes its answer (waiting for it only if it has not come).
 * signUp() and exitLogin() merely ask the service; the resulting state change
 * arrives later through the notification.
 */
class HalvinAccount : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(HalvinAccount)

public:
    explicit HalvinAccount(QObject *parent = nullptr);
    ~HalvinAccount() override;

    bool isLoggedIn() const { return m_loggedIn; }
    QString userName() const { return m_userName; }
    QString avatarPath() const { return m_avatarPath; }
    QString nickname() const { return m_nickname; }
    int uid() const { return m_uid; }

Q_SIGNALS:
    void loggedIn(const QString &userName, const QString &avatarPath);
    void loggedOut();
    void createUser(const QByteArray &data);
    void clearContent();

public Q_SLOTS:
    void signUp();
    void exitLogin();
    void initStatus();

private Q_SLOTS:
    void init();
    void userInfoChanged(const QString &str, const QVariantMap &map, const QStringList &list);
    QByteArray spliceUserInfo();

private:
    void applyUserInfo(const QVariantMap &info);
    static void callService(const QString &method);
    static QDBusMessage userInfoQuery();

    bool m_loggedIn = false;
    QString m_avatarPath;
    QString m_userName;
    QString m_nickname;
    int m_uid = 0;
    BusProperty::AskedAhead m_userInfo; // the first reading, on its way
};

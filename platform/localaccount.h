// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class QDBusPendingCallWatcher;

/*
 * The desktop's local account the program speaks for: the property
 * "UserName" of "/com/halvin/daemon/Accounts/User1000" (interface
 * "com.halvin.daemon.Accounts.User", service "com.halvin.daemon.Accounts",
 * system bus). The one reader of it in the program.
 *
 * Asked without blocking when created and whenever the service announces a
 * change of the property; the name last read is kept and may be read from
 * any thread. A thread that may block (the API client's) can ask for it
 * before the first answer came with waitForUserName().
 */
class LocalAccount : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(LocalAccount)

public:
    // The process-wide reader (system bus), living in the GUI thread.
    static LocalAccount *instance();

    explicit LocalAccount(const QDBusConnection &bus, QObject *parent = nullptr);
    ~LocalAccount() override;

    // The name last read; empty before the first answer or without service.
    QString userName() const;
    // Whether the name was read (a failed read leaves it unknown).
    bool isKnown() const;

    // Reads the name again, without blocking; userNameChanged() when it
    // differs, answered() in every case.
    void refresh();
    // Calls callback with the name once an answer came (at once when it is
    // known), in context's thread.
    void whenKnown(QObject *context, std::function<void(const QString &)> callback);
    // The name; before the first answer it is read at once, blocking the
    // calling thread for at most timeoutMs. Not for the GUI thread.
    QString waitForUserName(int timeoutMs = 2000);

Q_SIGNALS:
    void userNameChanged(const QString &userName);
    void answered();

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void store(const QString &name, bool valid);

    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    QString m_userName;
    bool m_known = false;
    QDBusPendingCallWatcher *m_pending = nullptr;
};

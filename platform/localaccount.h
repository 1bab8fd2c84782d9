// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class QDBusPendingCallWatcher;

/*
 * The desktop's local account the program speaks for: the properties
 * "UserName", "UUID" and "IconFile" of "/com/halvin/daemon/Accounts/User1000"
 * (interface "com.halvin.daemon.Accounts.User", service
 * "com.halvin.daemon.Accounts", system bus). The one reader of it in the
 * program.
 *
 * All three are asked in one call, without blocking, when created and
 * whenever the service announces a change; the values last read are kept
 * and may be read from any thread. A failed read keeps what was read
 * before. A thread that may block (the API client's) can ask for the name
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

    // The values last read; empty before the first answer or without service.
    QString userName() const;
    QString uuid() const;
    // "IconFile" as the service gives it (a path or a "file://" URL).
    QString iconFile() const;
    // The icon as a local path: "IconFile" without its "file://".
    QString iconPath() const;
    static QString localIconPath(const QString &iconFile);
    // Whether the values were read (a failed first read leaves them unknown).
    bool isKnown() const;

    // Reads the values again, without blocking; accountChanged() (and
    // userNameChanged() for the name) when they differ, answered() in every
    // case.
    void refresh();
    // Calls callback with the name once an answer came (at once when it is
    // known), in context's thread.
    void whenKnown(QObject *context, std::function<void(const QString &)> callback);
    // The name; before the first answer it is read at once, blocking the
    // calling thread for at most timeoutMs. Not for the GUI thread.
    QString waitForUserName(int timeoutMs = 2000);

Q_SIGNALS:
    void userNameChanged(const QString &userName);
    // Any of the three values differs from what was known.
    void accountChanged();
    void answered();

private Q_SLOTS:
    void onPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    struct Values
    {
        QString userName;
        QString uuid;
        QString iconFile;
        bool operator==(const Values &other) const
        {
            return userName == other.userName && uuid == other.uuid && iconFile == other.iconFile;
        }
    };
    static Values merged(Values values, const QVariantMap &properties);
    // Keeps values as read (read false: a failed read, which changes nothing
    // but answers who waits).
    void store(const Values &read, bool valid);
    Values values() const;

    QDBusConnection m_bus;
    mutable QMutex m_mutex;
    Values m_values;
    bool m_known = false;
    QDBusPendingCallWatcher *m_pending = nullptr;
    bool m_askAgain = false;
};

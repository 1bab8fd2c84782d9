// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/localaccount.h"

#include "common/busproperty.h"
#include "common/logcategory.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QMutexLocker>
#include <QPointer>

namespace {
const QString kService = QStringLiteral("com.halvin.daemon.Accounts");
const QString kPath = QStringLiteral("/com/halvin/daemon/Accounts/User1000");
const QString kInterface = QStringLiteral("com.halvin.daemon.Accounts.User");
const QString kProperty = QStringLiteral("UserName");
constexpr int kAnswerTimeoutMs = 5000;

QPointer<LocalAccount> s_instance;
QMutex s_instanceMutex;
} // namespace

LocalAccount *LocalAccount::instance()
{
    QMutexLocker locker(&s_instanceMutex);
    if (!s_instance) {
        // Parented to the application object so that it goes before the
        // bus connections do; it lives in the GUI thread whoever asks first.
        auto *account = new LocalAccount(QDBusConnection::systemBus());
        if (QCoreApplication::instance()) {
            account->moveToThread(QCoreApplication::instance()->thread());
            account->setParent(QCoreApplication::instance());
        }
        s_instance = account;
        QMetaObject::invokeMethod(account, &LocalAccount::refresh, Qt::QueuedConnection);
    }
    return s_instance;
}

LocalAccount::LocalAccount(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
{
    m_bus.connect(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
}

LocalAccount::~LocalAccount() = default;

QString LocalAccount::userName() const
{
    QMutexLocker locker(&m_mutex);
    return m_userName;
}

bool LocalAccount::isKnown() const
{
    QMutexLocker locker(&m_mutex);
    return m_known;
}

void LocalAccount::refresh()
{
    if (m_pending)
        return;
    m_pending = new QDBusPendingCallWatcher(
        BusProperty::getAsync(m_bus, kService, kPath, kInterface, kProperty, kAnswerTimeoutMs), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        m_pending = nullptr;
        watcher->deleteLater();
        const QVariant value = BusProperty::valueOf(watcher->reply());
        if (!value.isValid())
            qCWarning(appLog) << "the local account's name cannot be read";
        // A failure answers who waits, and is asked again next time.
        store(value.toString(), value.isValid());
    });
}

void LocalAccount::whenKnown(QObject *context, std::function<void(const QString &)> callback)
{
    if (isKnown()) {
        callback(userName());
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &LocalAccount::answered, context, [this, connection, callback] {
        QObject::disconnect(*connection);
        callback(userName());
    });
    QMetaObject::invokeMethod(this, &LocalAccount::refresh, Qt::AutoConnection);
}

QString LocalAccount::waitForUserName(int timeoutMs)
{
    if (isKnown())
        return userName();
    // A connection of this thread's own: the call must not wait for the
    // reader's thread.
    const QVariant value = BusProperty::get(m_bus, kService, kPath, kInterface, kProperty, timeoutMs);
    if (!value.isValid())
        return QString();
    store(value.toString(), true);
    return value.toString();
}

void LocalAccount::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                       const QStringList &invalidated)
{
    if (interface != kInterface)
        return;
    if (changed.contains(kProperty))
        store(changed.value(kProperty).toString(), true);
    else if (invalidated.contains(kProperty))
        refresh();
}

void LocalAccount::store(const QString &name, bool valid)
{
    bool differs = false;
    {
        QMutexLocker locker(&m_mutex);
        differs = m_userName != name;
        m_userName = name;
        m_known = valid;
    }
    if (differs)
        Q_EMIT userNameChanged(name);
    Q_EMIT answered();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/localaccount.h"

#include "common/busproperty.h"
#include "common/logcategory.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QMutexLocker>
#include <QPointer>

#include <algorithm>

namespace {
const QString kService = QStringLiteral("com.halvin.daemon.Accounts");
const QString kPath = QStringLiteral("/com/halvin/daemon/Accounts/User1000");
const QString kInterface = QStringLiteral("com.halvin.daemon.Accounts.User");
const QString kUserName = QStringLiteral("UserName");
const QString kUuid = QStringLiteral("UUID");
const QString kIconFile = QStringLiteral("IconFile");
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
    // A service that (re)appears is read again: it may have come up after
    // the first read failed, or come back with other values.
    auto *watcher = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForRegistration, this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &LocalAccount::refresh);
}

LocalAccount::~LocalAccount() = default;

LocalAccount::Values LocalAccount::values() const
{
    QMutexLocker locker(&m_mutex);
    return m_values;
}

QString LocalAccount::userName() const
{
    return values().userName;
}

QString LocalAccount::uuid() const
{
    return values().uuid;
}

QString LocalAccount::iconFile() const
{
    return values().iconFile;
}

QString LocalAccount::iconPath() const
{
    return localIconPath(iconFile());
}

QString LocalAccount::localIconPath(const QString &iconFile)
{
    // Only a local file URL loses its scheme; a plain path stays as it is.
    static const QString scheme = QStringLiteral("file://");
    if (iconFile.startsWith(scheme))
        return iconFile.mid(scheme.size());
    return iconFile;
}

bool LocalAccount::isKnown() const
{
    QMutexLocker locker(&m_mutex);
    return m_known;
}

LocalAccount::Values LocalAccount::merged(Values values, const QVariantMap &properties)
{
    const auto take = [&properties](const QString &name, QString &value) {
        const auto it = properties.constFind(name);
        if (it != properties.constEnd())
            value = it.value().toString();
    };
    take(kUserName, values.userName);
    take(kUuid, values.uuid);
    take(kIconFile, values.iconFile);
    return values;
}

void LocalAccount::refresh()
{
    if (m_pending) {
        // Asked while an answer is on its way: that answer may predate the
        // reason (a notice, the service's return), so ask once more after it.
        m_askAgain = true;
        return;
    }
    m_pending = new QDBusPendingCallWatcher(
        BusProperty::getAllAsync(m_bus, kService, kPath, kInterface, kAnswerTimeoutMs), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *watcher) {
        m_pending = nullptr;
        watcher->deleteLater();
        bool ok = false;
        const QVariantMap properties = BusProperty::valuesOf(watcher->reply(), &ok);
        if (!ok)
            qCWarning(appLog) << "the local account cannot be read";
        // A failure answers who waits, and is asked again next time. What
        // the service leaves out is empty.
        store(merged(Values(), properties), ok);
        if (m_askAgain) {
            m_askAgain = false;
            refresh();
        }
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
    bool ok = false;
    const QVariantMap properties =
        BusProperty::valuesOf(BusProperty::getAll(m_bus, kService, kPath, kInterface, timeoutMs), &ok);
    if (!ok)
        return QString();
    const Values read = merged(Values(), properties);
    store(read, true);
    return read.userName;
}

void LocalAccount::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                       const QStringList &invalidated)
{
    if (interface != kInterface)
        return;
    const QStringList ours{kUserName, kUuid, kIconFile};
    const bool announced = std::any_of(ours.cbegin(), ours.cend(),
                                       [&changed](const QString &name) { return changed.contains(name); });
    const bool dropped = std::any_of(ours.cbegin(), ours.cend(),
                                     [&invalidated](const QString &name) { return invalidated.contains(name); });
    // Before the first answer a notice carries too little: all is read.
    if (dropped || (announced && !isKnown()))
        refresh();
    else if (announced)
        store(merged(values(), changed), true);
}

void LocalAccount::store(const Values &read, bool valid)
{
    if (!valid) {
        Q_EMIT answered();
        return;
    }
    Values before;
    {
        QMutexLocker locker(&m_mutex);
        before = m_values;
        m_values = read;
        m_known = true;
    }
    if (before.userName != read.userName)
        Q_EMIT userNameChanged(read.userName);
    if (!(before == read))
        Q_EMIT accountChanged();
    Q_EMIT answered();
}

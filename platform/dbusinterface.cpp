// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbusinterface.h"

#include "appearanceinterface.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariant>

namespace {
DBusInterface *s_instance = nullptr;
constexpr int kSizeModeTimeoutMs = 2000;
}

DBusInterface *DBusInterface::instance()
{
    if (!s_instance)
        s_instance = new DBusInterface;
    return s_instance;
}

void DBusInterface::destroyInstance()
{
    delete s_instance;
    s_instance = nullptr;
}

AppearanceProxy *DBusInterface::createProxy(QObject *parent)
{
    return new AppearanceProxy(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                               QDBusConnection::sessionBus(), parent);
}

DBusInterface::DBusInterface(QObject *parent)
    : QObject(parent)
    , m_watcher(new QDBusServiceWatcher(QString::fromLatin1(kService), QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForOwnerChange, this))
    , m_sizeMode(QDBusConnection::sessionBus(), sizeModeQuery(), kSizeModeTimeoutMs)
{
    // Only a new owner counts: a late notice of the owner already known
    // (one that took its name before this object existed) is no arrival.
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                if (newOwner == m_owner)
                    return;
                m_owner = newOwner;
                if (!newOwner.isEmpty())
                    Q_EMIT systemFontSizeChanged();
            });
    // Connected before anyone else hears of a change: a first reading
    // still on its way is older than the change.
    connect(this, &DBusInterface::systemFontSizeChanged, this, [this] { m_sizeMode.forget(); });
    init();
    // Asked now, after subscribing: the answer travels while the window is
    // being built, and the first sizeMode() takes it.
    m_sizeMode.ask();
}

DBusInterface::~DBusInterface()
{
    if (s_instance == this)
        s_instance = nullptr;
}

void DBusInterface::init()
{
    auto bus = QDBusConnection::sessionBus();
    if (m_appearance) {
        bus.disconnect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                       QStringLiteral("Changed"), this, SIGNAL(systemFontSizeChanged()));
        delete m_appearance;
    }
    m_appearance = createProxy(this);
    // Asked of the bus daemon, which always answers at once.
    m_owner = QDBusConnection::sessionBus().interface()->serviceOwner(QString::fromLatin1(kService)).value();
    // Connected on the bus rather than through the proxy so that the
    // subscription also holds when the service appears only later.
    bus.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                QStringLiteral("Changed"), this, SIGNAL(systemFontSizeChanged()));
}

QDBusMessage DBusInterface::sizeModeQuery()
{
    // Asked through Properties.Get rather than the proxy's property: the
    // proxy would refuse a value of another type outright, where a number
    // sent as another numeric type still counts.  Not gated on the proxy's
    // idea of the owner, which may lag behind a service that just appeared.
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QString::fromLatin1(kInterface) << QStringLiteral("HTKSizeMode");
    // A service the bus could start is not started for this: its arrival is
    // announced anyway, and nothing waits for it meanwhile.
    get.setAutoStartService(false);
    return get;
}

int DBusInterface::sizeMode() const
{
    const QDBusMessage reply = m_sizeMode.take();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return 0;
    const QVariant mode = reply.arguments().constFirst().value<QDBusVariant>().variant();
    bool ok = false;
    const int value = mode.toInt(&ok);
    // Text such as "compact" would convert to 0 anyway; a float or an
    // unrelated type is not a size mode either.
    if (!ok || mode.userType() == QMetaType::QString)
        return 0;
    return value;
}

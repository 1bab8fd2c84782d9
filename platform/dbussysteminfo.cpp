// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/dbussysteminfo.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QMetaProperty>
#include <QVariantMap>

namespace {

const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPropertiesChanged = QStringLiteral("PropertiesChanged");
const QString kPropertiesChangedSignature = QStringLiteral("sa{sv}as");

// A property read waits at most this long for the daemon.
constexpr int kCallTimeoutMs = 2000;

} // namespace

// Each property read waits at most 2 s; the subscription gives the full signature, so only
// PropertiesChanged messages with that shape reach the slot.
DBusSystemInfo::DBusSystemInfo(QObject *parent)
    : QDBusAbstractInterface(QString::fromLatin1(kService), QString::fromLatin1(kPath), kInterface,
                             QDBusConnection::sessionBus(), parent)
{
    setTimeout(kCallTimeoutMs);
    connection().connect(service(), path(), kPropertiesInterface, kPropertiesChanged, kPropertiesChangedSignature,
                         this, SLOT(__propertyChanged__(QDBusMessage)));
}

DBusSystemInfo::~DBusSystemInfo()
{
    // Uses the same arguments as the subscription in the constructor, which the bus needs to find
    // and remove it.
    connection().disconnect(service(), path(), kPropertiesInterface, kPropertiesChanged,
                            kPropertiesChangedSignature, this, SLOT(__propertyChanged__(QDBusMessage)));
}

void DBusSystemInfo::__propertyChanged__(const QDBusMessage &msg)
{
    const QList<QVariant> arguments = msg.arguments();
    // The arguments are the interface name, a map of changed values and a list of invalidated
    // names; the list is not used, and notices for other interfaces are ignored.
    if (arguments.size() < 2 || arguments.at(0).toString() != QLatin1String(kInterface))
        return;
    // The map arrives still packed as a D-Bus argument, so it is unpacked with qdbus_cast.
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    const QMetaObject *meta = metaObject();
    for (auto it = changed.cbegin(); it != changed.cend(); ++it) {
        // An unknown name yields -1, which falls below the offset as well and is skipped.
        const int index = meta->indexOfProperty(it.key().toLatin1().constData());
        // Only properties of this interface, not those QObject or the proxy
        // base class happen to have under the same name.
        if (index < staticMetaObject.propertyOffset())
            continue;
        const QMetaProperty property = meta->property(index);
        // SystemType and Processor have no notify signal and are passed over; the others emit with
        // no value, so receivers read the property again, which is a fresh call to the daemon.
        if (property.hasNotifySignal())
            property.notifySignal().invoke(this);
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/busproperty.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace BusProperty {

namespace {
QDBusMessage getCall(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    return call;
}
} // namespace

QVariant get(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
             const QString &name, int timeoutMs)
{
    return valueOf(bus.call(getCall(service, path, interface, name), QDBus::Block, timeoutMs));
}

QDBusPendingCall getAsync(const QDBusConnection &bus, const QString &service, const QString &path,
                          const QString &interface, const QString &name, int timeoutMs)
{
    return bus.asyncCall(getCall(service, path, interface, name), timeoutMs);
}

QVariant valueOf(const QDBusMessage &reply)
{
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace BusProperty

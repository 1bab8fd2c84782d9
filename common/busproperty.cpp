// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/busproperty.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace BusProperty {

QVariant get(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
             const QString &name, int timeoutMs)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

} // namespace BusProperty

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/busproperty.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace BusProperty {

namespace {
// The Get message carries the interface and then the property name as its two string arguments;
// get() and getAsync() both build it here.
QDBusMessage getCall(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << name;
    return call;
}

QDBusMessage getAllCall(const QString &service, const QString &path, const QString &interface)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << interface;
    return call;
}
} // namespace

QVariant get(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
             const QString &name, int timeoutMs)
{
    // Blocks up to timeoutMs; valueOf() turns an error reply into an invalid QVariant.
    return valueOf(bus.call(getCall(service, path, interface, name), QDBus::Block, timeoutMs));
}

QDBusPendingCall getAsync(const QDBusConnection &bus, const QString &service, const QString &path,
                          const QString &interface, const QString &name, int timeoutMs)
{
    return bus.asyncCall(getCall(service, path, interface, name), timeoutMs);
}

QVariant valueOf(const QDBusMessage &reply)
{
    // An error reply, or one without arguments, yields an invalid QVariant; otherwise Get's single
    // variant argument is unwrapped to its value.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

QDBusPendingCall getAllAsync(const QDBusConnection &bus, const QString &service, const QString &path,
                             const QString &interface, int timeoutMs)
{
    return bus.asyncCall(getAllCall(service, path, interface), timeoutMs);
}

QDBusMessage getAll(const QDBusConnection &bus, const QString &service, const QString &path,
                    const QString &interface, int timeoutMs)
{
    return bus.call(getAllCall(service, path, interface), QDBus::Block, timeoutMs);
}

QVariantMap valuesOf(const QDBusMessage &reply, bool *ok)
{
    if (ok)
        *ok = false;
    // Anything but a reply whose signature is a{sv}, a string-to-variant dictionary, returns an
    // empty map with ok left false.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()
        || reply.signature() != QLatin1String("a{sv}"))
        return QVariantMap();
    const QVariant first = reply.arguments().constFirst();
    QVariantMap values;
    // The dictionary may still be an undecoded QDBusArgument, which qdbus_cast turns into a map;
    // otherwise it is already a QVariantMap.
    if (first.userType() == qMetaTypeId<QDBusArgument>())
        values = qdbus_cast<QVariantMap>(first.value<QDBusArgument>());
    else
        values = first.toMap();
    // Values that are variants themselves come unwrapped.
    for (auto it = values.begin(); it != values.end(); ++it) {
        if (it.value().userType() == qMetaTypeId<QDBusVariant>())
            it.value() = it.value().value<QDBusVariant>().variant();
    }
    // ok becomes true only after full decoding, so an empty map with ok true means the interface
    // has no properties.
    if (ok)
        *ok = true;
    return values;
}

AskedAhead::AskedAhead(QDBusConnection bus, QDBusMessage query, int timeoutMs)
    : m_bus(std::move(bus))
    , m_query(std::move(query))
    , m_timeoutMs(timeoutMs)
{
}

void AskedAhead::ask()
{
    // A second ask() replaces the earlier pending call, so only the newest answer is kept.
    m_pending = std::make_unique<QDBusPendingCall>(m_bus.asyncCall(m_query, m_timeoutMs));
}

QDBusMessage AskedAhead::take()
{
    // Never asked, forgotten or already taken: the question is sent again and waited for.
    if (!m_pending)
        return m_bus.call(m_query, QDBus::Block, m_timeoutMs);
    // Moving the pending call out clears m_pending, so an answer asked ahead is used at most once
    // and the next take() asks afresh; the wait is bounded by the timeout given to asyncCall.
    const std::unique_ptr<QDBusPendingCall> asked = std::move(m_pending);
    asked->waitForFinished();
    return asked->reply();
}

} // namespace BusProperty

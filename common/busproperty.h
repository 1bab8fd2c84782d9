// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QString>
#include <QVariant>

#include <memory>

// One property of a bus object, read with org.freedesktop.DBus.Properties.Get
// and nothing else: no proxy, so no introspection round trip (which blocks
// and which some services refuse), and no knowledge of the property needed
// beforehand.  Blocks the calling thread until the answer (timeoutMs, the
// bus's default when negative).  An invalid QVariant when the service, the
// object or the property is not there.
namespace BusProperty {

QVariant get(const QDBusConnection &bus, const QString &service, const QString &path, const QString &interface,
             const QString &name, int timeoutMs = -1);

// The same call without waiting: the answer arrives in the calling thread's
// event loop; valueOf() reads it.
QDBusPendingCall getAsync(const QDBusConnection &bus, const QString &service, const QString &path,
                          const QString &interface, const QString &name, int timeoutMs = -1);
// The property's value of an answer of getAsync() (invalid on an error).
QVariant valueOf(const QDBusMessage &reply);

// Every property of the interface in one round trip (Properties.GetAll),
// without waiting; valuesOf() reads the answer.
QDBusPendingCall getAllAsync(const QDBusConnection &bus, const QString &service, const QString &path,
                             const QString &interface, int timeoutMs = -1);
// The same, blocking the calling thread until the answer.
QDBusMessage getAll(const QDBusConnection &bus, const QString &service, const QString &path,
                    const QString &interface, int timeoutMs = -1);
// The properties of an answer of getAll()/getAllAsync() by name; ok (when
// given) tells an error or a malformed answer from an empty interface.
QVariantMap valuesOf(const QDBusMessage &reply, bool *ok = nullptr);

// A question sent ahead on a bus, right after subscribing to its change
// notices, whose answer is taken when first needed: the answer already on
// its way, unless a notice came since (forget()), otherwise the question
// asked again. Each wait is bounded by timeoutMs, not the bus's 25 s.
class AskedAhead
{
public:
    AskedAhead(QDBusConnection bus, QDBusMessage query, int timeoutMs);

    void ask();
    // A change notice came first: what is on its way is older than it.
    void forget() { m_pending.reset(); }
    // The answer: the one asked ahead once, then a fresh blocking call.
    QDBusMessage take();

private:
    QDBusConnection m_bus;
    QDBusMessage m_query;
    int m_timeoutMs;
    std::unique_ptr<QDBusPendingCall> m_pending;
};

} // namespace BusProperty

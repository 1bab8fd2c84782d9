// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/failedunits.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>

FailedUnits::Result FailedUnits::query(const QDBusConnection &bus, int timeoutMs)
{
    Result result;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.systemd1"), QStringLiteral("/org/freedesktop/systemd1"),
        QStringLiteral("org.freedesktop.systemd1.Manager"), QStringLiteral("ListUnitsFiltered"));
    call << QStringList{QStringLiteral("failed")};
    // Blocks the calling thread until the answer arrives or timeoutMs runs out.
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    // An error reply carries its own message. An empty reply, or any other answer without one,
    // gets the generic text.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        result.error = reply.errorMessage().isEmpty() ? QStringLiteral("no answer from the service manager")
                                                      : reply.errorMessage();
        return result;
    }
    const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
    // Checked before demarshalling so that the ten fields below are read in the layout the service
    // manager sends.
    if (list.currentSignature() != QLatin1String("a(ssssssouso)")) {
        result.error = QStringLiteral("unexpected answer %1 from the service manager").arg(list.currentSignature());
        return result;
    }
    list.beginArray();
    while (!list.atEnd()) {
        Unit unit;
        QString following, jobType;
        QDBusObjectPath path, jobPath;
        uint jobId = 0;
        list.beginStructure();
        // Every field must be read, in order, to move through the structure; only the first five
        // are kept in Unit.
        list >> unit.name >> unit.description >> unit.loadState >> unit.activeState >> unit.subState >> following
            >> path >> jobId >> jobType >> jobPath;
        list.endStructure();
        result.units << unit;
    }
    list.endArray();
    // ok is also true for an empty list, meaning no unit has failed.
    result.ok = true;
    return result;
}

QByteArray FailedUnits::format(const QList<Unit> &units)
{
    QByteArray out;
    for (const Unit &unit : units) {
        // Two spaces set apart the name, the three states and the description, for example "
        // cups.service  loaded failed failed  CUPS Scheduler".
        out += "  " + unit.name.toUtf8() + "  " + unit.loadState.toUtf8() + ' ' + unit.activeState.toUtf8() + ' '
            + unit.subState.toUtf8() + "  " + unit.description.toUtf8() + '\n';
    }
    return out;
}

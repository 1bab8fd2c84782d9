// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>

namespace TssTest {

// A bus object that takes every call and never answers: a service that
// hangs. Register it on a path (QDBusConnection::registerVirtualObject) and
// count what reached it.
class StuckBusObject : public QDBusVirtualObject
{
public:
    int calls = 0;
    QString introspect(const QString &) const override { return QString(); }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override
    {
        ++calls;
        return true; // taken, and no reply follows
    }
};

} // namespace TssTest

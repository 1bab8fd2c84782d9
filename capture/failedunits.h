// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusConnection>
#include <QList>
#include <QString>

/*
 * The units the service manager lists as failed, through its bus
 * interface: ListUnitsFiltered(["failed"]) on org.freedesktop.systemd1.
 * Blocks the calling thread for at most timeoutMs; meant for a worker.
 */
class FailedUnits
{
public:
    struct Unit
    {
        QString name;
        QString description;
        QString loadState;
        QString activeState;
        QString subState;
    };

    struct Result
    {
        bool ok = false;
        QList<Unit> units;
        QString error;
    };

    static Result query(const QDBusConnection &bus, int timeoutMs = 2000);
    // One line a unit ("cups.service  loaded failed failed  CUPS Scheduler").
    static QByteArray format(const QList<Unit> &units);
};

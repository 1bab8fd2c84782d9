// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/machineidentity.h"

#include <QFile>
#include <QProcess>

#include <systemd/sd-id128.h>

namespace MachineIdentity {

namespace {

// This program's application id: it keeps OSID apart from every other
// program's id derived from the same machine id.
constexpr sd_id128_t kApplicationId =
    SD_ID128_MAKE(6d, 1c, 83, 2f, 4e, 95, 4a, 07, b3, 5e, c8, 91, 0a, 27, f4, 6b);

} // namespace

// Skips the header line. It keeps only routes that are up and whose destination and mask are both
// zero, and the lowest metric wins, with the earlier line kept on a tie. For example, eth0 at
// metric 100 and wlan0 at metric 600 give "eth0".
QString defaultRouteInterface(const QByteArray &procNetRoute)
{
    QString best;
    long bestMetric = -1;
    const QList<QByteArray> lines = procNetRoute.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        // simplified() folds the tabs and runs of spaces, so splitting on one space yields the
        // columns.
        const QList<QByteArray> f = lines.at(i).simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (f.size() < 8)
            continue;
        bool ok = false;
        const uint flags = f.at(3).toUInt(&ok, 16);
        if (!ok || !(flags & 0x1)) // RTF_UP
            continue;
        if (f.at(1) != "00000000" || f.at(7) != "00000000")
            continue;
        const long metric = f.at(6).toLong(&ok);
        if (!ok)
            continue;
        if (bestMetric < 0 || metric < bestMetric) {
            bestMetric = metric;
            best = QString::fromLatin1(f.at(0));
        }
    }
    return best;
}

QString interfaceMac(const QString &interface, const QString &sysClassNet)
{
    // Rejecting '/' and a leading '.' keeps the path a single entry directly under sysClassNet.
    if (interface.isEmpty() || interface.contains(QLatin1Char('/')) || interface.startsWith(QLatin1Char('.')))
        return QString();
    QFile file(sysClassNet + QLatin1Char('/') + interface + QStringLiteral("/address"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString mac = QString::fromLatin1(file.readAll()).trimmed();
    if (mac.isEmpty() || mac == QLatin1String("00:00:00:00:00:00"))
        return QString();
    return mac;
}

QString applicationOsId()
{
    sd_id128_t id;
    // A negative result means the machine id could not be read: the id is empty.
    if (sd_id128_get_machine_app_specific(kApplicationId, &id) < 0)
        return QString();
    char text[SD_ID128_STRING_MAX];
    return QString::fromLatin1(sd_id128_to_string(id, text));
}

bool detectVirtualMachine(const QString &program)
{
    QProcess process;
    process.start(program, {QStringLiteral("--vm"), QStringLiteral("--quiet")});
    // A program that will not start (missing, for instance) counts as no hypervisor. So does one
    // that hangs, which is killed and reaped first.
    if (!process.waitForStarted(2000))
        return false;
    if (!process.waitForFinished(3000)) {
        process.kill();
        process.waitForFinished(1000);
        return false;
    }
    // Only a normal exit with code 0 counts as running in a virtual machine.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QVariantMap values()
{
    // A static local, computed on the first call; every later call returns the same map. An
    // unreadable route table gives empty text, hence no interface and an empty systemMac.
    static const QVariantMap cached = [] {
        QFile routes(QStringLiteral("/proc/net/route"));
        const QByteArray table = routes.open(QIODevice::ReadOnly) ? routes.readAll() : QByteArray();
        return QVariantMap{
            {QStringLiteral("isVM"), detectVirtualMachine()},
            {QStringLiteral("HWID"), QString()},
            {QStringLiteral("OSID"), applicationOsId()},
            {QStringLiteral("systemMac"), interfaceMac(defaultRouteInterface(table))},
        };
    }();
    return cached;
}

QString systemCode()
{
    // Always empty.
    return QString();
}

} // namespace MachineIdentity

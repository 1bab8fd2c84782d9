// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QVariantMap>

/*
 * The machine-identity values of a robot-session request, each from a source
 * an unprivileged desktop program may read:
 *
 *   "isVM"      true when systemd-detect-virt --vm names a hypervisor
 *               (containers do not count: the kernel still is the machine's);
 *   "OSID"      an id derived from the machine id for this application only
 *               (sd_id128_get_machine_app_specific): stable for the
 *               installation, yet the raw machine id never leaves the machine
 *               and other programs' ids cannot be matched to it;
 *   "systemMac" the MAC address of the interface that holds the default
 *               route (/proc/net/route, /sys/class/net/IF/address);
 *   "HWID"      empty: the hardware serials need root;
 *   system code empty likewise.
 */
namespace MachineIdentity {

// The map of the four keys above, computed once per process.
QVariantMap values();
QString systemCode();

// Parts that tests feed with fixtures.
// The interface of the default route with the lowest metric in the text of
// /proc/net/route; empty when there is none.
QString defaultRouteInterface(const QByteArray &procNetRoute);
// The application-specific id as 32 lower-case hex digits; empty when the
// machine id cannot be read.
QString applicationOsId();
// Whether systemd-detect-virt --vm (run as program) reports a hypervisor.
bool detectVirtualMachine(const QString &program = QStringLiteral("systemd-detect-virt"));
// MAC address of interface as the kernel reports it; empty for none or
// an all-zero address.
QString interfaceMac(const QString &interface, const QString &sysClassNet = QStringLiteral("/sys/class/net"));

} // namespace MachineIdentity

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/contract.h"

#include <QByteArray>
#include <QDBusPendingReply>
#include <QString>

class QDBusPendingCallWatcher;
class QObject;

// The GUI's side of the privileged agent (tarvo-agent) on the system bus.
//
// The desktop user cannot write the product's data folder, so fresh support
// data is handed to the agent, which stores it as root.  The agent tells
// nothing about the outcome; a call that does not reach it is logged as
// "D-Bus Error:" with the bus's error text and otherwise ignored: the stored
// file simply stays as it was.  The bus starts the agent on the first call.
//
// Every call comes in two forms:
//  - the plain one blocks the calling thread until the agent answers (the
//    bus's default time-out) and logs a failure itself;
//  - the ...Async one returns at once with the pending reply.  Hand it to
//    watch() to have a failure logged the same way and to learn, through the
//    watcher's finished(), when the agent has answered; nothing waits.
// The calls go through a proxy generated from the agent's interface
// description; it never introspects the agent, whose bus policy would
// refuse that.  GUI thread only.
namespace AgentCalls {

inline constexpr const char *kService = Contract::kAgentBusName;

// The device-tree JSON to store as "tarvo-devicetree.json".
void updateDeviceTreeFile(const QByteArray &data);
QDBusPendingReply<> updateDeviceTreeFileAsync(const QByteArray &data);

// The agents array JSON to store as "customer.json".
void updateCustomFile(const QByteArray &data);
QDBusPendingReply<> updateCustomFileAsync(const QByteArray &data);

// One QR image to store as "QRCode/<qrCodeType>/<saveName>"; delCacheFile
// empties that folder's images first.  The agent refuses names that would
// leave the folder.
void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                    bool delCacheFile);
QDBusPendingReply<> downloadQRCodeAsync(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                                        bool delCacheFile);

// A watcher (child of parent, deleted by itself once finished) that logs a
// failed reply as "D-Bus Error:" before emitting finished().
QDBusPendingCallWatcher *watch(const QDBusPendingCall &call, QObject *parent);

} // namespace AgentCalls

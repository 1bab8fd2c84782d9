// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QObject;

// The GUI's side of the privileged agent (tarvo-agent) on the system bus.
//
// The desktop user cannot write the product's data folder, so fresh support
// data is handed to the agent, which stores it as root.  Each call blocks the
// calling thread until the agent answers (the bus's default time-out; the
// bus starts the agent on the first call).  The agent tells nothing about
// the outcome; a call that does not reach it is logged as "D-Bus Error:"
// with the bus's error text and otherwise ignored: the stored file simply
// stays as it was.
namespace AgentCalls {

inline constexpr char kService[] = "com.halvin.serviceandsupport";
inline constexpr char kPath[] = "/com/halvin/serviceandsupport/agent";
inline constexpr char kInterface[] = "com.halvin.serviceandsupport.agent";

// The device-tree JSON to store as "tarvo-devicetree.json".
void updateDeviceTreeFile(const QByteArray &data);
// The agents array JSON to store as "customer.json".
void updateCustomFile(const QByteArray &data);
// One QR image to store as "QRCode/<qrCodeType>/<saveName>"; delCacheFile
// empties that folder's images first.  The agent refuses names that would
// leave the folder.
void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                    bool delCacheFile);

// Non-blocking forms for the GUI thread: each call is queued on the bus and
// returns at once, so a slow or hung agent never freezes the window.  Calls
// reach the agent in the order they were made.  A failure is logged as
// above; `done` then runs (whatever the outcome) unless `context` is gone.
void updateDeviceTreeFileAsync(const QByteArray &data, QObject *context, std::function<void()> done = {});
void updateCustomFileAsync(const QByteArray &data, QObject *context, std::function<void()> done = {});
void downloadQRCodeAsync(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                         bool delCacheFile, QObject *context, std::function<void()> done = {});

} // namespace AgentCalls

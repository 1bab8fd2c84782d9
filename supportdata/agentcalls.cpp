// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/agentcalls.h"

#include "common/agentlimits.h"
#include "common/logcategory.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariant>

namespace AgentCalls {

namespace {

// A plain method call rather than an introspecting interface object: the
// agent's bus policy allows nothing but its three methods, so introspection
// would be refused and the call never made.
void callAgent(const char *method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface),
                                                       QString::fromLatin1(method));
    call.setArguments(arguments);
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCWarning(appLog) << "D-Bus Error:" << reply.errorMessage();
}

// The agent would refuse the data anyway; on the bus it could cost more:
// past the bus's message limit the bus drops the connection (and every later
// call fails), past libdbus's array limit the program aborts.
bool agentTakes(const char *method, const QByteArray &data, qint64 bound)
{
    if (data.size() <= bound)
        return true;
    qCWarning(appLog).nospace() << "Not calling " << method << ": " << data.size() << " bytes, the agent stores at most "
                                << bound;
    return false;
}

} // namespace

void updateDeviceTreeFile(const QByteArray &data)
{
    if (agentTakes("updateDeviceTreeFile", data, AgentLimits::kMaxDataFileBytes))
        callAgent("updateDeviceTreeFile", {data});
}

void updateCustomFile(const QByteArray &data)
{
    if (agentTakes("updateCustomFile", data, AgentLimits::kMaxDataFileBytes))
        callAgent("updateCustomFile", {data});
}

void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data, bool delCacheFile)
{
    if (agentTakes("downloadQRCode", data, AgentLimits::kMaxImageBytes))
        callAgent("downloadQRCode", {qrCodeType, saveName, data, delCacheFile});
}

} // namespace AgentCalls

// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/agentcalls.h"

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

} // namespace

void updateDeviceTreeFile(const QByteArray &data)
{
    callAgent("updateDeviceTreeFile", {data});
}

void updateCustomFile(const QByteArray &data)
{
    callAgent("updateCustomFile", {data});
}

void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data, bool delCacheFile)
{
    callAgent("downloadQRCode", {qrCodeType, saveName, data, delCacheFile});
}

} // namespace AgentCalls

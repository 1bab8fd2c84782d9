// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/agentcalls.h"

#include "agentinterface.h"
#include "common/agentlimits.h"
#include "common/logcategory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QPointer>

namespace AgentCalls {

namespace {

using AgentProxy = ComHalvinServiceandsupportAgentInterface;

// One proxy for the process, made on first use and owned by the
// application object.  Making it asks the bus daemon for the name's owner
// (the agent itself is not asked anything) and nothing more.
AgentProxy *agent()
{
    static QPointer<AgentProxy> proxy;
    if (!proxy) {
        proxy = new AgentProxy(QString::fromLatin1(Contract::kAgentBusName),
                               QString::fromLatin1(Contract::kAgentBusPath), QDBusConnection::systemBus(),
                               QCoreApplication::instance());
    }
    return proxy;
}

// The text of a call refused before sending; its refusal is logged then.
const char kRefusedText[] = "data over what the agent stores, not sent";

void logFailure(const QDBusPendingCall &call)
{
    if (!call.isError())
        return;
    const QDBusError error = call.error();
    if (error.type() == QDBusError::LimitsExceeded && error.message() == QLatin1String(kRefusedText))
        return;
    qCWarning(appLog) << "D-Bus Error:" << error.message();
}

// The blocking form: waits without running the event loop, as a blocking
// bus call does.
void finish(QDBusPendingReply<> reply)
{
    reply.waitForFinished();
    logFailure(reply);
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

// A call that is never sent: finished at once, with an error the caller's
// watcher sees like any other failure.
QDBusPendingReply<> refused()
{
    return QDBusPendingCall::fromError(QDBusError(QDBusError::LimitsExceeded, QString::fromLatin1(kRefusedText)));
}

} // namespace

void updateDeviceTreeFile(const QByteArray &data)
{
    finish(updateDeviceTreeFileAsync(data));
}

QDBusPendingReply<> updateDeviceTreeFileAsync(const QByteArray &data)
{
    if (!agentTakes("updateDeviceTreeFile", data, AgentLimits::kMaxDataFileBytes))
        return refused();
    return agent()->updateDeviceTreeFile(data);
}

void updateCustomFile(const QByteArray &data)
{
    finish(updateCustomFileAsync(data));
}

QDBusPendingReply<> updateCustomFileAsync(const QByteArray &data)
{
    if (!agentTakes("updateCustomFile", data, AgentLimits::kMaxDataFileBytes))
        return refused();
    return agent()->updateCustomFile(data);
}

void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data, bool delCacheFile)
{
    finish(downloadQRCodeAsync(qrCodeType, saveName, data, delCacheFile));
}

QDBusPendingReply<> downloadQRCodeAsync(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                                        bool delCacheFile)
{
    if (!agentTakes("downloadQRCode", data, AgentLimits::kMaxImageBytes))
        return refused();
    return agent()->downloadQRCode(qrCodeType, saveName, data, delCacheFile);
}

QDBusPendingCallWatcher *watch(const QDBusPendingCall &call, QObject *parent)
{
    auto *watcher = new QDBusPendingCallWatcher(call, parent);
    // Connected first, so the failure is logged before any reaction of the
    // caller's; the caller's own connections follow this one.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [](QDBusPendingCallWatcher *self) {
        logFailure(*self);
        self->deleteLater();
    });
    return watcher;
}

} // namespace AgentCalls

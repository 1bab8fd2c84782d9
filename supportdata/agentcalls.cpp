// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/agentcalls.h"

#include "agentinterface.h"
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

void logFailure(const QDBusPendingCall &call)
{
    if (call.isError())
        qCWarning(appLog) << "D-Bus Error:" << call.error().message();
}

// The blocking form: waits without running the event loop, as a blocking
// bus call does.
void finish(QDBusPendingReply<> reply)
{
    reply.waitForFinished();
    logFailure(reply);
}

} // namespace

void updateDeviceTreeFile(const QByteArray &data)
{
    finish(updateDeviceTreeFileAsync(data));
}

QDBusPendingReply<> updateDeviceTreeFileAsync(const QByteArray &data)
{
    return agent()->updateDeviceTreeFile(data);
}

void updateCustomFile(const QByteArray &data)
{
    finish(updateCustomFileAsync(data));
}

QDBusPendingReply<> updateCustomFileAsync(const QByteArray &data)
{
    return agent()->updateCustomFile(data);
}

void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data, bool delCacheFile)
{
    finish(downloadQRCodeAsync(qrCodeType, saveName, data, delCacheFile));
}

QDBusPendingReply<> downloadQRCodeAsync(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                                        bool delCacheFile)
{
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/agentcalls.h"

#include "common/logcategory.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QPointer>
#include <QVariant>

namespace AgentCalls {

namespace {

QDBusMessage agentCall(const char *method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kInterface),
                                                       QString::fromLatin1(method));
    call.setArguments(arguments);
    return call;
}

// A plain method call rather than an introspecting interface object: the
// agent's bus policy allows nothing but its three methods, so introspection
// would be refused and the call never made.
void callAgent(const char *method, const QVariantList &arguments)
{
    const QDBusMessage reply = QDBusConnection::systemBus().call(agentCall(method, arguments), QDBus::Block);
    if (reply.type() == QDBusMessage::ErrorMessage)
        qCWarning(appLog) << "D-Bus Error:" << reply.errorMessage();
}

void callAgentAsync(const char *method, const QVariantList &arguments, QObject *context, std::function<void()> done)
{
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(agentCall(method, arguments)));
    QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [guard, hasContext, done = std::move(done)](QDBusPendingCallWatcher *call) {
                         if (call->isError())
                             qCWarning(appLog) << "D-Bus Error:" << call->error().message();
                         call->deleteLater();
                         if (done && (!hasContext || guard))
                             done();
                     });
}

} // namespace

void updateDeviceTreeFileAsync(const QByteArray &data, QObject *context, std::function<void()> done)
{
    callAgentAsync("updateDeviceTreeFile", {data}, context, std::move(done));
}

void updateCustomFileAsync(const QByteArray &data, QObject *context, std::function<void()> done)
{
    callAgentAsync("updateCustomFile", {data}, context, std::move(done));
}

void downloadQRCodeAsync(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                         bool delCacheFile, QObject *context, std::function<void()> done)
{
    callAgentAsync("downloadQRCode", {qrCodeType, saveName, data, delCacheFile}, context, std::move(done));
}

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

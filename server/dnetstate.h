// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/connectivitycheck.h"

#include <QObject>

#include <functional>
#include <memory>

class QDBusPendingCall;

class QNetworkAccessManager;
class QNetworkRequest;

/*
 * Whether the machine is online, as the network manager sees it, and whether
 * the support server answers its health check. One process-wide instance,
 * GUI thread only.
 *
 * Online means the network manager's global state 70 (connected with full
 * connectivity); every other value, also 60 (site only), counts as offline.
 */
class DNetState : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DNetState)

public:
    static DNetState *instance();
    ~DNetState() override;

    // The first call takes the answer to the question sent when the object
    // was made (waiting for it only if it has not come yet).
    bool isOnline() const;

    // Non-empty host or port: plain http to that server without certificate
    // checks. Both empty: https to the configured server.
    void setServer(const QString &host, const QString &port);

    // GET "/api/ping"; true when it is answered without a transport or HTTP
    // error within timeoutMs. Runs a nested event loop meanwhile: callers
    // must cope with other events (and queued signals) arriving during it.
    bool healthCheck(int timeoutMs);
    // The server the health check asks, for a ConnectivityCheck.
    ConnectivityCheck::Target checkTarget() const;
    // The same check without a nested event loop: done(ok) runs once, in
    // this thread, when the server has answered or timeoutMs has passed, and
    // not at all once context is gone.
    void healthCheckAsync(int timeoutMs, QObject *context, std::function<void(bool)> done);

Q_SIGNALS:
    // On every state change of the network manager, also when the verdict
    // stays the same.
    void noticeNetWork(bool state);

private Q_SLOTS:
    void noticeNetState(uint netState);

private:
    explicit DNetState(QObject *parent = nullptr);
    QNetworkRequest pingRequest() const;

    QNetworkAccessManager *m_pingManager = nullptr;
    mutable bool m_online = false;
    mutable std::unique_ptr<QDBusPendingCall> m_stateAsked; // the first reading, on its way
    bool m_plainTransport = false;
    QString m_host;
    QString m_port;
};

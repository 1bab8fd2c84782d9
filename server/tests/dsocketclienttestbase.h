// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/tests/testsupportserver.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

class DSocketClient;

/*
 * What the DSocketClient test cases share: one reference server for the
 * whole test case and, for the tests that want it, a fresh client on a clean
 * server for every test, so that no test sees the faults or the queued
 * replies of the one before it.
 */
class DSocketClientTestBase : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DSocketClientTestBase)

public:
    explicit DSocketClientTestBase(QObject *parent = nullptr);
    ~DSocketClientTestBase() override;

protected:
    // extraArgs and tls as for TestSupportServer; false when it does not listen.
    bool startServer(const QStringList &extraArgs = QStringList(), bool tls = false);
    // Fault switches and request log back to the start, then a new client
    // that talks plain http and ws to the server.
    bool renewClient();

    // Writes json as the service configuration and has ServiceInfoConfig
    // read it again: a client built after this without an explicit server
    // takes the configured (https, wss) path.
    static bool useServiceConfig(const QByteArray &json);
    // The same for a configuration naming host and port.
    static bool useConfiguredServer(const QString &host, const QString &port);
    // Waits until client has handled n more replies: the spy on its
    // manager's finished signal is connected after the client's own handler.
    static bool waitForReplies(DSocketClient *client, int n = 1, int timeoutMs = 10000);

    std::unique_ptr<TestSupportServer> m_server;
    std::unique_ptr<DSocketClient> m_client;
};

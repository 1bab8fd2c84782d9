// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/tests/dsocketclienttestbase.h"

#include "server/dsocketclient.h"
#include "server/serviceinfoconfig.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QSignalSpy>

DSocketClientTestBase::DSocketClientTestBase(QObject *parent)
    : QObject(parent)
{
}

DSocketClientTestBase::~DSocketClientTestBase() = default;

bool DSocketClientTestBase::startServer(const QStringList &extraArgs, bool tls)
{
    // A new server replaces any earlier one: the assignment destroys the previous server only
    // after the new one is built, and whether the new one listens is known only from start().
    m_server = std::make_unique<TestSupportServer>(extraArgs, tls);
    return m_server->start();
}

bool DSocketClientTestBase::renewClient()
{
    // Without a started server, or when the reset fails, the old client stays in place and the
    // caller gets false. The reset comes before the client is built, so the new client never meets
    // the faults or log entries of the test before it.
    if (!m_server || !m_server->reset())
        return false;
    // Host and port come straight from the running server, so this client does not go through the
    // service configuration.
    m_client = std::make_unique<DSocketClient>(m_server->host(), m_server->portText());
    return true;
}

bool DSocketClientTestBase::useServiceConfig(const QByteArray &json)
{
    // mkpath also succeeds when the folder already exists; creating it first lets the open below
    // work in an empty tree.
    QDir().mkpath(ServiceInfoConfig::configDir());
    QFile file(ServiceInfoConfig::configDir() + QStringLiteral("service_support_config.json"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning("cannot write %s: %s", qPrintable(file.fileName()), qPrintable(file.errorString()));
        return false;
    }
    file.write(json);
    file.close();
    // The singleton only sees the new text when it reads the file again, so this reload must come
    // before the next client is built.
    ServiceInfoConfig::instance()->loadConfig();
    return true;
}

bool DSocketClientTestBase::useConfiguredServer(const QString &host, const QString &port)
{
    // Both values go in as JSON strings, because the reader takes a numeric service_port as empty
    // (see the "numeric port reads empty" row in serviceinfoconfig_test).
    return useServiceConfig(QJsonDocument(QJsonObject{{QStringLiteral("service_url"), host},
                                                      {QStringLiteral("service_port"), port}})
                                .toJson());
}

bool DSocketClientTestBase::waitForReplies(DSocketClient *client, int n, int timeoutMs)
{
    // The spy must watch the client's own manager, found among its QObject children; a client
    // without one makes the wait fail at once.
    auto *manager = client->findChild<QNetworkAccessManager *>();
    if (!manager)
        return false;
    // The spy only counts replies finished after it is connected, so replies handled before this
    // call do not count toward n.
    QSignalSpy finished(manager, &QNetworkAccessManager::finished);
    while (finished.count() < n) {
        // Each wait gets a full timeoutMs, so waiting for n replies can take up to n times
        // timeoutMs; false means no reply arrived within one such interval.
        if (!finished.wait(timeoutMs))
            return false;
    }
    return true;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class QNetworkAccessManager;

/*
 * The reference support server (supportserver/tarvo-support-server) as a
 * child of the test: started on a free loopback port with its state in a
 * temporary folder, driven through its "/_control" endpoints, ended with the
 * object. The control calls run a nested event loop, so a client living in
 * the test's thread keeps working while the test waits for the server.
 */
class TestSupportServer
{
public:
    // extraArgs go to the server as they are (--tls --cert ... --key ...).
    explicit TestSupportServer(const QStringList &extraArgs = QStringList(), bool tls = false);
    ~TestSupportServer();
    TestSupportServer(const TestSupportServer &) = delete;
    TestSupportServer &operator=(const TestSupportServer &) = delete;

    // Starts the server and waits until it listens; false (with a warning
    // holding its output) when it does not.
    bool start();
    // Ends the server at once, as a crash would; start() brings it back on
    // the same port and data folder, without its sessions and request log.
    void stop();

    QString host() const { return QStringLiteral("127.0.0.1"); }
    QString portText() const { return QString::number(m_port); }
    quint16 port() const { return m_port; }
    QString dataDir() const;

    // Fault switches back to the start, request log emptied.
    bool reset();
    // Changes fault switches (see supportserver/README.md); false when refused.
    bool setFaults(const QJsonObject &faults);

    // Request log entries (of kind, for path if not empty), waiting up to
    // timeoutMs until at least count of them are there.
    QJsonArray requests(const QString &path, int count = 1, int timeoutMs = 5000,
                        const QString &kind = QStringLiteral("http"));
    // The one logged request for path; an empty object (and a warning) when
    // there is none within timeoutMs.
    QJsonObject request(const QString &path, int timeoutMs = 5000);

    // Open chat sockets (of customerToken if not empty), waiting for one.
    QJsonArray chatSockets(const QString &customerToken = QString(), int waitMs = 5000);
    // Sends a frame into the open chat sockets ("text", "frame" or "kind").
    bool push(const QJsonObject &request);
    // Cuts ("abort") or closes the open chat sockets.
    bool dropSockets(const QString &mode = QStringLiteral("abort"));
    // A listener that accepts connections and never answers: its port.
    quint16 blackhole();

    QJsonObject ticket(qint64 id);
    // The ids of the tickets the server stored, ascending.
    QList<qint64> tickets();

    // One control call; the parsed reply (object or array) and its HTTP status.
    QJsonValue control(const QByteArray &method, const QString &pathAndQuery,
                       const QJsonObject &body = QJsonObject(), int *status = nullptr);

private:
    QStringList m_extraArgs;
    bool m_tls = false;
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QNetworkAccessManager *m_manager = nullptr;
};

// SPDX-License-Identifier: GPL-3.0-or-later
// The configured-server path: https and wss with the default certificate
// checks, against the reference server serving a certificate of a test CA.
//
// Qt 5 finds trusted certificates only in the system folders, so the test
// runs itself again under supportserver/tls/with-test-ca.sh, which mounts a
// copy of the system store with the test CA added (in a mount namespace of
// its own, inside the test sandbox).
#include "server/dnetstate.h"
#include "server/dsocketclient.h"
#include "server/tests/dsocketclienttestbase.h"
#include "testing/support/testutils.h"

#include <QGuiApplication>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <unistd.h>

namespace {

// Checks that DSocketClient and DNetState, pointed at a configured server, talk to it over https
// and wss with the default certificate checks, and refuse a second server whose certificate comes
// from a CA that is not trusted. initTestCase starts the trusted server with the test CA's files,
// makes a fresh CA in a temporary folder and starts the second server with it. Before each test,
// init resets the trusted server and points the configuration at it. The tests drive the client,
// wait for signals or replies, then read the server's request log to see how each request arrived.
QStringList tlsArgs(const QString &dir)
{
    // The folder must hold server.pem and server.key, the names make-test-ca.sh and the wrapper's
    // CA folder both provide.
    return {QStringLiteral("--tls"), QStringLiteral("--cert"), dir + QStringLiteral("/server.pem"),
            QStringLiteral("--key"), dir + QStringLiteral("/server.key")};
}

} // namespace

class DSocketClientTlsTest : public DSocketClientTestBase
{
    Q_OBJECT

private:
    // Holds the untrusted CA and its server key; the folder lives as long as the test object, so
    // the second server keeps its files.
    QTemporaryDir m_untrustedCa;
    std::unique_ptr<TestSupportServer> m_untrusted;

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        const QString caDir = qEnvironmentVariable("TSS_TEST_CA_DIR");
        // Without the wrapper the system store lacks the test CA and every https test would fail,
        // so stop here with a clear message.
        QVERIFY2(!caDir.isEmpty(), "not started through with-test-ca.sh");
        QCoreApplication::setApplicationName(QStringLiteral("tarvo-service-support"));
        // Lets QNetworkReply pointers be carried in signal arguments that spies and queued
        // connections record.
        qRegisterMetaType<QNetworkReply *>();

        QVERIFY(startServer(tlsArgs(caDir), true));

        // A second server whose certificate comes from a CA nobody trusts.
        const TssTest::ProcessResult made = TssTest::runProgram(
            TssTest::sourceDir() + QStringLiteral("/supportserver/tls/make-test-ca.sh"), {m_untrustedCa.path()});
        // On failure the script's stderr becomes the test's failure message.
        QVERIFY2(made.succeeded(), made.standardError.constData());
        m_untrusted = std::make_unique<TestSupportServer>(tlsArgs(m_untrustedCa.path()), true);
        QVERIFY(m_untrusted->start());
    }

    void init()
    {
        // Resetting clears the request log, so the lookups below only see requests made by the
        // current test.
        QVERIFY(m_server->reset());
        QVERIFY(useConfiguredServer(QStringLiteral("localhost"), m_server->portText()));
    }

    void configuredServer_httpsWithCertificateChecks()
    {
        DSocketClient client;
        QVERIFY(!client.plainTransport());
        QCOMPARE(client.httpBase(), QStringLiteral("https://localhost:") + m_server->portText());
        QSignalSpy agents(&client, &DSocketClient::customerInfo);
        QSignalSpy webUrl(&client, &DSocketClient::initSupportWebUrl);
        QSignalSpy robot(&client, &DSocketClient::robotSessionData);
        QSignalSpy unlock(&client, &DSocketClient::unlockConsultation);

        client.getAllMessages();
        client.createRobotSession(R"({"customer_token": "ct-tls"})");
        // Four replies are awaited because the two calls produce the four requests checked in the
        // loop below.
        QVERIFY(waitForReplies(&client, 4));
        // unlockConsultation is what a failed request emits, as the untrusted test shows, so zero
        // means none of the four failed.
        QCOMPARE(unlock.count(), 0);
        QCOMPARE(agents.count(), 1);
        QCOMPARE(webUrl.count(), 1);
        QCOMPARE(robot.count(), 1);
        for (const QString &path : {QStringLiteral("/api/getDeviceTree"), QStringLiteral("/api/agents"),
                                    QStringLiteral("/api/serviceUrl"), QStringLiteral("/im/v1/urobot_session")}) {
            const QJsonObject entry = m_server->request(path);
            QCOMPARE(entry.value(QStringLiteral("scheme")).toString(), QStringLiteral("https"));
            QVERIFY(entry.value(QStringLiteral("sign_valid")).toBool());
        }
    }

    void configuredServer_wssChat()
    {
        DSocketClient client;
        QCOMPARE(client.chatSocketUrl(), QStringLiteral("wss://localhost:") + m_server->portText()
                                              + QStringLiteral("/im/v1/chat"));
        QSignalSpy created(&client, &DSocketClient::socketCreated);
        QSignalSpy acked(&client, &DSocketClient::receiveMessageRet);
        client.createSocket(QStringLiteral("ct-tls"));
        QVERIFY(created.wait(10000));
        client.sendMessage(R"({"customer_token": "ct-tls", "message_id": "tls-1", "type": "message", "data": {"content": "hi"}})");
        QVERIFY(acked.wait(10000));
        QCOMPARE(m_server->chatSockets(QStringLiteral("ct-tls")).size(), 1);
    }

    void configuredServer_healthCheck()
    {
        // With the explicit server cleared, the health check goes to the configured server, which
        // the ping entry below confirms.
        DNetState::instance()->setServer(QString(), QString());
        QVERIFY(DNetState::instance()->healthCheck(8000));
        QCOMPARE(m_server->request(QStringLiteral("/api/ping")).value(QStringLiteral("scheme")).toString(),
                 QStringLiteral("https"));
    }

    void untrustedCertificate_isRefused()
    {
        QVERIFY(useConfiguredServer(QStringLiteral("localhost"), m_untrusted->portText()));

        DSocketClient client;
        QSignalSpy unlock(&client, &DSocketClient::unlockConsultation);
        QSignalSpy webUrl(&client, &DSocketClient::initSupportWebUrl);
        // The handshake fails, so the client unlocks the consultation once and never emits a web
        // URL.
        client.getSupportWebUrl(client.getSendUrlInfo());
        QVERIFY(waitForReplies(&client, 1));
        QCOMPARE(unlock.count(), 1);
        QCOMPARE(webUrl.count(), 0);

        QSignalSpy created(&client, &DSocketClient::socketCreated);
        client.createSocket(QStringLiteral("ct-untrusted"));
        // No socket may be created against the untrusted certificate; two seconds is enough for a
        // local handshake to fail.
        QVERIFY(!created.wait(2000));

        DNetState::instance()->setServer(QString(), QString());
        // Declared before the call; QTest fails the test if this warning is then not printed.
        QTest::ignoreMessage(QtWarningMsg, "reply code: SslHandshakeFailedError");
        QVERIFY(!DNetState::instance()->healthCheck(8000));
        // An empty log means no request got past the handshake.
        QVERIFY(m_untrusted->requests(QString(), 1, 0).isEmpty());
    }
};

int main(int argc, char **argv)
{
    // Only re-execs when the CA folder is unset, so the run under the wrapper goes on to the tests
    // instead of looping.
    if (qEnvironmentVariableIsEmpty("TSS_TEST_CA_DIR") && TssTest::inSandbox()) {
        const QByteArray wrapper = QByteArray(TSS_SOURCE_DIR) + "/supportserver/tls/with-test-ca.sh";
        QByteArray self(4096, '\0');
        // readlink writes no terminating null, so one byte is kept free; a failed or empty read
        // exits with 125.
        const ssize_t length = readlink("/proc/self/exe", self.data(), size_t(self.size() - 1));
        if (length <= 0)
            return 125;
        self.truncate(int(length));
        // The wrapper gets "--", then this binary's path, then the original arguments, ending in
        // the null execv needs.
        std::vector<char *> args{const_cast<char *>(wrapper.constData()), const_cast<char *>("--"), self.data()};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(wrapper.constData(), args.data());
        // execv only returns when it failed, so report why and exit with 125.
        perror("with-test-ca.sh");
        return 125;
    }
    QGuiApplication app(argc, argv);
    DSocketClientTlsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dsocketclient_tls_test.moc"

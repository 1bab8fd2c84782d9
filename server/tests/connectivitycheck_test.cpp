// SPDX-License-Identifier: GPL-3.0-or-later
// The connectivity check's verdicts against the fake network service and the
// reference server, one cause at a time.
#include "server/connectivitycheck.h"
#include "server/dsocketclient.h"
#include "server/tests/testsupportserver.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Verdict = ConnectivityCheck::Verdict;

namespace {
// Serves as the bus name, the object's interface name and the service name handed to the fake
// services, so one constant covers all three uses below.
const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");

// Sets the fake network service's Connectivity property first and its overall state second;
// because of the &&, the state is left alone when the property could not be set, and the caller's
// QVERIFY fails in either case.
bool setNetwork(uint state, uint connectivity)
{
    return TssTest::FakeServices::setProperty(QDBusConnection::systemBus(), kNetworkManager, kNmPath, kNetworkManager,
                                              QStringLiteral("Connectivity"), QVariant::fromValue(connectivity))
        && TssTest::FakeServices::setNetworkState(state);
}
} // namespace

class ConnectivityCheckTest : public QObject
{
    Q_OBJECT

private:
    // Runs one check to its end and returns its only result. If no verdict arrives within the
    // check's own total limit plus two seconds of slack, it returns a default Result, which the
    // caller's comparisons then reject. The agent answer is set before start; the default of 0 is
    // what every test passes except the agent ones.
    ConnectivityCheck::Result run(const ConnectivityCheck::Target &target, int agentAnswer = 0)
    {
        ConnectivityCheck check;
        check.setTarget(target);
        check.setAgentAnswer(agentAnswer);
        QSignalSpy finished(&check, &ConnectivityCheck::finished);
        check.start();
        if (!finished.wait(check.limits().totalMs + 2000))
            return ConnectivityCheck::Result();
        // QCOMPARE returns from the function it sits in, and a bare return cannot compile in a
        // function that returns a Result. The lambda lets the failure be recorded while run()
        // still hands back the result.
        [&] { QCOMPARE(finished.count(), 1); }();
        // No second verdict from a step still under way.
        QTest::qWait(50);
        [&] { QCOMPARE(finished.count(), 1); }();
        // The first emission's first argument carries the Result inside a QVariant.
        return finished.first().first().value<ConnectivityCheck::Result>();
    }

    // The reference server over plain HTTP; the third field is the TLS flag that silentListener's
    // https row turns on.
    ConnectivityCheck::Target plainTarget() const
    {
        return ConnectivityCheck::Target{m_server->host(), m_server->port(), false};
    }

    std::unique_ptr<TestSupportServer> m_server;
    // A second reference server that speaks TLS with the certificate made in initTestCase.
    std::unique_ptr<TestSupportServer> m_selfSigned;
    // Holds the generated certificate and key files for as long as the test object lives.
    QTemporaryDir m_certDir;

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        QVERIFY(TssTest::FakeServices::available());
        m_server = std::make_unique<TestSupportServer>();
        QVERIFY(m_server->start());

        // A certificate nobody vouches for.
        const QString cert = m_certDir.filePath(QStringLiteral("self.pem"));
        const QString key = m_certDir.filePath(QStringLiteral("self.key"));
        const TssTest::ProcessResult made = TssTest::runProgram(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
             QStringLiteral("/CN=localhost"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=DNS:localhost,IP:127.0.0.1"), QStringLiteral("-keyout"), key,
             QStringLiteral("-out"), cert});
        QVERIFY2(made.succeeded(), made.standardError.constData());
        m_selfSigned = std::make_unique<TestSupportServer>(
            QStringList{QStringLiteral("--tls"), QStringLiteral("--cert"), cert, QStringLiteral("--key"), key}, true);
        QVERIFY(m_selfSigned->start());
    }

    void init()
    {
        // Each test and each data row starts from default fake services and a reset reference
        // server, so the ping counts below see only this row's requests.
        QVERIFY(TssTest::FakeServices::reset());
        QVERIFY(m_server->reset());
    }

    // What the network service reports decides before the server is asked.
    void networkService_data()
    {
        QTest::addColumn<uint>("state");
        QTest::addColumn<uint>("connectivity");
        QTest::addColumn<Verdict>("verdict");

        // Rows whose state rules out a route expect Offline even with full connectivity.
        QTest::newRow("disconnected") << 20u << 4u << Verdict::Offline;
        QTest::newRow("connecting") << 40u << 4u << Verdict::Offline;
        // Connectivity none outweighs a global state, while unknown connectivity under a global
        // state (last row) still lets the check go on to the ping.
        QTest::newRow("global state, connectivity none") << 70u << 1u << Verdict::Offline;
        QTest::newRow("portal") << 60u << 2u << Verdict::Portal;
        QTest::newRow("limited") << 70u << 3u << Verdict::LimitedNetwork;
        // Full connectivity is not enough on its own: below the global state the verdict is still
        // LimitedNetwork, so the check reads both values.
        QTest::newRow("site only") << 60u << 4u << Verdict::LimitedNetwork;
        QTest::newRow("local only") << 50u << 0u << Verdict::LimitedNetwork;
        QTest::newRow("full") << 70u << 4u << Verdict::Reachable;
        QTest::newRow("global, connectivity unknown") << 70u << 0u << Verdict::Reachable;
    }

    void networkService()
    {
        QFETCH(uint, state);
        QFETCH(uint, connectivity);
        QFETCH(Verdict, verdict);
        QVERIFY(setNetwork(state, connectivity));
        const ConnectivityCheck::Result result = run(plainTarget());
        QCOMPARE(result.verdict, verdict);
        if (verdict == Verdict::Portal) {
            // The address comes from the fake network service as reset;
            // portalWithoutAddress_noSignInPage empties that property and gets no address.
            QCOMPARE(result.portalUrl, QUrl(QStringLiteral("http://check.example.org/check_network_status.txt")));
            QVERIFY(ConnectivityCheck::offersPortalSignIn(result));
        } else {
            QVERIFY(result.portalUrl.isEmpty());
        }
        // The server is asked only when the network lets the check through.
        const int pings = m_server->control("GET", QStringLiteral("/_control/requests?path=/api/ping")).toArray().size();
        QCOMPARE(pings, verdict == Verdict::Reachable ? 1 : 0);
        // Every row, whatever its verdict, must produce a text for the user.
        QVERIFY(!ConnectivityCheck::sentence(result, plainTarget()).isEmpty());
    }

    void portalWithoutAddress_noSignInPage()
    {
        // The address is emptied before the portal state is set, so the check finds no address
        // when it sees the portal.
        QVERIFY(TssTest::FakeServices::setProperty(QDBusConnection::systemBus(), kNetworkManager, kNmPath,
                                                   kNetworkManager, QStringLiteral("ConnectivityCheckUri"),
                                                   QString()));
        QVERIFY(setNetwork(70, 2));
        const ConnectivityCheck::Result result = run(plainTarget());
        QCOMPARE(result.verdict, Verdict::Portal);
        QVERIFY(result.portalUrl.isEmpty());
    }

    // Without a network service the server itself is the judge.
    void withoutNetworkService_askTheServer()
    {
        // The check waits for the bus name to disappear after stopping the service; otherwise it
        // could still find the old owner and ask it.
        QVERIFY(TssTest::FakeServices::setServiceRunning(kNetworkManager, false));
        QVERIFY(TssTest::waitForBusNameGone(QDBusConnection::systemBus(), kNetworkManager));
        QCOMPARE(run(plainTarget()).verdict, Verdict::Reachable);
    }

    // The server's side, with the network service content.
    void server_data()
    {
        QTest::addColumn<QByteArray>("faults");
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<int>("httpStatus");

        // An empty faults entry keeps the server's default, which answers the ping. httpStatus is
        // expected to be 0 whenever no HTTP status came back, which includes silence and a dropped
        // connection.
        QTest::newRow("pong") << QByteArray() << Verdict::Reachable << 0;
        QTest::newRow("503") << QByteArray(R"({"routes": {"/api/ping": {"status": 503}}})") << Verdict::ServerError << 503;
        QTest::newRow("404") << QByteArray(R"({"routes": {"/api/ping": {"status": 404}}})") << Verdict::ServerError << 404;
        QTest::newRow("never answers") << QByteArray(R"({"routes": {"/api/ping": {"hang": true}}})")
                                       << Verdict::ServerSilent << 0;
        QTest::newRow("drops the connection") << QByteArray(R"({"routes": {"/api/ping": {"drop": true}}})")
                                              << Verdict::ServerSilent << 0;
        // A 300 ms delay stays inside the check's limits, so a slow answer still counts as
        // reachable.
        QTest::newRow("slow but in time") << QByteArray(R"({"routes": {"/api/ping": {"delay_ms": 300}}})")
                                          << Verdict::Reachable << 0;
    }

    void server()
    {
        QFETCH(QByteArray, faults);
        QFETCH(Verdict, verdict);
        QFETCH(int, httpStatus);
        if (!faults.isEmpty())
            QVERIFY(m_server->setFaults(QJsonDocument::fromJson(faults).object()));
        const ConnectivityCheck::Result result = run(plainTarget());
        QCOMPARE(result.verdict, verdict);
        QCOMPARE(result.httpStatus, httpStatus);
        // The three verdicts that come from the server's own answer or silence are expected at the
        // ping step, since name resolution and connection both succeeded first.
        QCOMPARE(result.step, verdict == Verdict::Reachable || verdict == Verdict::ServerError
                                      || verdict == Verdict::ServerSilent
                                  ? ConnectivityCheck::Step::Ping
                                  : ConnectivityCheck::Step::Connection);
    }

    void closedPort_refused()
    {
        // Listening on a port the OS chooses and then closing it gives a number on which, right
        // afterwards, nothing listens, so the connection attempt is refused.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        const ConnectivityCheck::Result result = run({QStringLiteral("127.0.0.1"), port, false});
        QCOMPARE(result.verdict, Verdict::ConnectionRefused);
        // The sentence for a refused connection must name the address that refused it.
        QVERIFY(ConnectivityCheck::sentence(result, {QStringLiteral("127.0.0.1"), port, false})
                    .contains(QStringLiteral("127.0.0.1")));
    }

    void unresolvableHost()
    {
        // .invalid never resolves (reserved for exactly this); a resolver
        // that does not answer at all ends in the same verdict in time.
        const ConnectivityCheck::Target target{QStringLiteral("support.tss-test.invalid"), m_server->port(), false};
        const ConnectivityCheck::Result result = run(target);
        QCOMPARE(result.verdict, Verdict::NameNotResolved);
        // The failure is expected at the first step, before any connection is tried.
        QCOMPARE(result.step, ConnectivityCheck::Step::NameResolution);
        QVERIFY(ConnectivityCheck::sentence(result, target).contains(target.host));
    }

    // Accepts the connection and never says a word: over TLS the handshake
    // stalls, over plain http the ping does.
    void silentListener_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("http") << false << Verdict::ServerSilent;
        QTest::newRow("https") << true << Verdict::TlsFailed;
    }

    void silentListener()
    {
        QFETCH(bool, tls);
        QFETCH(Verdict, verdict);
        // The server opens a listener that accepts connections and never replies. It returns that
        // listener's port, or 0 when it could not open one.
        const quint16 port = m_server->blackhole();
        QVERIFY(port != 0);
        const ConnectivityCheck::Result result = run({QStringLiteral("127.0.0.1"), port, tls});
        QCOMPARE(result.verdict, verdict);
        // The check must stop itself near its total limit rather than wait on the silent peer; the
        // extra 200 ms covers timer slack.
        QVERIFY(result.elapsedMs <= ConnectivityCheck::Limits().totalMs + 200);
    }

    void selfSignedCertificate_named()
    {
        // The host is checked as localhost, a name the certificate covers, so self-signing is the
        // only error left to name.
        const ConnectivityCheck::Target target{QStringLiteral("localhost"), m_selfSigned->port(), true};
        const ConnectivityCheck::Result result = run(target);
        QCOMPARE(result.verdict, Verdict::CertificateRejected);
        // On failure, the result's detail text is printed to show what was seen instead.
        QVERIFY2(result.certificateErrors.contains(QSslError::SelfSignedCertificate), qPrintable(result.detail));
        QVERIFY(ConnectivityCheck::sentence(result, target).contains(QStringLiteral("self-signed")));
        // Nothing reached the server's routes over an untrusted connection.
        QCOMPARE(m_selfSigned->control("GET", QStringLiteral("/_control/requests?path=/api/ping")).toArray().size(), 0);
    }

    void plainHttpToTlsServer_notTakenForAnAnswer()
    {
        // Whatever the TLS server sends back to a plain request must not be taken for a working
        // server.
        const ConnectivityCheck::Result result = run({QStringLiteral("127.0.0.1"), m_selfSigned->port(), false});
        QVERIFY(result.verdict != Verdict::Reachable);
    }

    // The chat's hand-over answer, as the reference server gives it.
    void agents_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<Verdict>("verdict");
        QTest::newRow("busy") << QStringLiteral("busy") << Verdict::NoAgentFree;
        QTest::newRow("unavailable") << QStringLiteral("unavailable") << Verdict::NoAgentOnDuty;
    }

    void agents()
    {
        QFETCH(QString, mode);
        QFETCH(Verdict, verdict);
        // With this fault the reference server refuses the hand-over in the given mode. The
        // client's fault signal then carries a numeric code, which run() passes to the check as
        // the agent answer.
        QVERIFY(m_server->setFaults(QJsonObject{{QStringLiteral("turn_agent"), mode}}));
        DSocketClient client(m_server->host(), m_server->portText());
        QSignalSpy refused(&client, &DSocketClient::turnToAgentFault);
        client.turntoAgent(R"({"customer_token":"t","im_sub_session_id":"s"})");
        QVERIFY(refused.wait(5000));
        const int code = refused.first().first().toInt();
        // The server itself is reachable here, so only the agent answer can turn the verdict into
        // one of the no-agent cases.
        QCOMPARE(run(plainTarget(), code).verdict, verdict);
    }

    void agentAnswerIgnoredWhenTheServerIsDown()
    {
        // With the ping failing, an agent answer must not replace the server verdict; 2001 is
        // passed through as given.
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"status": 503}}})").object()));
        QCOMPARE(run(plainTarget(), 2001).verdict, Verdict::ServerError);
    }

    // A second start abandons the first check: one verdict only.
    void restart_oneVerdict()
    {
        // The 400 ms delay keeps the first check waiting when the second start comes at 100 ms.
        // The later 600 ms wait gives the abandoned check's delayed reply time to arrive, and that
        // reply must yield no second verdict.
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"delay_ms": 400}}})").object()));
        ConnectivityCheck check;
        check.setTarget(plainTarget());
        QSignalSpy finished(&check, &ConnectivityCheck::finished);
        check.start();
        QTest::qWait(100);
        check.start();
        QVERIFY(finished.wait(4000));
        QTest::qWait(600);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!check.isRunning());
    }

    void cancel_noVerdict()
    {
        // The reply is held back for 300 ms and the cancel comes at 50 ms; the 700 ms wait
        // outlasts the reply, so any late verdict would be counted.
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"delay_ms": 300}}})").object()));
        ConnectivityCheck check;
        check.setTarget(plainTarget());
        QSignalSpy finished(&check, &ConnectivityCheck::finished);
        check.start();
        QTest::qWait(50);
        check.cancel();
        QTest::qWait(700);
        QCOMPARE(finished.count(), 0);
    }

    void everyVerdictHasASentence()
    {
        // Walks every key of the Verdict enum through the meta-object, so a verdict added without
        // its own sentence fails here. httpStatus is set to 500 so that any sentence using the
        // status has one to show, and each text must differ from all the earlier ones.
        const QMetaEnum verdicts = QMetaEnum::fromType<Verdict>();
        QSet<QString> seen;
        for (int i = 0; i < verdicts.keyCount(); ++i) {
            ConnectivityCheck::Result result;
            result.verdict = Verdict(verdicts.value(i));
            result.httpStatus = 500;
            const QString text = ConnectivityCheck::sentence(result, plainTarget());
            QVERIFY2(!text.isEmpty(), verdicts.key(i));
            QVERIFY2(!seen.contains(text), verdicts.key(i));
            seen.insert(text);
        }
    }
};

QTEST_GUILESS_MAIN(ConnectivityCheckTest)
#include "connectivitycheck_test.moc"

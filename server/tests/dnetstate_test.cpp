// SPDX-License-Identifier: GPL-3.0-or-later
// Network state from the (fake) network manager and the health check against
// the reference server.
#include "server/dnetstate.h"
#include "server/tests/testsupportserver.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {
// Bus name of the network manager, which the fake services stop and start in the first test.
const QString kNetworkManager = QStringLiteral("org.freedesktop.NetworkManager");
} // namespace

// Every test uses the same DNetState::instance(). The first test builds it, and later tests
// inherit the server address and network state left by the tests before them unless they set these
// again.
class DNetStateTest : public QObject
{
    Q_OBJECT

private:
    // The reference server with rule (if any) on its ping route, and the
    // tracker pointed at it.
    bool usePingRule(const QByteArray &rule)
    {
        // An empty rule skips setFaults and keeps the ping route as the reset left it. Either way
        // the tracker is pointed back at the reference server, which undoes a silent listener or a
        // closed port set by an earlier test.
        if (!rule.isEmpty()
            && !m_server->setFaults(QJsonObject{
                {QStringLiteral("routes"),
                 QJsonObject{{QStringLiteral("/api/ping"), QJsonDocument::fromJson(rule).object()}}}})) {
            return false;
        }
        DNetState::instance()->setServer(m_server->host(), m_server->portText());
        return true;
    }

    std::unique_ptr<TestSupportServer> m_server;

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        QVERIFY(TssTest::FakeServices::available());
        m_server = std::make_unique<TestSupportServer>();
        QVERIFY(m_server->start());
    }

    void init() { QVERIFY(m_server->reset()); }

    // Runs first: the instance is built while no network manager runs.
    void withoutNetworkManager_offlineUntilItAppears()
    {
        // The first instance() call must come only after the name has left the bus, so the
        // instance starts with no network manager to ask and has to report offline.
        QVERIFY(TssTest::FakeServices::setServiceRunning(kNetworkManager, false));
        QVERIFY(TssTest::waitForBusNameGone(QDBusConnection::systemBus(), kNetworkManager));
        DNetState *state = DNetState::instance();
        QVERIFY(!state->isOnline());

        QSignalSpy notice(state, &DNetState::noticeNetWork);
        // A global state is set only after the service is back. The notice shows that the existing
        // instance found the newcomer without being built again.
        QVERIFY(TssTest::FakeServices::setServiceRunning(kNetworkManager, true));
        QVERIFY(TssTest::waitForBusName(QDBusConnection::systemBus(), kNetworkManager));
        QVERIFY(TssTest::FakeServices::setNetworkState(70));
        QVERIFY(notice.wait(5000));
        QCOMPARE(notice.last().at(0).toBool(), true);
        QVERIFY(state->isOnline());
    }

    void stateChanges_data()
    {
        QTest::addColumn<QList<uint>>("states");
        QTest::addColumn<QList<bool>>("notices");

        QTest::newRow("70 global connectivity: online") << QList<uint>{70} << QList<bool>{true};
        QTest::newRow("60 site only: offline") << QList<uint>{60} << QList<bool>{false};
        // Two offline states in a row give two notices, so a notice follows each state change even
        // when the online flag stays the same.
        QTest::newRow("20 then 50: offline twice") << QList<uint>{20, 50} << QList<bool>{false, false};
        QTest::newRow("back and forth") << QList<uint>{70, 40, 70} << QList<bool>{true, false, true};
    }

    void stateChanges()
    {
        QFETCH(QList<uint>, states);
        QFETCH(QList<bool>, notices);
        DNetState *state = DNetState::instance();
        QSignalSpy notice(state, &DNetState::noticeNetWork);
        for (uint s : qAsConst(states)) {
            QVERIFY(TssTest::FakeServices::setNetworkState(s));
            // One at a time, so that the order is the one set here.
            const int before = notice.count();
            QTRY_COMPARE(notice.count(), before + 1);
        }
        QList<bool> seen;
        for (const QList<QVariant> &args : qAsConst(notice))
            seen << args.at(0).toBool();
        QCOMPARE(seen, notices);
        // The tracker's own flag must agree with the last notice it sent.
        QCOMPARE(state->isOnline(), notices.last());
    }

    void healthCheck_data()
    {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<int>("timeoutMs");
        QTest::addColumn<bool>("healthy");

        // Any 200 answer counts as healthy, whatever its body. An error status, an answer later
        // than timeoutMs, silence and a dropped connection do not.
        QTest::newRow("pong") << QByteArray() << 3000 << true;
        QTest::newRow("200 with an empty body") << QByteArray(R"({"body": "empty"})") << 3000 << true;
        QTest::newRow("200 with a non-JSON body") << QByteArray(R"({"body": "nonjson"})") << 3000 << true;
        QTest::newRow("404") << QByteArray(R"({"status": 404})") << 3000 << false;
        QTest::newRow("500") << QByteArray(R"({"status": 500})") << 3000 << false;
        QTest::newRow("slow but in time") << QByteArray(R"({"delay_ms": 300})") << 3000 << true;
        // A 3000 ms delay against an 800 ms limit, so the check gives up before the answer comes.
        QTest::newRow("too slow") << QByteArray(R"({"delay_ms": 3000})") << 800 << false;
        QTest::newRow("never answers") << QByteArray(R"({"hang": true})") << 1000 << false;
        QTest::newRow("connection dropped") << QByteArray(R"({"drop": true})") << 3000 << false;
    }

    void healthCheck()
    {
        QFETCH(QByteArray, rule);
        QFETCH(int, timeoutMs);
        QFETCH(bool, healthy);

        QVERIFY(usePingRule(rule));
        DNetState *state = DNetState::instance();
        QElapsedTimer clock;
        clock.start();
        // healthCheck returns only once it has a verdict, and it must never take more than a
        // second past its own timeout.
        QCOMPARE(state->healthCheck(timeoutMs), healthy);
        QVERIFY(clock.elapsed() < timeoutMs + 1000);

        // The check's request must be a GET over http that carries a JSON content type header.
        const QJsonObject entry = m_server->request(QStringLiteral("/api/ping"));
        QCOMPARE(entry.value(QStringLiteral("method")).toString(), QStringLiteral("GET"));
        QCOMPARE(entry.value(QStringLiteral("scheme")).toString(), QStringLiteral("http"));
        QCOMPARE(entry.value(QStringLiteral("headers")).toObject().value(QStringLiteral("Content-Type")).toString(),
                 QStringLiteral("application/json"));
    }

    void healthCheck_serverThatNeverAnswersTimesOut()
    {
        const quint16 port = m_server->blackhole();
        QVERIFY(port != 0);
        DNetState *state = DNetState::instance();
        state->setServer(m_server->host(), QString::number(port));
        QElapsedTimer clock;
        clock.start();
        QTest::ignoreMessage(QtWarningMsg, "health timeout");
        // The silent listener is waited on for the whole timeout and never for less, as the
        // elapsed time shows.
        QVERIFY(!state->healthCheck(1500));
        QVERIFY(clock.elapsed() >= 1500);
    }

    void healthCheck_nobodyListening()
    {
        // Same port trick as in the connectivity test: the port is closed just after it is chosen,
        // so the health check's connection is refused and the warning names that error.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const QString port = QString::number(probe.serverPort());
        probe.close();
        DNetState *state = DNetState::instance();
        state->setServer(QStringLiteral("127.0.0.1"), port);
        QTest::ignoreMessage(QtWarningMsg, "reply code: ConnectionRefusedError");
        QVERIFY(!state->healthCheck(5000));
    }

    // The same verdicts without a nested loop, each reported exactly once.
    void healthCheckAsync_data() { healthCheck_data(); }

    void healthCheckAsync()
    {
        QFETCH(QByteArray, rule);
        QFETCH(int, timeoutMs);
        QFETCH(bool, healthy);

        QVERIFY(usePingRule(rule));
        DNetState *state = DNetState::instance();
        QList<bool> verdicts;
        QElapsedTimer clock;
        clock.start();
        // The result goes to the callback with this test object as context. The list is still
        // empty right after the call in every row, so a verdict is never delivered before
        // healthCheckAsync returns.
        state->healthCheckAsync(timeoutMs, this, [&](bool ok) { verdicts << ok; });
        QVERIFY(verdicts.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(verdicts.size(), 1, timeoutMs + 2000);
        QCOMPARE(verdicts.first(), healthy);
        QVERIFY(clock.elapsed() < timeoutMs + 1000);
        // The extra 300 ms wait would catch a second call of the callback.
        QTest::qWait(300);
        QCOMPARE(verdicts.size(), 1);
    }

    void healthCheckAsync_contextGone_noCall()
    {
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"delay_ms": 300}}})").object()));
        DNetState *state = DNetState::instance();
        state->setServer(m_server->host(), m_server->portText());
        bool called = false;
        // The context is deleted while the ping, delayed by 300 ms, is still pending. The 800 ms
        // wait covers the reply, and the callback must not run.
        auto *context = new QObject;
        state->healthCheckAsync(2000, context, [&](bool) { called = true; });
        delete context;
        QTest::qWait(800);
        QVERIFY(!called);
    }

    // The wait runs a nested event loop: other work goes on meanwhile.
    void healthCheck_keepsTheEventLoopRunning()
    {
        // The ping is delayed by 500 ms and the timer is due at 50 ms, so the timer can only fire
        // if healthCheck keeps dispatching events while it waits.
        QVERIFY(m_server->setFaults(QJsonDocument::fromJson(R"({"routes": {"/api/ping": {"delay_ms": 500}}})").object()));
        DNetState *state = DNetState::instance();
        state->setServer(m_server->host(), m_server->portText());
        bool timerRan = false;
        QTimer::singleShot(50, this, [&] { timerRan = true; });
        QVERIFY(state->healthCheck(3000));
        QVERIFY(timerRan);
    }
};

QTEST_GUILESS_MAIN(DNetStateTest)
#include "dnetstate_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The GUI's side of the agent. Built twice: agentcalls_test runs where the
// system bus can start the agent from the build tree, agentcalls_noagent_test
// where nothing answers to the agent's name. Each case skips in the other.
#include "supportdata/agentcalls.h"
#include "common/tests/messagecapture.h"
#include "testing/support/testutils.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {

// The same folder the agent writes to on a real system, so the test reads back what the agent
// stored there rather than a temporary copy.
const QString kDataFolder = QStringLiteral("/usr/share/tarvo-service-support/ini/");

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields a marker text instead of empty bytes, so it can never
    // compare equal to stored data, not even empty data.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

enum class Call { DeviceTree, Customers, QrCode };
enum class Mode { Blocking, Async };

// Starts the asynchronous form of each agent call. The QrCode case breaks out of the switch and
// reaches the final return, so every path returns a reply.
QDBusPendingReply<> callAgentAsync(Call call, const QByteArray &data)
{
    switch (call) {
    case Call::DeviceTree:
        return AgentCalls::updateDeviceTreeFileAsync(data);
    case Call::Customers:
        return AgentCalls::updateCustomFileAsync(data);
    case Call::QrCode:
        break;
    }
    // A fixed category and name, matching the file column "QRCode/Laptop-X1-Battery/1-WeChat.png"
    // that addCallRows gives this call.
    return AgentCalls::downloadQRCodeAsync(QStringLiteral("Laptop-X1-Battery"), QStringLiteral("1-WeChat.png"), data,
                                           true);
}

// The asynchronous form as a page uses it: a watcher, and the event loop
// running until the agent has answered.
bool callThroughWatcher(Call call, const QByteArray &data)
{
    // The owner lives only as long as this call. The spy runs the event loop for up to 20 s until
    // the watcher reports finished, and wait returns false if it never does.
    QObject owner;
    QDBusPendingCallWatcher *watcher = AgentCalls::watch(callAgentAsync(call, data), &owner);
    QSignalSpy finished(watcher, &QDBusPendingCallWatcher::finished);
    return finished.wait(20000);
}

// The blocking form of the same three calls, with the same category and name for the QR code.
void callAgentBlocking(Call call, const QByteArray &data)
{
    switch (call) {
    case Call::DeviceTree:
        AgentCalls::updateDeviceTreeFile(data);
        break;
    case Call::Customers:
        AgentCalls::updateCustomFile(data);
        break;
    case Call::QrCode:
        AgentCalls::downloadQRCode(QStringLiteral("Laptop-X1-Battery"), QStringLiteral("1-WeChat.png"), data, true);
        break;
    }
}

} // namespace

// Needed so that QTest::addColumn and QFETCH can carry Call and Mode values. The macros stand
// outside the anonymous namespace because they must be used at global scope.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Mode)

namespace {
// A failed QVERIFY here returns only from this helper, but QtTest has already recorded the failure
// for the row.
void callAgent(Mode mode, Call call, const QByteArray &data)
{
    if (mode == Mode::Blocking)
        callAgentBlocking(call, data);
    else
        QVERIFY(callThroughWatcher(call, data));
}
} // namespace

class AgentCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void call_reachesAgent_data();
    void call_reachesAgent();
    void call_agentAbsent_onlyLogged_data();
    void call_agentAbsent_onlyLogged();

private:
    void addCallRows();

    // Set once per run from the bus's activatable names and read by both tests to decide which of
    // them skips.
    bool m_agentActivatable = false;
};

void AgentCallsTest::initTestCase()
{
    // The agent reads this file to learn the process id of the GUI it serves. Writing this
    // process's id lets the agent stay alive while the test runs.
    TSS_REQUIRE_SANDBOX();
    // This process plays the GUI whose process id keeps the agent alive.
    QFile pidFile(QStringLiteral("/tmp/tarvo-service-support-pid"));
    QVERIFY(pidFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    pidFile.write(QByteArray::number(QCoreApplication::applicationPid()));
    pidFile.close();
    const QDBusReply<QStringList> names = QDBusConnection::systemBus().interface()->activatableServiceNames();
    // A bus that cannot list its names fails the run, instead of quietly making every row skip as
    // if the agent were absent.
    QVERIFY(names.isValid());
    m_agentActivatable = names.value().contains(QString::fromLatin1(AgentCalls::kService));
}

void AgentCallsTest::init()
{
    // Each row starts without the data folder, so a file left by an earlier row cannot make a
    // content check pass or an absence check fail.
    QDir(kDataFolder).removeRecursively();
}

void AgentCallsTest::addCallRows()
{
    // The result is six rows: three calls, each blocking and async, named for example
    // "updateCustomFile" and "updateCustomFile, async".
    QTest::addColumn<Mode>("mode");
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("file");

    const QList<QPair<const char *, Mode>> modes{{"", Mode::Blocking}, {", async", Mode::Async}};
    for (const auto &mode : modes) {
        QTest::addRow("updateDeviceTreeFile%s", mode.first)
            << mode.second << Call::DeviceTree << QStringLiteral("tarvo-devicetree.json");
        QTest::addRow("updateCustomFile%s", mode.first)
            << mode.second << Call::Customers << QStringLiteral("customer.json");
        QTest::addRow("downloadQRCode%s", mode.first)
            << mode.second << Call::QrCode << QStringLiteral("QRCode/Laptop-X1-Battery/1-WeChat.png");
    }
}

void AgentCallsTest::call_reachesAgent_data()
{
    addCallRows();
}

void AgentCallsTest::call_reachesAgent()
{
    if (!m_agentActivatable)
        QSKIP("no agent on this bus");
    QFETCH(Mode, mode);
    QFETCH(Call, call);
    QFETCH(QString, file);
    // The explicit length keeps the zero byte and the 0xff byte: 22 bytes of JSON, then the
    // newline, zero and 0xff make 25. Built from the literal alone, the array would stop at the
    // zero.
    const QByteArray data("{\"max_categories\": []}\n\0\xff", 25);
    MessageCapture capture;

    callAgent(mode, call, data);

    // With the agent present, a call logs nothing, and the file holds exactly the bytes that were
    // sent.
    QCOMPARE(capture.warnings(), QStringList());
    QCOMPARE(contentOf(kDataFolder + file), data);
}

void AgentCallsTest::call_agentAbsent_onlyLogged_data()
{
    addCallRows();
}

void AgentCallsTest::call_agentAbsent_onlyLogged()
{
    if (m_agentActivatable)
        QSKIP("the agent is there on this bus");
    QFETCH(Mode, mode);
    QFETCH(Call, call);
    QFETCH(QString, file);
    MessageCapture capture;

    // Without the agent, each call logs exactly one D-Bus error that names the agent's service,
    // and no file appears.
    callAgent(mode, call, "data");

    const QStringList warnings = capture.warnings();
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings.constFirst().startsWith(QLatin1String("D-Bus Error: ")), qPrintable(warnings.constFirst()));
    QVERIFY(warnings.constFirst().contains(QLatin1String(AgentCalls::kService)));
    QVERIFY(!QFile::exists(kDataFolder + file));
}

QTEST_GUILESS_MAIN(AgentCallsTest)
#include "agentcalls_test.moc"

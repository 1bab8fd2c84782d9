// SPDX-License-Identifier: GPL-3.0-or-later
// tarvo-agent for real: started by bus activation (or by hand, where its exit
// status matters) on the sandbox's stand-in for the system bus, with the
// installed bus policy, writing into the sandbox's private product folder.
#include "agent/agent.h"
#include "agent/agentservice.h"
#include "agent/tests/hostilenames.h"
#include "agent/tests/treelisting.h"
#include "common/tests/messagecapture.h"
#include "testing/support/journalcapture.h"
#include "testing/support/testutils.h"

#include <QCoreApplication>
#include <QDir>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <unistd.h>

namespace {

// Root of the product's folder; rows and helpers name files relative to it, such as
// "ini/customer.json", and HostileNames plants and clears below it.
const QString kProductFolder = QStringLiteral("/usr/share/tarvo-service-support");
// The folder the agent's SupportFiles writes into: the device tree, the customer records and the
// "QRCode" tree.
const QString kDataFolder = kProductFolder + QStringLiteral("/ini");
// init writes this process's id here so the agent counts this test as the running GUI;
// stopRunningAgent writes text that names no process, and the agent then ends on its own.
const QString kPidFile = QStringLiteral("/tmp/tarvo-service-support-pid");
// Besides the journal, the agent writes its messages to this file; the watcher test looks for
// "exit agent." in it.
const QString kAgentLog =
    QStringLiteral("/var/log/tarvo/tarvo-service-support/tarvo-service-support-agent.log");
// Bounds each blocking bus call in callAgent, including the time a bus-activated agent needs to
// start.
constexpr int kCallTimeoutMs = 20000;

QString service() { return QString::fromLatin1(AgentService::kServiceName); }

// The freshly built agent binary, not an installed one; initTestCase checks that it is executable.
QString agentProgram() { return TssTest::binaryDir() + QStringLiteral("/agent/tarvo-agent"); }

// True only when the file opened and every byte was written; Truncate drops whatever the file held
// before.
bool putFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A file that cannot be opened yields a marker text instead of an empty array, so a missing file
// never matches an expected empty content, such as the empty device-tree row.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The defaults describe a run that never finished, so a caller that skips checking finished still
// sees CrashExit and -1.
struct AgentRun
{
    bool finished = false;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
};

// Runs the agent by hand until it ends (at most timeoutMs).  The event loop
// keeps running meanwhile, so the journal stand-in keeps reading.
// The agent takes this test for the GUI when told so.
QStringList asGui(const QString &program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath())
{
    // The default resolves the /proc/self/exe link to this test binary's real path.
    return {QStringLiteral("--gui-program"), program};
}

AgentRun runAgent(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment(), int timeoutMs = 15000,
                  const QStringList &arguments = asGui())
{
    AgentRun run;
    QProcess agent;
    agent.setProcessEnvironment(env);
    // Connected before start, so a very short run cannot finish before the spy records it.
    QSignalSpy finished(&agent, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    agent.start(agentProgram(), arguments);
    // A failed start or a time-out kills the agent and returns the default AgentRun; callers then
    // fail on run.finished.
    if (!agent.waitForStarted() || !finished.wait(timeoutMs)) {
        agent.kill();
        // Waits until the killed process is gone, so nothing of it outlives the test row.
        agent.waitForFinished();
        return run;
    }
    run.finished = true;
    run.exitStatus = agent.exitStatus();
    run.exitCode = agent.exitCode();
    return run;
}

QDBusMessage callAgent(const QString &method, const QVariantList &arguments,
                       const QString &interface = QString::fromLatin1(AgentService::interfaceName()),
                       const QString &path = QString::fromLatin1(AgentService::kObjectPath))
{
    // Addressed to the well-known name: when no agent owns it, the bus starts one by activation
    // before delivering the call.
    QDBusMessage call = QDBusMessage::createMethodCall(service(), path, interface, method);
    call.setArguments(arguments);
    // The journal stand-in lives in this process's event loop: a blocking
    // wait would leave the agent stuck on a full journal socket.
    return QDBusConnection::systemBus().call(call, QDBus::BlockWithGui, kCallTimeoutMs);
}

// The agent answers every call of its three methods with an empty reply.
#define QVERIFY_EMPTY_REPLY(message)                                                                           \
    do {                                                                                                       \
        const QDBusMessage reply_ = (message);                                                                 \
        QVERIFY2(reply_.type() == QDBusMessage::ReplyMessage,                                                  \
                 qPrintable(reply_.errorName() + QLatin1Char(' ') + reply_.errorMessage()));                   \
        QCOMPARE(reply_.arguments(), QVariantList());                                                          \
    } while (false)

QByteArray someBytes()
{
    // The explicit size keeps the bytes after the embedded NUL, which the plain const char *
    // constructor would stop at; the mix of text, CR-LF and high bytes shows that the agent stores
    // bytes unchanged.
    return QByteArray("[{\"id\": 7,\r\n \"moblie\": \"1\"}]\0\xff\x80 end", 33);
}

// "name(signature)" of every method of interface in an introspection text.
QStringList methodsOf(const QString &xml, const QString &interface)
{
    // Each method becomes its name with its argument types in order, inputs plain and outputs
    // after "->"; for example s, s, ay and b inputs give "downloadQRCode(ssayb)". Signals and
    // properties of the interface appear as "signal name" or "property name", so any extra member
    // makes the comparison fail.
    QStringList methods;
    QXmlStreamReader reader(xml);
    QString current;
    QString method;
    QString signature;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            const auto name = reader.name();
            const QString nameAttribute = reader.attributes().value(QStringLiteral("name")).toString();
            if (name == QLatin1String("interface")) {
                current = nameAttribute;
            } else if (name == QLatin1String("method") && current == interface) {
                method = nameAttribute;
                signature.clear();
            } else if (name == QLatin1String("arg") && !method.isEmpty()) {
                const auto direction = reader.attributes().value(QStringLiteral("direction"));
                // Introspection data may omit the direction of a method argument, which then means
                // an input.
                if (direction.isEmpty() || direction == QLatin1String("in"))
                    signature += reader.attributes().value(QStringLiteral("type"));
                else
                    signature += QStringLiteral("->") + reader.attributes().value(QStringLiteral("type"));
            } else if (name == QLatin1String("signal") || name == QLatin1String("property")) {
                if (current == interface)
                    methods << name.toString() + QLatin1Char(' ') + nameAttribute;
            }
        } else if (reader.isEndElement()) {
            // The method is recorded when its element closes, after all its arguments have been
            // seen.
            if (reader.name() == QLatin1String("method") && !method.isEmpty()) {
                methods << method + QLatin1Char('(') + signature + QLatin1Char(')');
                method.clear();
            } else if (reader.name() == QLatin1String("interface")) {
                // Clearing current stops methods of a later interface from being taken for the
                // wanted one.
                current.clear();
            }
        }
    }
    // Sorted so that two descriptions that list the same methods in a different order still
    // compare equal.
    methods.sort();
    return methods;
}

// Collects the name of every interface element in the text, the bus's standard interfaces
// included.
QSet<QString> interfacesOf(const QString &xml)
{
    QSet<QString> interfaces;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("interface"))
            interfaces.insert(reader.attributes().value(QStringLiteral("name")).toString());
    }
    return interfaces;
}

} // namespace

class AgentBusTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    // Before anything activates the agent: these start it by hand.
    void exitStatus_data();
    void exitStatus();
    void exitStatus_objectNotRegistered();

    void exportedInterface_isTheDocumentedOne();

    void methods_storeExactBytes_data();
    void methods_storeExactBytes();
    void downloadQRCode_withoutDelCacheFile_keepsCache();
    void hostileNames_touchNothing_data();
    void hostileNames_touchNothing();

    void policy_onlyTheThreeMethods_data();
    void policy_onlyTheThreeMethods();
    void policy_otherUsers_mayCallButNotOwn();

    void watcher_endsAgentWithStatusZero_data();
    void watcher_endsAgentWithStatusZero();
    void watcher_guiEnds_agentFollows();
    void idle_agentEndsWithoutCalls();
    void start_removesStaleTemporaries();
    void bounds_oversizedDataRefused_data();
    void bounds_oversizedDataRefused();

private:
    void stopRunningAgent();
    bool waitForLog(const QString &text, int timeoutMs = 5000);

    // Receives the journal entries the agent writes; waitForLog searches them, and init empties
    // them before each test.
    TssTest::JournalCapture m_journal;
};

void AgentBusTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    // QSignalSpy can record the ExitStatus argument of QProcess::finished only once that type is
    // registered as a metatype.
    qRegisterMetaType<QProcess::ExitStatus>();
    QVERIFY(QFileInfo(agentProgram()).isExecutable());
    QVERIFY(QDBusConnection::systemBus().isConnected());
    // Listens before any agent starts, so messages written at the agent's start-up are caught too.
    QVERIFY(m_journal.listen());
}

void AgentBusTest::init()
{
    // This process plays the GUI: the agent lives as long as we do.
    QVERIFY(putFile(kPidFile, QByteArray::number(QCoreApplication::applicationPid())));
    // Each test starts from an emptied product folder, so files left by an earlier row cannot
    // decide a later one.
    QVERIFY(HostileNames::clear(kProductFolder));
    // Old entries are dropped, so waitForLog matches only what the agent logs during this test.
    m_journal.clear();
}

void AgentBusTest::stopRunningAgent()
{
    QDBusConnectionInterface *bus = QDBusConnection::systemBus().interface();
    // With no agent on the bus there is nothing to stop.
    if (!bus->isServiceRegistered(service()).value())
        return;
    // The file then names no process, and the agent ends at its next check; callers that need a
    // GUI write the file again afterwards.
    QVERIFY(putFile(kPidFile, "stale"));
    // Waits until the name is released, so the next start meets no agent still holding it.
    QVERIFY(TssTest::waitForBusNameGone(QDBusConnection::systemBus(), service()));
}

bool AgentBusTest::waitForLog(const QString &text, int timeoutMs)
{
    const QByteArray wanted = text.toUtf8();
    // Returns at the first entry whose MESSAGE field holds the UTF-8 text; on time-out the entry
    // is empty and the result is false.
    const TssTest::JournalEntry entry = m_journal.waitForEntry(
        [&wanted](const TssTest::JournalEntry &e) { return e.value("MESSAGE").contains(wanted); }, timeoutMs);
    return !entry.isEmpty();
}

void AgentBusTest::exitStatus_data()
{
    QTest::addColumn<bool>("busReachable");
    QTest::addColumn<bool>("nameTaken");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("warning");

    // Each row pairs a start-up failure with the exit status and warning the agent must give: 1
    // when the system bus cannot be reached, 2 when its name is already owned.
    QTest::newRow("no system bus") << false << false << 1
                                   << QStringLiteral("QDBusConnection::systemBus().isConnected() failed");
    QTest::newRow("name already taken") << true << true << 2 << QStringLiteral("registerService Error");
}

void AgentBusTest::exitStatus()
{
    QFETCH(bool, busReachable);
    QFETCH(bool, nameTaken);
    QFETCH(int, status);
    QFETCH(QString, warning);
    stopRunningAgent();

    QDBusConnection bus = QDBusConnection::systemBus();
    // Holding the name on this connection first makes the agent's own request for it fail.
    if (nameTaken)
        QVERIFY(bus.registerService(service()));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!busReachable)
        env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/run/no-bus-here"));

    const AgentRun run = runAgent(env);
    if (nameTaken)
        QVERIFY(bus.unregisterService(service()));

    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, status);
    QVERIFY(waitForLog(warning));
}

void AgentBusTest::exitStatus_objectNotRegistered()
{
    // Nothing outside the agent can occupy its object path on the agent's own
    // connection, so this step runs here, on ours.
    QDBusConnection bus = QDBusConnection::systemBus();
    const QString path = QString::fromLatin1(AgentService::kObjectPath);
    QObject occupant;
    // Taking the path first makes publishObject's registration of the agent object fail.
    QVERIFY(bus.registerObject(path, &occupant));
    // The guard frees the path even when a comparison below returns early.
    const auto unregister = qScopeGuard([&] { bus.unregisterObject(path); });
    MessageCapture capture;

    QObject agent;
    // Status 3 is what publishObject returns when the object cannot be registered; exactly one
    // warning must come with it.
    QCOMPARE(AgentService::publishObject(bus, &agent), 3);

    QCOMPARE(capture.warnings().size(), 1);
    QVERIFY(capture.warnings().constFirst().startsWith(QLatin1String("registerObject Daemon Error")));
}

void AgentBusTest::exportedInterface_isTheDocumentedOne()
{
    // The bus policy hides the live agent from introspection, so an Agent is
    // published on this process's own session-bus connection and asked there.
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString path = QString::fromLatin1(AgentService::kObjectPath);
    Agent agent;
    // Status 0 is publishObject's success; the guard below unregisters the object afterwards.
    QCOMPARE(AgentService::publishObject(bus, &agent), 0);
    const auto unregister = qScopeGuard([&] { bus.unregisterObject(path); });
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        bus.baseService(), path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect")));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    const QString exported = reply.arguments().value(0).toString();

    QFile description(TssTest::sourceDir() + QStringLiteral("/data/dbus/com.halvin.serviceandsupport.agent.xml"));
    QVERIFY(description.open(QIODevice::ReadOnly));
    const QString documented = QString::fromUtf8(description.readAll());
    const QString interface = QString::fromLatin1(AgentService::interfaceName());

    const QStringList methods = methodsOf(exported, interface);
    // The interface the code exports must match the shipped XML description member for member.
    QCOMPARE(methods, methodsOf(documented, interface));
    // Also pins the expected list itself: both forms of downloadQRCode, with and without the bool,
    // and the two update methods, with no signal or property.
    QCOMPARE(methods, (QStringList{QStringLiteral("downloadQRCode(ssay)"), QStringLiteral("downloadQRCode(ssayb)"),
                                   QStringLiteral("updateCustomFile(ay)"), QStringLiteral("updateDeviceTreeFile(ay)")}));
    // Besides the bus's standard interfaces, nothing else is offered.
    QSet<QString> own;
    const QSet<QString> interfaces = interfacesOf(exported);
    // The names beginning "org.freedesktop.DBus." are the bus's standard interfaces; any other
    // name besides the agent's own fails the comparison.
    for (const QString &name : interfaces) {
        if (!name.startsWith(QLatin1String("org.freedesktop.DBus.")))
            own.insert(name);
    }
    QCOMPARE(own, QSet<QString>{interface});
}

void AgentBusTest::methods_storeExactBytes_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("expected");

    const QByteArray bytes = someBytes();
    QTest::newRow("updateDeviceTreeFile") << QStringLiteral("updateDeviceTreeFile") << QVariantList{bytes}
                                          << QStringLiteral("ini/tarvo-devicetree.json") << bytes;
    QTest::newRow("updateDeviceTreeFile, empty") << QStringLiteral("updateDeviceTreeFile")
                                                 << QVariantList{QByteArray()}
                                                 << QStringLiteral("ini/tarvo-devicetree.json") << QByteArray();
    QTest::newRow("updateCustomFile") << QStringLiteral("updateCustomFile") << QVariantList{bytes}
                                      << QStringLiteral("ini/customer.json") << bytes;
    // Non-ASCII category and file names must reach the disk as the same UTF-8 path.
    QTest::newRow("downloadQRCode ssayb")
        << QStringLiteral("downloadQRCode")
        << QVariantList{QStringLiteral("电脑-笔记本-电池"), QStringLiteral("1-微信.png"), bytes, true}
        << QStringLiteral("ini/QRCode/电脑-笔记本-电池/1-微信.png") << bytes;
    QTest::newRow("downloadQRCode ssay")
        << QStringLiteral("downloadQRCode") << QVariantList{QStringLiteral("a-b-c"), QStringLiteral("2-Mail.jpg"), bytes}
        << QStringLiteral("ini/QRCode/a-b-c/2-Mail.jpg") << bytes;
    // Empty data still replaces the file with an empty one.
    QTest::newRow("downloadQRCode, empty data")
        << QStringLiteral("downloadQRCode")
        << QVariantList{QStringLiteral("a-b-c"), QStringLiteral("3-x.png"), QByteArray(), false}
        << QStringLiteral("ini/QRCode/a-b-c/3-x.png") << QByteArray();
}

void AgentBusTest::methods_storeExactBytes()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, file);
    QFETCH(QByteArray, expected);
    // Replaced, not appended to or partly overwritten.
    QVERIFY(HostileNames::put(kProductFolder + QLatin1Char('/') + file, QByteArray(100, 'o')));

    QVERIFY_EMPTY_REPLY(callAgent(method, arguments));

    QCOMPARE(contentOf(kProductFolder + QLatin1Char('/') + file), expected);
    // Readable by the desktop user.
    QCOMPARE(QFileInfo(kProductFolder + QLatin1Char('/') + file).permissions() & 0x0004, QFile::ReadOther);
}

void AgentBusTest::downloadQRCode_withoutDelCacheFile_keepsCache()
{
    const QString old = kDataFolder + QStringLiteral("/QRCode/cat/1-old.png");
    // An image of the category that exists before the calls.
    QVERIFY(HostileNames::put(old, "old"));

    // The three-argument form keeps the category's earlier images.
    QVERIFY_EMPTY_REPLY(callAgent(QStringLiteral("downloadQRCode"),
                                  {QStringLiteral("cat"), QStringLiteral("2-new.png"), QByteArray("new")}));
    QCOMPARE(contentOf(old), QByteArray("old"));

    QVERIFY_EMPTY_REPLY(callAgent(QStringLiteral("downloadQRCode"),
                                  {QStringLiteral("cat"), QStringLiteral("1-newer.png"), QByteArray("newer"), true}));
    // Hidden is included so a leftover temporary, whose name starts with a dot, would also fail
    // the comparison.
    QCOMPARE(QDir(kDataFolder + QStringLiteral("/QRCode/cat")).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("1-newer.png")});
}

void AgentBusTest::hostileNames_touchNothing_data()
{
    // Rows from HostileNames: a category, a file name, what to plant in the folder beforehand and
    // the warning the agent must log.
    HostileNames::addRows();
}

void AgentBusTest::hostileNames_touchNothing()
{
    QFETCH(QString, qrCodeType);
    QFETCH(QString, saveName);
    QFETCH(Plant, plant);
    QFETCH(QString, warning);
    QVERIFY(HostileNames::layOut(kProductFolder, plant));
    // A listing of the whole product folder, taken after the planting and compared with one taken
    // after the call.
    const QMap<QString, QString> before = treeListing(kProductFolder);

    QVERIFY_EMPTY_REPLY(
        callAgent(QStringLiteral("downloadQRCode"), {qrCodeType, saveName, QByteArray("hostile"), true}));
    // The reply is empty whether the call was refused or not, so only the logged warning tells the
    // refusal apart.
    QVERIFY(waitForLog(warning));
    const QMap<QString, QString> after = treeListing(kProductFolder);
    QVERIFY2(after == before, qPrintable(listingDifference(before, after)));
}

void AgentBusTest::policy_onlyTheThreeMethods_data()
{
    QTest::addColumn<QString>("interface");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariantList>("arguments");

    const QString agentPath = QString::fromLatin1(AgentService::kObjectPath);
    // Each row is a call the bus policy must deny: the standard interfaces, a slot QObject
    // provides, a call naming no interface, and the agent's method on another object path.
    QTest::newRow("introspection") << QStringLiteral("org.freedesktop.DBus.Introspectable")
                                   << QStringLiteral("Introspect") << agentPath << QVariantList();
    QTest::newRow("properties") << QStringLiteral("org.freedesktop.DBus.Properties") << QStringLiteral("GetAll")
                                << agentPath << QVariantList{QString::fromLatin1(AgentService::interfaceName())};
    QTest::newRow("peer") << QStringLiteral("org.freedesktop.DBus.Peer") << QStringLiteral("Ping") << agentPath
                          << QVariantList();
    QTest::newRow("inherited slot") << QString::fromLatin1(AgentService::interfaceName()) << QStringLiteral("deleteLater")
                                    << agentPath << QVariantList();
    QTest::newRow("no interface named") << QString() << QStringLiteral("updateCustomFile") << agentPath
                                        << QVariantList{QByteArray("x")};
    QTest::newRow("other object path") << QString::fromLatin1(AgentService::interfaceName())
                                       << QStringLiteral("updateCustomFile") << QStringLiteral("/")
                                       << QVariantList{QByteArray("x")};
}

void AgentBusTest::policy_onlyTheThreeMethods()
{
    QFETCH(QString, interface);
    QFETCH(QString, method);
    QFETCH(QString, path);
    QFETCH(QVariantList, arguments);
    // Running, so that a refusal cannot be mistaken for a failed start.
    QVERIFY_EMPTY_REPLY(callAgent(QStringLiteral("updateCustomFile"), {QByteArray("before")}));

    // Sent with the row's own interface and path, not the defaults.
    const QDBusMessage reply = callAgent(method, arguments, interface, path);

    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    // AccessDenied is the bus's own refusal, so the agent never received the call.
    QCOMPARE(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.AccessDenied"));
    // Some rows carry updateCustomFile with "x"; the customer records must still hold what the
    // first call stored.
    QCOMPARE(contentOf(kDataFolder + QStringLiteral("/customer.json")), QByteArray("before"));
}

void AgentBusTest::policy_otherUsers_mayCallButNotOwn()
{
    // Needs a second user: only possible where the sandbox runs as the real root.
    if (::geteuid() != 0 || QProcess::execute(QStringLiteral("setpriv"),
                                              {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                               QStringLiteral("--clear-groups"), QStringLiteral("true")})
                                != 0)
        QSKIP("cannot switch to another user here");
    stopRunningAgent();
    // The GUI (this process) runs as the desktop user.
    QVERIFY(putFile(kPidFile, QByteArray::number(QCoreApplication::applicationPid())));
    QVERIFY(HostileNames::put(kDataFolder + QStringLiteral("/customer.json"), "before"));

    // Another user tries to take the name, then to fill the QR-code folder
    // up to its bound (15 images of 2 MiB, 600 junk categories) and to
    // replace the customer records.
    const QString script = QStringLiteral(R"(
import dbus
bus = dbus.SystemBus()
try:
    bus.request_name('com.halvin.serviceandsupport', dbus.bus.NAME_FLAG_DO_NOT_QUEUE)
    print('own: granted')
except dbus.DBusException as e:
    print('own:', e.get_dbus_name())
agent = bus.get_object('com.halvin.serviceandsupport', '/com/halvin/serviceandsupport/agent', introspect=False)
iface = 'com.halvin.serviceandsupport.agent'
image = dbus.ByteArray(b'i' * (2 << 20))
for i in range(15):
    agent.downloadQRCode('big-%d' % i, '1-a.png', image, True, dbus_interface=iface)
for i in range(600):
    agent.downloadQRCode('junk-%d' % i, '1-a.png', dbus.ByteArray(b'j'), True, dbus_interface=iface)
agent.updateCustomFile(dbus.ByteArray(b'from another user'), dbus_interface=iface)
print('calls: done')
)");
    // Run with this event loop going: the journal stand-in reads in it.
    QProcess other;
    // Waited on through the spy rather than waitForFinished, so the event loop keeps running
    // meanwhile.
    QSignalSpy finished(&other, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    other.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                 QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), script});
    // The 615 calls of the script may take long; two minutes at most.
    QVERIFY(finished.wait(120000));
    QVERIFY2(other.exitCode() == 0, other.readAllStandardError().constData());
    // The name request must be denied, while every call returns without error, since the agent
    // answers even what it refuses.
    QCOMPARE(other.readAllStandardOutput(), QByteArray("own: org.freedesktop.DBus.Error.AccessDenied\ncalls: done\n"));
    // The agent logs the calls of user 65534.
    QVERIFY(waitForLog(QStringLiteral("of user 65534")));
    // Neither the customer records nor any QR-code category of the other user's calls was stored.
    QCOMPARE(contentOf(kDataFolder + QStringLiteral("/customer.json")), QByteArray("before"));
    QCOMPARE(QDir(kDataFolder + QStringLiteral("/QRCode")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());

    // The desktop user's own image is stored as always.
    const QByteArray image(64 * 1024, 'q');
    QVERIFY_EMPTY_REPLY(callAgent(QStringLiteral("downloadQRCode"),
                                  {QStringLiteral("System-Desktop-Upgrade"), QStringLiteral("1-a.png"), image, true}));
    QCOMPARE(contentOf(kDataFolder + QStringLiteral("/QRCode/System-Desktop-Upgrade/1-a.png")), image);
}

void AgentBusTest::watcher_endsAgentWithStatusZero_data()
{
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<QByteArray>("content");

    QProcess ended;
    // Started and awaited only to get the id of a process that has surely ended.
    ended.start(QStringLiteral("true"), QStringList());
    QVERIFY(ended.waitForStarted());
    const QByteArray endedPid = QByteArray::number(ended.processId());
    QVERIFY(ended.waitForFinished());

    QTest::newRow("stale id") << true << endedPid;
    // Texts that are not process ids: the agent must end for them just as for an ended process.
    QTest::newRow("self") << true << QByteArray("self");
    QTest::newRow("a path to self") << true << QByteArray("1/../self");
    // The row removes the file instead of writing it.
    QTest::newRow("no process-id file") << false << QByteArray();
    // A kernel thread's id cannot be tried here: the sandbox's PID namespace
    // shows none. watcher_test covers it with a copy of such a /proc entry.
}

void AgentBusTest::watcher_endsAgentWithStatusZero()
{
    QFETCH(bool, writeFile);
    QFETCH(QByteArray, content);
    stopRunningAgent();
    if (writeFile)
        QVERIFY(putFile(kPidFile, content));
    else
        QVERIFY(QFile::remove(kPidFile));

    QElapsedTimer clock;
    clock.start();
    // Without the agent ending by itself, runAgent would give up after its default 15 seconds.
    const AgentRun run = runAgent();

    QVERIFY(run.finished);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    // One poll interval and a check, plus start-up; generous for a loaded machine.
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    // The agent first logs that it found no running GUI and then that it is leaving.
    QVERIFY(waitForLog(QStringLiteral("tarvo-service-support no running")));
    QVERIFY(waitForLog(QStringLiteral("exit agent.")));
    QVERIFY(contentOf(kAgentLog).contains("exit agent."));
}

void AgentBusTest::watcher_guiEnds_agentFollows()
{
    stopRunningAgent();
    // The agent is told that the GUI is this sleep program; the canonical path is the one the
    // process runs.
    const QString sleepProgram = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
    QProcess gui;
    gui.start(sleepProgram, {QStringLiteral("60")});
    QVERIFY(gui.waitForStarted());
    // The sleeping process, not this test, is now the GUI the agent watches.
    QVERIFY(putFile(kPidFile, QByteArray::number(gui.processId())));

    QProcess agent;
    QSignalSpy finished(&agent, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    agent.start(agentProgram(), asGui(sleepProgram));
    QVERIFY(agent.waitForStarted());
    QVERIFY(TssTest::waitForBusName(QDBusConnection::systemBus(), service()));
    // Several polls pass while the GUI lives; a call is still served.
    QVERIFY(!finished.wait(1500));
    QVERIFY_EMPTY_REPLY(callAgent(QStringLiteral("updateDeviceTreeFile"), {QByteArray("tree")}));

    gui.kill();
    QVERIFY(gui.waitForFinished());
    QElapsedTimer clock;
    clock.start();
    // The count check covers an exit signalled before the wait starts.
    QVERIFY(finished.count() == 1 || finished.wait(5000));
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    QVERIFY2(clock.elapsed() < 2500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(TssTest::waitForBusNameGone(QDBusConnection::systemBus(), service()));
    // The tree stored while the GUI lived stays after the agent has ended.
    QCOMPARE(contentOf(kDataFolder + QStringLiteral("/tarvo-devicetree.json")), QByteArray("tree"));
}

void AgentBusTest::idle_agentEndsWithoutCalls()
{
    stopRunningAgent();
    QProcess agent;
    QSignalSpy finished(&agent, qOverload<int, QProcess::ExitStatus>(&QProcess::finished));
    // A 2-second idle time-out: the agent ends after 2000 ms without calls.
    agent.start(agentProgram(), asGui() + QStringList{QStringLiteral("--idle-timeout-ms"), QStringLiteral("2000")});
    QVERIFY(agent.waitForStarted());
    QVERIFY(TssTest::waitForBusName(QDBusConnection::systemBus(), service()));

    // Calls keep it running past the idle time-out ...
    QElapsedTimer clock;
    clock.start();
    // A call about every 400 ms for 3.5 seconds keeps restarting the 2-second idle time-out, so
    // the agent must not end during the loop.
    while (clock.elapsed() < 3500) {
        QVERIFY_EMPTY_REPLY(callAgent(QStringLiteral("updateCustomFile"), {QByteArray("call")}));
        QVERIFY(!finished.wait(400));
    }
    // ... and without them it ends, though the GUI (this test) still runs.
    clock.restart();
    QVERIFY(finished.count() == 1 || finished.wait(6000));
    QCOMPARE(agent.exitStatus(), QProcess::NormalExit);
    QCOMPARE(agent.exitCode(), 0);
    // The last 400 ms wait already counted toward the time-out, so an exit well under 1500 ms
    // after it would mean the agent did not wait its 2000 ms.
    QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(waitForLog(QStringLiteral("exit agent.")));
}

void AgentBusTest::start_removesStaleTemporaries()
{
    stopRunningAgent();
    // What an agent killed in the middle of a write leaves behind.
    const QString staleTree = kDataFolder + QStringLiteral("/.tarvo-devicetree.json.agent-tmp-4fz0q1");
    const QString staleImage = kDataFolder + QStringLiteral("/QRCode/cat/.1-a.png.agent-tmp-9x");
    QVERIFY(HostileNames::put(staleTree, QByteArray(4096, 'p')));
    QVERIFY(HostileNames::put(staleImage, "partial"));
    // A finished image beside the temporary must survive the cleanup.
    QVERIFY(HostileNames::put(kDataFolder + QStringLiteral("/QRCode/cat/1-a.png"), "image"));

    // The call starts the agent, which removes temporaries before it serves calls, so by the reply
    // they are gone.
    QVERIFY_EMPTY_REPLY(callAgent(QStringLiteral("updateCustomFile"), {QByteArray("customers")}));

    QVERIFY(!QFile::exists(staleTree));
    QVERIFY(!QFile::exists(staleImage));
    QCOMPARE(contentOf(kDataFolder + QStringLiteral("/QRCode/cat/1-a.png")), QByteArray("image"));
}

void AgentBusTest::bounds_oversizedDataRefused_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("file");

    // One byte over each bound: (2 << 20) + 1 is 2,097,153 bytes, 2 MiB plus one, and (16 << 20) +
    // 1 below is 16 MiB plus one.
    const QByteArray image((2 << 20) + 1, 'i');
    const QByteArray tree((16 << 20) + 1, 't');
    QTest::newRow("image over 2 MiB") << QStringLiteral("downloadQRCode")
                                      << QVariantList{QStringLiteral("cat"), QStringLiteral("1-a.png"), image, true}
                                      << QStringLiteral("ini/QRCode/cat/1-a.png");
    QTest::newRow("tree over 16 MiB") << QStringLiteral("updateDeviceTreeFile") << QVariantList{tree}
                                      << QStringLiteral("ini/tarvo-devicetree.json");
}

void AgentBusTest::bounds_oversizedDataRefused()
{
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, file);
    // Content stored beforehand, which a refused write must leave as it is.
    QVERIFY(HostileNames::put(kProductFolder + QLatin1Char('/') + file, "stored"));

    QVERIFY_EMPTY_REPLY(callAgent(method, arguments));

    // The agent replies empty either way; only the logged refusal shows that the data was turned
    // down.
    QVERIFY(waitForLog(QStringLiteral("Refused")));
    QCOMPARE(contentOf(kProductFolder + QLatin1Char('/') + file), QByteArray("stored"));
}

// QTEST_GUILESS_MAIN gives a QCoreApplication, whose event loop QSignalSpy::wait and the journal
// capture need.
QTEST_GUILESS_MAIN(AgentBusTest)
#include "agent_bus_test.moc"

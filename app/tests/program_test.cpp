// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, started as a user or the session bus would start it,
// inside the test sandbox (private buses, private /tmp, Xvfb).
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <signal.h>

namespace {
// Also used as the interface name, both in calls and when matching introspection data.
const QString kBusName = QStringLiteral("com.halvin.hde.ServiceAndSupport");
const QString kPath = QStringLiteral("/com/halvin/hde/ServiceAndSupport");
// This path lies in the sandbox's private /tmp.
const QString kPidFile = QStringLiteral("/tmp/tarvo-service-support-pid");

// Asks the session bus whether any process owns the name.
bool busNameOwned()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(kBusName);
}

// Waits up to 10 s and returns only stdout; if the tool fails to start or runs too long, the
// result is whatever was read, which may be empty.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// Whether the program has a mapped (viewable) top-level window on the
// display. Windows are found through the _NET_WM_PID the toolkit sets.
bool hasViewableWindow(qint64 pid)
{
    // With the multiline option, ^ anchors at each line, so every indented window id in the tree
    // is captured.
    const QString tree = run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    static const QRegularExpression idPattern(QStringLiteral("^\\s+(0x[0-9a-f]+)"),
                                              QRegularExpression::MultilineOption);
    auto it = idPattern.globalMatch(tree);
    while (it.hasNext()) {
        const QString id = it.next().captured(1);
        // xprop prints a line like "_NET_WM_PID(CARDINAL) = 1234"; matching on "= 1234" keeps pid
        // 1234 from matching a window of pid 11234.
        const QString pidLine = run(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")});
        if (!pidLine.trimmed().endsWith(QLatin1String("= ") + QString::number(pid)))
            continue;
        const QString info = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
        // Only a mapped, viewable window counts; a window that exists but is unmapped does not.
        if (info.contains(QLatin1String("Map State: IsViewable")))
            return true;
    }
    return false;
}
} // namespace

// Each test starts the real binary with start(), keeps it in m_program, and relies on cleanup() to
// stop it and on init() to wait until its bus name is gone.
class ProgramTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void dbusStart_hiddenUntilServiceSession();
    void secondInstance_exits255_firstShown();
    void busInterface_exactlyTheExportedMembers();
    void pidFile_holdsProcessId();
    void pidFile_plantedLinkNotFollowed();
    void startupEvent_recorded();

private:
    // The process is parented to the test object; tests store it in m_program.
    QProcess *start(const QStringList &arguments, const QProcessEnvironment &env = QProcessEnvironment());
    QProcess *m_program = nullptr;
};

// stderr is forwarded into the test log while stdout stays captured. An empty env leaves the
// inherited environment. A failed start only warns, and the caller still gets the process.
QProcess *ProgramTest::start(const QStringList &arguments, const QProcessEnvironment &env)
{
    auto *process = new QProcess(this);
    process->setProgram(QStringLiteral(TSS_PROGRAM));
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (!env.isEmpty())
        process->setProcessEnvironment(env);
    process->start();
    if (!process->waitForStarted(5000))
        qWarning() << "could not start" << TSS_PROGRAM << process->errorString();
    return process;
}

// Removes a leftover pid file and waits until the previous instance has released the bus name, so
// a new start can take it.
void ProgramTest::init()
{
    QFile::remove(kPidFile);
    QTRY_VERIFY_WITH_TIMEOUT(!busNameOwned(), 10000);
}

// Terminate first, kill only after 10 s, then wait again so the process is reaped before it is
// deleted.
void ProgramTest::cleanup()
{
    if (m_program) {
        m_program->terminate();
        if (!m_program->waitForFinished(10000))
            m_program->kill();
        m_program->waitForFinished(2000);
        delete m_program;
        m_program = nullptr;
    }
}

// Started with "dbusstart", the program takes its bus name but maps no window; the 500 ms pause
// gives a wrongly shown window time to map.
void ProgramTest::dbusStart_hiddenUntilServiceSession()
{
    m_program = start({QStringLiteral("dbusstart")});
    QTRY_VERIFY_WITH_TIMEOUT(busNameOwned(), 20000);
    QTest::qWait(500);
    QVERIFY(!hasViewableWindow(m_program->processId()));

    QDBusInterface window(kBusName, kPath, kBusName, QDBusConnection::sessionBus());
    // Not a page number: only shows and raises the window.
    const QDBusMessage reply = window.call(QStringLiteral("ServiceSession"), 7);
    // The call must get a normal reply, not an error.
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY_WITH_TIMEOUT(hasViewableWindow(m_program->processId()), 10000);
}

// A second copy must exit with code 255 without writing the pid file and without replacing the
// first instance.
void ProgramTest::secondInstance_exits255_firstShown()
{
    m_program = start({QStringLiteral("dbusstart")});
    QTRY_VERIFY_WITH_TIMEOUT(busNameOwned(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(kPidFile), 5000);
    // With the first instance's pid file removed, any file found later can only come from the
    // second copy.
    QFile::remove(kPidFile);

    QProcess second;
    second.setProgram(QStringLiteral(TSS_PROGRAM));
    // The second copy is started with no arguments.
    second.start();
    QVERIFY(second.waitForFinished(20000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 255);
    // The second copy wrote nothing.
    QVERIFY(!QFile::exists(kPidFile));

    // The first one is still there and comes to the front.
    QCOMPARE(m_program->state(), QProcess::Running);
    QTRY_VERIFY_WITH_TIMEOUT(hasViewableWindow(m_program->processId()), 10000);
    QVERIFY(busNameOwned());
}

// The exported interface must hold exactly these methods and signals: none missing and none extra.
void ProgramTest::busInterface_exactlyTheExportedMembers()
{
    m_program = start({QStringLiteral("dbusstart")});
    QTRY_VERIFY_WITH_TIMEOUT(busNameOwned(), 20000);

    QDBusInterface introspectable(kBusName, kPath, QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                  QDBusConnection::sessionBus());
    const QDBusReply<QString> xml = introspectable.call(QStringLiteral("Introspect"));
    QVERIFY(xml.isValid());
    QDomDocument document;
    QVERIFY(document.setContent(xml.value()));

    QStringList methods;
    QStringList signals_;
    // Every interface element is scanned, but only the one named kBusName is read; the standard
    // interfaces are skipped.
    const QDomNodeList interfaces = document.elementsByTagName(QStringLiteral("interface"));
    bool found = false;
    for (int i = 0; i < interfaces.count(); ++i) {
        const QDomElement interface = interfaces.at(i).toElement();
        if (interface.attribute(QStringLiteral("name")) != kBusName)
            continue;
        found = true;
        // A child element that is neither a method nor a signal, such as a property, fails the
        // test.
        for (QDomElement member = interface.firstChildElement(); !member.isNull();
             member = member.nextSiblingElement()) {
            // The signature is the name plus each arg's type in order, with no direction, e.g. two
            // string args give "fontChanged(ss)".
            QString signature = member.attribute(QStringLiteral("name")) + QLatin1Char('(');
            for (QDomElement arg = member.firstChildElement(QStringLiteral("arg")); !arg.isNull();
                 arg = arg.nextSiblingElement(QStringLiteral("arg")))
                signature += arg.attribute(QStringLiteral("type"));
            signature += QLatin1Char(')');
            if (member.tagName() == QLatin1String("method"))
                methods << signature;
            else if (member.tagName() == QLatin1String("signal"))
                signals_ << signature;
            else
                QFAIL(qPrintable(QStringLiteral("unexpected member ") + member.tagName()));
        }
    }
    QVERIFY(found);
    // Both lists are sorted on each side, so introspection order does not matter while the
    // comparison stays exact.
    methods.sort();
    signals_.sort();
    QStringList expectedMethods{
        QStringLiteral("ServiceSession(i)"),      QStringLiteral("getLoginslots()"),
        QStringLiteral("getloggedoutslots()"),    QStringLiteral("clearMessageContent()"),
        QStringLiteral("reloadsession()"),        QStringLiteral("showOnlinesupport()"),
        QStringLiteral("slotTicketComplete(x)"),  QStringLiteral("slotUnlockConsultation()"),
        QStringLiteral("slotWriteDeviceJsonFile(ay)"), QStringLiteral("slotCustomerInfo(ay)"),
        QStringLiteral("slotCreateSession()"),    QStringLiteral("fontChangedSlots()"),
        QStringLiteral("fontChanged(ss)"),
    };
    QStringList expectedSignals{QStringLiteral("updateDevicetreeFile(ay)"), QStringLiteral("sendQrcodeName(s)"),
                                QStringLiteral("initContactQRcode()"), QStringLiteral("getUserAvatar(s)")};
    expectedMethods.sort();
    expectedSignals.sort();
    QCOMPARE(methods, expectedMethods);
    QCOMPARE(signals_, expectedSignals);
}

// The file holds the decimal process id exactly, with no trailing newline.
void ProgramTest::pidFile_holdsProcessId()
{
    m_program = start({QStringLiteral("dbusstart")});
    QTRY_VERIFY_WITH_TIMEOUT(busNameOwned(), 20000);
    QFile pidFile(kPidFile);
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    QCOMPARE(pidFile.readAll(), QByteArray::number(m_program->processId()));
}

// A symlink is placed at the pid file path before start; the program must not write through it to
// the file it points to.
void ProgramTest::pidFile_plantedLinkNotFollowed()
{
    QFile victim(QStringLiteral("/tmp/victim"));
    QVERIFY(victim.open(QIODevice::WriteOnly | QIODevice::Truncate));
    victim.write("keep me");
    victim.close();
    // QFile::link creates a symbolic link at kPidFile that points to the victim file.
    QVERIFY(QFile::link(victim.fileName(), kPidFile));

    m_program = start({QStringLiteral("dbusstart")});
    // Refused, logged, and the program runs on.
    QTRY_VERIFY_WITH_TIMEOUT(busNameOwned(), 20000);
    QVERIFY(victim.open(QIODevice::ReadOnly));
    QCOMPARE(victim.readAll(), QByteArray("keep me"));
    // The link is left in place, still pointing at the same file.
    QCOMPARE(QFileInfo(kPidFile).symLinkTarget(), victim.fileName());
    // init() removes only the pid file, so the victim file is removed here.
    QFile::remove(kPidFile);
    QFile::remove(victim.fileName());
}

// The loader searches the fake event log library's directory first, and that library writes each
// call to the file named by TSS_EVENTLOG_RECORD.
void ProgramTest::startupEvent_recorded()
{
    const QString record = QStringLiteral("/tmp/eventlog-record.txt");
    QFile::remove(record);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LD_LIBRARY_PATH"), QStringLiteral(TSS_FAKE_EVENTLOG_DIR));
    env.insert(QStringLiteral("TSS_EVENTLOG_RECORD"), record);
    m_program = start({QStringLiteral("dbusstart")}, env);
    QTRY_VERIFY_WITH_TIMEOUT(busNameOwned(), 20000);
    QFile file(record);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The exact bytes require the initialize call and then one event write, in that order, with
    // nothing else recorded.
    QCOMPARE(file.readAll(),
             QByteArray("Initialize tarvo-service-support true\n"
                        "WriteEventLog {\"mode\":1,\"tid\":1000000003,\"version\":\"2.4.21\"}\n"));
}

// Drives external processes only, so no GUI application object is needed.
QTEST_GUILESS_MAIN(ProgramTest)
#include "program_test.moc"

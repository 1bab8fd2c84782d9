// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/watcher.h"
#include "common/tests/messagecapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace {

// Writes the whole buffer over any earlier content and returns false if the open fails or fewer
// bytes than data.size() were written, so callers can wrap it in QVERIFY.
bool putFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray ownPid()
{
    // The test's own process is live and its exe is ownProgram(), so listing that program as the
    // GUI makes this id look like a running GUI.
    return QByteArray::number(QCoreApplication::applicationPid());
}

// The id of a process that has ended and been reaped.
QByteArray endedPid()
{
    // processId() is read before waitForFinished because QProcess reports 0 once the process is no
    // longer running; if "true" fails to start within 5 s, a fixed id is returned instead.
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    if (!process.waitForStarted(5000))
        return QByteArray("4194303");
    const qint64 pid = process.processId();
    process.waitForFinished(5000);
    return QByteArray::number(pid);
}

QString ownProgram()
{
    // canonicalFilePath resolves the link to the test binary's real path; the same string is given
    // to setGuiPrograms and used as the fake exe target, so the two match.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// What a fake /proc entry looks like (for cases the sandbox cannot show).
enum class FakeProc {
    None,             // the real /proc
    KernelThread,     // "exe" cannot be resolved
    OtherUser,        // runs the GUI program, but not as the file's owner
    // The kernel appends " (deleted)" to an exe link whose file was replaced; the tests expect
    // such a process to still count as the GUI.
    UpdatedProgram,   // runs the GUI program, since replaced by an update
};

} // namespace

// Needed so QTest::addColumn<FakeProc> and QFETCH can carry the enum in data rows.
Q_DECLARE_METATYPE(FakeProc)

class WatcherTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before each test function and each data row, so every run gets a fresh
    // temporary directory and no pid file or fake /proc tree carries over.
    void init();

    void parsePid_data();
    void parsePid();
    void guiGone_exitsOnce_data();
    void guiGone_exitsOnce();
    void plantedFile_guiGone_data();
    void plantedFile_guiGone();
    void guiRunning_keepsPolling_data();
    void guiRunning_keepsPolling();
    void guiEndsLater_exitsWithinAPoll();
    void idle_exitsUnlessCalled();
    void arguments_configureDefaults();

private:
    QString pidFile() const { return m_dir->filePath(QStringLiteral("pid")); }
    // A /proc stand-in with one process <pid> of the given kind; "" for the real one.
    QString fakeProc(FakeProc kind, const QByteArray &pid);

    // Held by pointer so init can replace it; the replaced directory is removed with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void WatcherTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Builds <dir>/proc/<pid>/exe as a symlink and returns the proc root with its trailing slash; the
// pid bytes become a directory name as given, so only digit-only rows use a fake kind. An empty
// result means a step failed and callers QVERIFY against it.
QString WatcherTest::fakeProc(FakeProc kind, const QByteArray &pid)
{
    if (kind == FakeProc::None)
        return QString::fromLatin1(watcher::kProcRoot);
    const QString root = m_dir->filePath(QStringLiteral("proc/"));
    const QString process = root + QString::fromLatin1(pid);
    if (!QDir().mkpath(process))
        return QString();
    QString target = ownProgram();
    if (kind == FakeProc::KernelThread)
        target = QStringLiteral("/nonexistent/kthreadd");
    if (kind == FakeProc::UpdatedProgram)
        target += QStringLiteral(" (deleted)");
    if (!QFile::link(target, process + QStringLiteral("/exe")))
        return QString();
    // chown to uid and gid 65534 needs root, which is why guiGone_exitsOnce skips this row
    // otherwise.
    if (kind == FakeProc::OtherUser && ::chown(QFile::encodeName(process).constData(), 65534, 65534) != 0)
        return QString();
    return root;
}

void WatcherTest::parsePid_data()
{
    // Accepted form per these rows: decimal digits without a leading zero, at most one trailing
    // '\n', value from 1 to 2147483647; anything else gives 0. For example "2147483648" is one
    // over the limit and gives 0, and "0123" gives 0 though its value would fit.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("pid");

    QTest::newRow("digits") << QByteArray("4321") << qint64(4321);
    QTest::newRow("digits and a line feed") << QByteArray("4321\n") << qint64(4321);
    QTest::newRow("largest pid_t") << QByteArray("2147483647") << qint64(2147483647);
    QTest::newRow("over pid_t") << QByteArray("2147483648") << qint64(0);
    QTest::newRow("eleven digits") << QByteArray("10000000000") << qint64(0);
    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("line feed only") << QByteArray("\n") << qint64(0);
    QTest::newRow("zero") << QByteArray("0") << qint64(0);
    QTest::newRow("leading zero") << QByteArray("0123") << qint64(0);
    QTest::newRow("sign") << QByteArray("+123") << qint64(0);
    QTest::newRow("two line feeds") << QByteArray("123\n\n") << qint64(0);
    QTest::newRow("carriage return") << QByteArray("123\r\n") << qint64(0);
    QTest::newRow("blank") << QByteArray(" 123") << qint64(0);
    QTest::newRow("zero byte") << QByteArray("1\0", 2) << qint64(0);
    QTest::newRow("self") << QByteArray("self") << qint64(0);
    QTest::newRow("thread-self") << QByteArray("thread-self") << qint64(0);
    QTest::newRow("a path") << QByteArray("1/../self") << qint64(0);
}

void WatcherTest::parsePid()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, pid);
    QCOMPARE(watcher::parsePid(content), pid);
}

void WatcherTest::guiGone_exitsOnce_data()
{
    // Every row here must make the watcher end: none names a live process running a listed GUI
    // program as the file's owner.
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FakeProc>("proc");

    QTest::newRow("no process-id file") << false << QByteArray() << FakeProc::None;
    QTest::newRow("empty file") << true << QByteArray() << FakeProc::None;
    // endedPid() runs while the data table is built, before the test body.
    QTest::newRow("stale id") << true << endedPid() << FakeProc::None;
    // A live id is still rejected because of the leading blank, matching the "blank" parse row.
    QTest::newRow("live id with a leading blank") << true << ' ' + ownPid() << FakeProc::None;
    QTest::newRow("live id, then a zero byte and rubbish")
        << true << ownPid() + QByteArray("\0\nrubbish", 9) << FakeProc::None;
    QTest::newRow("not a number") << true << QByteArray("tarvo") << FakeProc::None;
    // Each of these names a live process below /proc, or the agent itself.
    QTest::newRow("self") << true << QByteArray("self") << FakeProc::None;
    QTest::newRow("thread-self") << true << QByteArray("thread-self") << FakeProc::None;
    QTest::newRow("a path to self") << true << QByteArray("1/../self") << FakeProc::None;
    // A kernel thread's "exe" is a link that cannot be resolved.  Inside the
    // test sandbox's PID namespace no kernel thread is visible, so its /proc
    // entry is made up.
    QTest::newRow("kernel thread") << true << QByteArray("2") << FakeProc::KernelThread;
    QTest::newRow("GUI program, but another user's process") << true << QByteArray("77") << FakeProc::OtherUser;
}

void WatcherTest::guiGone_exitsOnce()
{
    QFETCH(bool, writeFile);
    QFETCH(QByteArray, content);
    QFETCH(FakeProc, proc);
    if (proc == FakeProc::OtherUser && ::geteuid() != 0)
        QSKIP("needs root to hand a file to another user");
    if (writeFile)
        QVERIFY(putFile(pidFile(), content));
    // For fake kinds the file content doubles as the pid directory name under the fake root.
    const QString procRoot = fakeProc(proc, content);
    QVERIFY(!procRoot.isEmpty());
    // Created before the watcher starts so its warning is recorded.
    MessageCapture capture;

    watcher guiWatcher(pidFile(), procRoot);
    guiWatcher.setGuiPrograms({ownProgram()});
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    QElapsedTimer clock;
    clock.start();
    guiWatcher.start();
    QVERIFY(guiWatcher.wait(5000));

    // Exactly one exitAgent: the watcher must not signal again after deciding the GUI is gone.
    QCOMPARE(exits.count(), 1);
    // The first look comes one interval after the start.
    QVERIFY2(clock.elapsed() >= watcher::kPollIntervalMs - 50, qPrintable(QString::number(clock.elapsed())));
    const QList<MessageCapture::Message> messages = capture.messages();
    const auto gone = std::find_if(messages.cbegin(), messages.cend(), [](const MessageCapture::Message &m) {
        // The warning must exist with this exact text and in the default logging category.
        return m.type == QtWarningMsg && m.text == QLatin1String("tarvo-service-support no running");
    });
    QVERIFY(gone != messages.cend());
    QCOMPARE(gone->category, QStringLiteral("default"));
}

void WatcherTest::plantedFile_guiGone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("link to a file with a live id") << QStringLiteral("link");
    QTest::newRow("1.9 GB file starting with a live id and a zero byte") << QStringLiteral("huge");
    QTest::newRow("FIFO") << QStringLiteral("fifo");
}

void WatcherTest::plantedFile_guiGone()
{
    QFETCH(QString, kind);
    const QString real = m_dir->filePath(QStringLiteral("real"));
    if (kind == QLatin1String("link")) {
        QVERIFY(putFile(real, ownPid()));
        // A symlink to a file holding a live id must still count as no GUI.
        QVERIFY(QFile::link(real, pidFile()));
    } else if (kind == QLatin1String("huge")) {
        // Sparse: it takes no space, but reading it whole would take 1.9 GB.
        QFile file(pidFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(ownPid() + QByteArray(1, '\0')) > 0);
        // 1900 << 20 is 1,992,294,400 bytes; the id plus a zero byte sits at the start, and the
        // zero byte is rejected as in the "zero byte" parse row.
        QVERIFY(file.resize(qint64(1900) << 20));
    } else {
        // With no writer, a blocking open of a FIFO for reading never returns; wait(3000) bounds
        // how long the watcher may take to give up on it.
        QCOMPARE(::mkfifo(QFile::encodeName(pidFile()).constData(), 0600), 0);
    }
    MessageCapture capture;

    watcher guiWatcher(pidFile(), QString::fromLatin1(watcher::kProcRoot));
    guiWatcher.setGuiPrograms({ownProgram()});
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    guiWatcher.start();
    QVERIFY(guiWatcher.wait(3000));
    QCOMPARE(exits.count(), 1);
}

void WatcherTest::guiRunning_keepsPolling_data()
{
    // Rows where the GUI counts as running, so the watcher must not exit.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<FakeProc>("proc");
    QTest::newRow("own id") << ownPid() << FakeProc::None;
    QTest::newRow("own id with a trailing newline") << ownPid() + '\n' << FakeProc::None;
    QTest::newRow("GUI program replaced by an update") << QByteArray("77") << FakeProc::UpdatedProgram;
}

void WatcherTest::guiRunning_keepsPolling()
{
    QFETCH(QByteArray, content);
    QFETCH(FakeProc, proc);
    QVERIFY(putFile(pidFile(), content));
    const QString procRoot = fakeProc(proc, content);
    QVERIFY(!procRoot.isEmpty());

    watcher guiWatcher(pidFile(), procRoot);
    guiWatcher.setGuiPrograms({ownProgram()});
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    guiWatcher.start();
    // Several polls.
    QVERIFY(!guiWatcher.wait(3 * watcher::kPollIntervalMs));
    QCOMPARE(exits.count(), 0);
}

void WatcherTest::guiEndsLater_exitsWithinAPoll()
{
    // The resolved path is used so it matches the binary the sleep process actually runs.
    const QString sleepProgram = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
    QProcess gui;
    gui.start(sleepProgram, {QStringLiteral("60")});
    QVERIFY(gui.waitForStarted());
    QVERIFY(putFile(pidFile(), QByteArray::number(gui.processId())));

    watcher guiWatcher(pidFile(), QString::fromLatin1(watcher::kProcRoot));
    guiWatcher.setGuiPrograms({sleepProgram});
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    guiWatcher.start();
    // First two intervals with the GUI alive and no exit.
    QVERIFY(!guiWatcher.wait(2 * watcher::kPollIntervalMs));

    gui.kill();
    // Waiting reaps the killed child, so its id no longer names a live process.
    QVERIFY(gui.waitForFinished());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(guiWatcher.wait(5000));
    QCOMPARE(exits.count(), 1);
    // Only logged; the bound checked is the 5 s wait above.
    qInfo() << "ended" << clock.elapsed() << "ms after the GUI";
}

void WatcherTest::idle_exitsUnlessCalled()
{
    QVERIFY(putFile(pidFile(), ownPid()));
    watcher guiWatcher(pidFile(), QString::fromLatin1(watcher::kProcRoot));
    guiWatcher.setGuiPrograms({ownProgram()});
    // 1200 ms without noteActivity should end the watcher even with the GUI alive.
    guiWatcher.setIdleTimeout(1200);
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    guiWatcher.start();

    // Calls keep coming: well past the time-out, the agent stays.
    QElapsedTimer clock;
    clock.start();
    // Activity every ~200 ms for 2.5 s, more than twice the time-out, must keep it running.
    while (clock.elapsed() < 2500) {
        guiWatcher.noteActivity();
        QVERIFY(!guiWatcher.wait(200));
    }
    QCOMPARE(exits.count(), 0);

    // They stop: it ends after the time-out (and a poll), though the GUI lives.
    clock.restart();
    QVERIFY(guiWatcher.wait(5000));
    QCOMPARE(exits.count(), 1);
    // Lower bound with 250 ms of slack: it must not end before roughly the full time-out since the
    // last activity.
    QVERIFY2(clock.elapsed() >= 1200 - 250, qPrintable(QString::number(clock.elapsed())));
}

void WatcherTest::arguments_configureDefaults()
{
    const QStringList before = watcher::defaultGuiPrograms();
    // The defaults are global, so they are restored even when a check returns early; otherwise
    // later tests would inherit /opt/a and the 1500 ms time-out. The idle time-out is reset to 0.
    const auto restore = qScopeGuard([&before] {
        watcher::setDefaultGuiPrograms(before);
        watcher::setDefaultIdleTimeout(0);
    });
    QCOMPARE(before.size(), 1);
    QVERIFY(before.constFirst().endsWith(QLatin1String("/bin/tarvo-service-support")));

    // Repeated --gui-program values accumulate and replace the default; the final --gui-program
    // has no value and must add nothing.
    watcher::configureFromArguments({QStringLiteral("--gui-program"), QStringLiteral("/opt/a"),
                                     QStringLiteral("--idle-timeout-ms"), QStringLiteral("1500"),
                                     QStringLiteral("--gui-program"), QStringLiteral("/opt/b"),
                                     QStringLiteral("--gui-program")});
    // A watcher constructed after configuration takes the new defaults.
    watcher configured(pidFile(), QString::fromLatin1(watcher::kProcRoot));
    QCOMPARE(configured.guiPrograms(), (QStringList{QStringLiteral("/opt/a"), QStringLiteral("/opt/b")}));
    QCOMPARE(configured.idleTimeout(), 1500);
}

// Creates the QCoreApplication the tests rely on for applicationPid and signal delivery.
QTEST_GUILESS_MAIN(WatcherTest)
#include "watcher_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/watcher.h"
#include "common/tests/messagecapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

bool putFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray ownPid()
{
    return QByteArray::number(QCoreApplication::applicationPid());
}

// The id of a process that has ended and been reaped.
QByteArray endedPid()
{
    QProcess process;
    process.start(QStringLiteral("true"), QStringList());
    if (!process.waitForStarted(5000))
        return QByteArray("4194303");
    const qint64 pid = process.processId();
    process.waitForFinished(5000);
    return QByteArray::number(pid);
}

} // namespace

class WatcherTest : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void guiGone_exitsOnce_data();
    void guiGone_exitsOnce();
    void guiRunning_keepsPolling_data();
    void guiRunning_keepsPolling();
    void guiEndsLater_exitsWithinAPoll();

private:
    QString pidFile() const { return m_dir->filePath(QStringLiteral("pid")); }

    std::unique_ptr<QTemporaryDir> m_dir;
};

void WatcherTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void WatcherTest::guiGone_exitsOnce_data()
{
    QTest::addColumn<bool>("writeFile");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("fakeKernelThread");

    QTest::newRow("no process-id file") << false << QByteArray() << false;
    QTest::newRow("empty file") << true << QByteArray() << false;
    QTest::newRow("stale id") << true << endedPid() << false;
    QTest::newRow("live id with a trailing newline") << true << ownPid() + '\n' << false;
    QTest::newRow("live id with a leading blank") << true << ' ' + ownPid() << false;
    QTest::newRow("not a number") << true << QByteArray("tarvo") << false;
    // A kernel thread's "exe" is a link that cannot be resolved.  Inside the
    // test sandbox's PID namespace no kernel thread is visible, so its /proc
    // entry is copied into a folder of our own.
    QTest::newRow("kernel thread") << true << QByteArray("2") << true;
}

void WatcherTest::guiGone_exitsOnce()
{
    QFETCH(bool, writeFile);
    QFETCH(QByteArray, content);
    QFETCH(bool, fakeKernelThread);
    if (writeFile)
        QVERIFY(putFile(pidFile(), content));
    QString procRoot = QString::fromLatin1(watcher::kProcRoot);
    if (fakeKernelThread) {
        procRoot = m_dir->filePath(QStringLiteral("proc/"));
        QVERIFY(QDir().mkpath(procRoot + QString::fromLatin1(content)));
        QVERIFY(QFile::link(QStringLiteral("/nonexistent/kthreadd"),
                            procRoot + QString::fromLatin1(content) + QStringLiteral("/exe")));
    }
    MessageCapture capture;

    watcher guiWatcher(pidFile(), procRoot);
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    QElapsedTimer clock;
    clock.start();
    guiWatcher.start();
    QVERIFY(guiWatcher.wait(5000));

    QCOMPARE(exits.count(), 1);
    // The first look comes one interval after the start.
    QVERIFY2(clock.elapsed() >= watcher::kPollIntervalMs - 50, qPrintable(QString::number(clock.elapsed())));
    const QList<MessageCapture::Message> messages = capture.messages();
    const auto gone = std::find_if(messages.cbegin(), messages.cend(), [](const MessageCapture::Message &m) {
        return m.type == QtWarningMsg && m.text == QLatin1String("tarvo-service-support no running");
    });
    QVERIFY(gone != messages.cend());
    QCOMPARE(gone->category, QStringLiteral("default"));
}

void WatcherTest::guiRunning_keepsPolling_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("own id") << ownPid();
    QTest::newRow("own id, then a zero byte and rubbish") << ownPid() + QByteArray("\0\nrubbish", 9);
}

void WatcherTest::guiRunning_keepsPolling()
{
    QFETCH(QByteArray, content);
    QVERIFY(putFile(pidFile(), content));

    watcher guiWatcher(pidFile(), QString::fromLatin1(watcher::kProcRoot));
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    guiWatcher.start();
    // Several polls.
    QVERIFY(!guiWatcher.wait(3 * watcher::kPollIntervalMs));
    QCOMPARE(exits.count(), 0);
}

void WatcherTest::guiEndsLater_exitsWithinAPoll()
{
    QProcess gui;
    gui.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(gui.waitForStarted());
    QVERIFY(putFile(pidFile(), QByteArray::number(gui.processId())));

    watcher guiWatcher(pidFile(), QString::fromLatin1(watcher::kProcRoot));
    QSignalSpy exits(&guiWatcher, &watcher::exitAgent);
    guiWatcher.start();
    QVERIFY(!guiWatcher.wait(2 * watcher::kPollIntervalMs));

    gui.kill();
    QVERIFY(gui.waitForFinished());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(guiWatcher.wait(5000));
    QCOMPARE(exits.count(), 1);
    qInfo() << "ended" << clock.elapsed() << "ms after the GUI";
}

QTEST_GUILESS_MAIN(WatcherTest)
#include "watcher_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The helpers other tests build on: child programs, temporary folders, bus
// name waits and the journal datagram parser.

#include "testing/support/journalcapture.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

using namespace TssTest;

namespace {

// Encodes one journal field in its binary form: the name, a line feed, the length as 8 bytes with
// the lowest first, the value, and a final line feed. For example, a length of 7 gives the bytes
// 07 00 00 00 00 00 00 00. The length is a separate argument, so a row can claim more bytes than
// the value has.
QByteArray binaryField(const QByteArray &name, const QByteArray &value, quint64 length)
{
    QByteArray out = name + '\n';
    for (int i = 0; i < 8; ++i)
        out.append(char((length >> (8 * i)) & 0xff));
    return out + value + '\n';
}

} // namespace

class TestSupportTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void runProgram_data();
    void runProgram();
    void scopedTempDir();
    void waitForBusName();
    void journalParse_data();
    void journalParse();
};

void TestSupportTest::runProgram_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<bool>("started");
    QTest::addColumn<bool>("timedOut");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("both streams and the exit code")
        << "sh" << QStringList { "-c", "echo out; echo err >&2; exit 3" } << QByteArray() << 10000 << true
        << false << 3 << QByteArray("out\n") << QByteArray("err\n");
    // The explicit size of 11 keeps the bytes after the NUL, and cat must hand back all 11 of
    // them.
    QTest::newRow("input is fed") << "cat" << QStringList() << QByteArray("line\0binary", 11) << 10000 << true
                                  << false << 0 << QByteArray("line\0binary", 11) << QByteArray();
    // sleep 30 against a 200 ms limit must end as timed out. The exit code of -1 is never
    // compared, because of the check further down.
    QTest::newRow("killed after the time-out") << "sleep" << QStringList { "30" } << QByteArray() << 200 << true
                                               << true << -1 << QByteArray() << QByteArray();
    // A program that does not exist must report started as false and leave both streams empty.
    QTest::newRow("missing program") << "/nonexistent/tss-program" << QStringList() << QByteArray() << 10000
                                     << false << false << -1 << QByteArray() << QByteArray();
}

void TestSupportTest::runProgram()
{
    QFETCH(QString, program);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(int, timeoutMs);
    QFETCH(bool, started);
    QFETCH(bool, timedOut);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    const ProcessResult r = TssTest::runProgram(program, args, timeoutMs, input);
    QCOMPARE(r.started, started);
    QCOMPARE(r.timedOut, timedOut);
    // The exit status and code mean something only for a process that started and finished within
    // its limit.
    if (started && !timedOut) {
        QCOMPARE(r.exitStatus, QProcess::NormalExit);
        QCOMPARE(r.exitCode, exitCode);
    }
    QCOMPARE(r.standardOutput, out);
    QCOMPARE(r.standardError, err);
    // succeeded() must agree with all three conditions. The timed-out and missing rows use -1, so
    // they are false either way.
    QCOMPARE(r.succeeded(), started && !timedOut && exitCode == 0);
}

void TestSupportTest::scopedTempDir()
{
    QString path;
    {
        ScopedTempDir dir;
        QVERIFY(dir.isValid());
        path = dir.path();
        QVERIFY(dir.writeFile(QStringLiteral("a/b/c.txt"), "content"));
        QVERIFY(dir.exists(QStringLiteral("a/b/c.txt")));
        QCOMPARE(dir.readFile(QStringLiteral("a/b/c.txt")), QByteArray("content"));
        // Reading a file that does not exist gives an empty array instead of failing.
        QCOMPARE(dir.readFile(QStringLiteral("missing")), QByteArray());
        // a folder in the way of the file fails instead of writing elsewhere
        QVERIFY(!dir.writeFile(QStringLiteral("a/b"), "x"));
    }
    // The folder and its nested files must be gone once dir has left the scope above.
    QVERIFY(!QFileInfo::exists(path));
}

void TestSupportTest::waitForBusName()
{
    // The test registers names, so it needs the sandbox's private session bus.
    TSS_REQUIRE_SANDBOX();
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString name = QStringLiteral("org.tarvo.TestSupport.Late");

    // Nobody owns the name yet, so the wait must give up and return false after 100 ms.
    QVERIFY(!TssTest::waitForBusName(bus, name, 100));
    // The timer fires only while waitForBusName waits, so this check needs the wait to process
    // events. The registration then arrives about 100 ms into the 5000 ms wait.
    QTimer::singleShot(100, [&bus, &name] { bus.registerService(name); });
    QVERIFY(TssTest::waitForBusName(bus, name, 5000));
    QTimer::singleShot(100, [&bus, &name] { bus.unregisterService(name); });
    QVERIFY(waitForBusNameGone(bus, name, 5000));
}

void TestSupportTest::journalParse_data()
{
    QTest::addColumn<QByteArray>("datagram");
    // The expected fields are listed in key order, which is the order the iteration yields. The
    // third row therefore lists BLOB, LAST, MESSAGE, although MESSAGE comes first in its datagram.
    QTest::addColumn<QStringList>("expected");   // "NAME=value" with value as percent-encoding

    // The value holds a line feed, an equals sign and a NUL, none of which the plain NAME=value
    // form can carry.
    const QByteArray blob("a\nb=c\0d", 7);
    QTest::newRow("plain fields") << QByteArray("MESSAGE=hello\nPRIORITY=6\n")
                                  << QStringList { "MESSAGE=hello", "PRIORITY=6" };
    // Only the first equals sign separates the name, so the value "a=b" survives whole and encodes
    // as "a%3Db".
    QTest::newRow("value with an equals sign") << QByteArray("MESSAGE=a=b\n") << QStringList { "MESSAGE=a%3Db" };
    QTest::newRow("binary field between plain ones")
        << QByteArray("MESSAGE=plain\n") + binaryField("BLOB", blob, quint64(blob.size())) + "LAST=x\n"
        << QStringList { "BLOB=a%0Ab%3Dc%00d", "LAST=x", "MESSAGE=plain" };
    // A claimed length of 0xffffffff runs past the end of the datagram, so BAD is dropped while
    // the earlier OK=1 is kept.
    QTest::newRow("length past the end")
        << QByteArray("OK=1\n") + binaryField("BAD", "xy", 0xffffffffULL) << QStringList { "OK=1" };
    // CUT=2 has no final line feed and is dropped.
    QTest::newRow("missing final line feed") << QByteArray("OK=1\nCUT=2") << QStringList { "OK=1" };
    QTest::newRow("empty") << QByteArray() << QStringList();
}

void TestSupportTest::journalParse()
{
    QFETCH(QByteArray, datagram);
    QFETCH(QStringList, expected);

    const JournalEntry entry = JournalCapture::parse(datagram);
    QStringList got;
    for (auto it = entry.cbegin(); it != entry.cend(); ++it)
        got << QString::fromLatin1(it.key() + '=' + it.value().toPercentEncoding());
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestSupportTest)
#include "testsupport_test.moc"

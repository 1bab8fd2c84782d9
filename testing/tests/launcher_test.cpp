// SPDX-License-Identifier: GPL-3.0-or-later
// tss-sandbox itself, run nested inside the sandbox this test runs in (whose
// private folders play the machine's): exit status, isolation, clean-up,
// display, activation and bus policy.

#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace TssTest;

namespace {

// Runs the launcher script from the source tree with a 60000 ms limit. Any input is fed to the
// launcher's standard input, and the result carries the exit code and both output streams.
ProcessResult sandbox(const QStringList &args, const QByteArray &input = QByteArray())
{
    return runProgram(sourceDir() + QStringLiteral("/testing/sandbox/tss-sandbox"), args, 60000, input);
}

// Builds the failure text for QVERIFY2, so a failing check shows the exit code and both streams of
// the nested run.
QString describe(const ProcessResult &r)
{
    return QStringLiteral("exit %1, stdout: %2, stderr: %3")
        .arg(r.exitCode)
        .arg(QString::fromLocal8Bit(r.standardOutput), QString::fromLocal8Bit(r.standardError));
}

// Command lines of all processes this namespace can see.
QList<QByteArray> commandLines()
{
    QList<QByteArray> lines;
    // Any directory under /proc whose name is not a number, such as self or sys, is not a process
    // and is skipped below.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool numeric = false;
        entry.toInt(&numeric);
        if (!numeric)
            continue;
        // A process that exits between the listing and this open makes the open fail and is left
        // out. The arguments in cmdline are separated by NUL bytes, so replacing them with spaces
        // lets a needle like "sleep 4242" match across two arguments.
        QFile file(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline"));
        if (file.open(QIODevice::ReadOnly))
            lines << file.readAll().replace('\0', ' ');
    }
    return lines;
}

// Counts the visible processes whose joined command line contains needle. Each process counts at
// most once, however often the needle occurs in it.
int countMatching(const QByteArray &needle)
{
    int n = 0;
    const QList<QByteArray> lines = commandLines();
    for (const QByteArray &line : lines)
        n += line.contains(needle) ? 1 : 0;
    return n;
}

} // namespace

class LauncherTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void exitStatusIsTheCommands_data();
    void exitStatusIsTheCommands();
    void sandboxFailuresAreReported_data();
    void sandboxFailuresAreReported();
    void inputAndOutputPassThrough();
    void writesStayInside_data();
    void writesStayInside();
    void everythingEndsWithTheCommand();
    void displayOnlyWhenAsked();
    void systemBusActivatesFromServicedir();
    void systemBusAppliesPolicyFiles();
};

void LauncherTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
    // Every test below runs this script, so a missing script stops the whole case here instead of
    // failing each test with a start error.
    QVERIFY(QFile::exists(sourceDir() + QStringLiteral("/testing/sandbox/tss-sandbox")));
}

void LauncherTest::exitStatusIsTheCommands_data()
{
    QTest::addColumn<QStringList>("command");
    QTest::addColumn<int>("status");

    QTest::newRow("success") << QStringList { "sh", "-c", "exit 0" } << 0;
    QTest::newRow("failure") << QStringList { "sh", "-c", "exit 7" } << 7;
    // The launcher turns death by a signal into a normal exit with 128 plus the signal number, so
    // SIGKILL (9) must arrive as 137.
    QTest::newRow("killed by a signal") << QStringList { "sh", "-c", "kill -9 $$" } << 128 + 9;
    // 127 is the shell's status for a command that cannot be found. The launcher must pass it
    // through unchanged.
    QTest::newRow("no such command") << QStringList { "tss-no-such-command" } << 127;
}

void LauncherTest::exitStatusIsTheCommands()
{
    QFETCH(QStringList, command);
    QFETCH(int, status);

    // Everything after "--" is the command. The options before it belong to the launcher.
    const ProcessResult r = sandbox(QStringList { "--no-services", "--" } + command);
    QVERIFY2(r.started && !r.timedOut, qPrintable(describe(r)));
    // Even the signal row must be a normal exit, which shows the launcher exits with the code
    // itself instead of dying with its child.
    QCOMPARE(r.exitStatus, QProcess::NormalExit);
    QCOMPARE(r.exitCode, status);
}

void LauncherTest::sandboxFailuresAreReported_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    // Failures of the launcher itself exit with 125 and name the problem on standard error. Each
    // row gives the launcher's arguments and a fragment of the expected message.
    QTest::newRow("unknown option") << QStringList { "--bogus", "--", "true" } << "unknown option";
    QTest::newRow("no command") << QStringList { "--no-services", "--" } << "no command";
    QTest::newRow("missing option argument") << QStringList { "--fakes-state" } << "needs an argument";
    QTest::newRow("fakes cannot start") << QStringList { "--fakes-state", "@BROKEN@", "--", "true" }
                                        << "fake services did not start";
}

void LauncherTest::sandboxFailuresAreReported()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);

    ScopedTempDir dir;
    // The broken file is written for every row, but only the last row names it. replaceInStrings
    // puts its path where "@BROKEN@" stands and leaves the other rows unchanged.
    QVERIFY(dir.writeFile(QStringLiteral("broken.json"), "{ not json"));
    args.replaceInStrings(QStringLiteral("@BROKEN@"), dir.filePath(QStringLiteral("broken.json")));

    const ProcessResult r = sandbox(args);
    QCOMPARE(r.exitCode, 125);
    QVERIFY2(QString::fromLocal8Bit(r.standardError).contains(message), qPrintable(describe(r)));
}

void LauncherTest::inputAndOutputPassThrough()
{
    // The input has no line feed, so cat makes standard output exactly "from stdin". The second
    // command adds "to-stderr\n" on standard error only.
    const ProcessResult r = sandbox({ "--no-services", "--", "sh", "-c", "cat; echo to-stderr >&2" }, "from stdin");
    QVERIFY2(r.succeeded(), qPrintable(describe(r)));
    QCOMPARE(r.standardOutput, QByteArray("from stdin"));
    QCOMPARE(r.standardError, QByteArray("to-stderr\n"));
}

void LauncherTest::writesStayInside_data()
{
    QTest::addColumn<QString>("path");

    // Each row names a path in a folder the nested sandbox must make private. The file must not
    // exist before the run and must still not exist after the command has written it.
    QTest::newRow("tmp") << QStringLiteral("/tmp/tss-nested-probe");
    QTest::newRow("process-id file") << QStringLiteral("/tmp/tarvo-service-support-pid");
    QTest::newRow("product folder") << QStringLiteral("/usr/share/tarvo-service-support/tss-nested-probe");
    QTest::newRow("agent log folder") << QStringLiteral("/var/log/tarvo/tss-nested-probe");
    QTest::newRow("journal folder") << QStringLiteral("/run/systemd/journal/tss-nested-probe");
    QTest::newRow("run") << QStringLiteral("/run/tss-nested-probe");
    QTest::newRow("shared memory") << QStringLiteral("/dev/shm/tss-nested-probe");
}

void LauncherTest::writesStayInside()
{
    QFETCH(QString, path);

    QVERIFY(!QFile::exists(path));
    // The path travels as $1, with "sh" as $0, so it never has to be quoted inside the script.
    // test -s proves that the write really landed inside the nested sandbox.
    const ProcessResult r = sandbox({ "--no-services", "--", "sh", "-c", "echo x >\"$1\" && test -s \"$1\"", "sh", path });
    QVERIFY2(r.succeeded(), qPrintable(describe(r)));
    QVERIFY(!QFile::exists(path));
}

void LauncherTest::everythingEndsWithTheCommand()
{
    // This test runs inside a sandbox that may already have its own bus daemons and fakes, so the
    // counts are taken first. Only the processes of the nested run must be gone afterwards.
    const int busesBefore = countMatching("dbus-daemon");
    const int fakesBefore = countMatching("tss-fake-services");

    // a daemon-like child the command leaves behind must not survive either
    const ProcessResult r = sandbox({ "--", "sh", "-c", "setsid sleep 4242 </dev/null >/dev/null 2>&1 & exit 0" });
    QVERIFY2(r.succeeded(), qPrintable(describe(r)));

    // 4242 only makes the leftover sleep easy to find. Its count must be zero after the launcher
    // has returned.
    QCOMPARE(countMatching("sleep 4242"), 0);
    QCOMPARE(countMatching("dbus-daemon"), busesBefore);
    QCOMPARE(countMatching("tss-fake-services"), fakesBefore);
}

void LauncherTest::displayOnlyWhenAsked()
{
    // ${DISPLAY#:} strips the leading colon, so a DISPLAY of ":5" must be matched by a socket at
    // /tmp/.X11-unix/X5.
    const QString script = QStringLiteral("test -n \"$DISPLAY\" && test -S \"/tmp/.X11-unix/X${DISPLAY#:}\" && echo ok");
    const ProcessResult with = sandbox({ "--display", "--no-services", "--", "sh", "-c", script });
    QVERIFY2(with.succeeded(), qPrintable(describe(with)));
    QCOMPARE(with.standardOutput, QByteArray("ok\n"));

    // ${DISPLAY-} expands to nothing when DISPLAY is unset, and the brackets make that emptiness
    // visible as "[]".
    const ProcessResult without = sandbox({ "--no-services", "--", "sh", "-c", "echo \"[${DISPLAY-}]\"" });
    QVERIFY2(without.succeeded(), qPrintable(describe(without)));
    QCOMPARE(without.standardOutput, QByteArray("[]\n"));
}

void LauncherTest::systemBusActivatesFromServicedir()
{
    // what a privileged service's build-tree activation file needs: started
    // on first call, it finds the stand-in through DBUS_SYSTEM_BUS_ADDRESS
    ScopedTempDir dir;
    // The activation file tells the nested system bus to start a python dbusmock object as root
    // when the name is first called.
    QVERIFY(dir.writeFile(QStringLiteral("services/org.tarvo.Activated.service"),
                          "[D-BUS Service]\nName=org.tarvo.Activated\nUser=root\n"
                          "Exec=/usr/bin/python3 -m dbusmock --system org.tarvo.Activated /org/tarvo/Activated "
                          "org.tarvo.Activated\n"));
    // Introspecting the object succeeds only if the bus has activated the service from the given
    // folder.
    const QString call = QStringLiteral(
        "dbus-send --system --print-reply --dest=org.tarvo.Activated /org/tarvo/Activated "
        "org.freedesktop.DBus.Introspectable.Introspect >/dev/null");
    const ProcessResult r = sandbox({ "--no-services", "--system-servicedir", dir.filePath(QStringLiteral("services")),
                                      "--", "sh", "-c", call });
    QVERIFY2(r.succeeded(), qPrintable(describe(r)));

    // without the folder the name is unknown
    const ProcessResult none = sandbox({ "--no-services", "--", "sh", "-c", call });
    // Without the folder, dbus-send fails and prints the bus error name on standard error.
    QVERIFY(none.exitCode != 0);
    QVERIFY2(none.standardError.contains("ServiceUnknown"), qPrintable(describe(none)));
}

void LauncherTest::systemBusAppliesPolicyFiles()
{
    ScopedTempDir dir;
    // The policy forbids any default-context connection from owning one name, and leaves every
    // other name alone.
    QVERIFY(dir.writeFile(QStringLiteral("policy/tss-test.conf"),
                          "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                          " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                          "<busconfig><policy context=\"default\"><deny own=\"org.tarvo.Denied\"/></policy></busconfig>\n"));
    // sys.exit with a string prints that string to standard error and exits with status 1. A
    // refused request therefore shows the bus error name, for example one ending in AccessDenied.
    const QString own = QStringLiteral(
        "import dbus, os, sys\n"
        "bus = dbus.bus.BusConnection(os.environ['DBUS_SYSTEM_BUS_ADDRESS'])\n"
        "try:\n"
        "    bus.request_name(sys.argv[1])\n"
        "except dbus.DBusException as e:\n"
        "    sys.exit(e.get_dbus_name())\n");
    // The name to request is appended after the script and reaches it as sys.argv[1].
    const QStringList base { "--no-services", "--system-policydir", dir.filePath(QStringLiteral("policy")), "--",
                             "/usr/bin/python3", "-c", own };

    const ProcessResult denied = sandbox(base + QStringList { "org.tarvo.Denied" });
    QCOMPARE(denied.exitCode, 1);
    QVERIFY2(denied.standardError.contains("AccessDenied"), qPrintable(describe(denied)));

    // The deny rule does not cover this name, so owning it must succeed, which shows the policy
    // file is applied as written.
    const ProcessResult allowed = sandbox(base + QStringList { "org.tarvo.Allowed" });
    QVERIFY2(allowed.succeeded(), qPrintable(describe(allowed)));
}

QTEST_GUILESS_MAIN(LauncherTest)
#include "launcher_test.moc"

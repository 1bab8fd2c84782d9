// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Skips the current test function (or, in initTestCase, the whole test)
// unless it runs inside tss-sandbox: outside, the bus and file system
// helpers would reach the machine's real buses and folders.
#define TSS_REQUIRE_SANDBOX()                                                             \
    do {                                                                                  \
        if (!TssTest::inSandbox())                                                        \
            QSKIP("needs testing/sandbox/tss-sandbox (run it through ctest)");            \
    } while (false)

namespace TssTest {

// True inside tss-sandbox (TSS_SANDBOX=1).
bool inSandbox();

// Waits, running the event loop, until name has an owner on bus.
// Returns false after timeoutMs.
bool waitForBusName(const QDBusConnection &bus, const QString &name, int timeoutMs = 5000);
// Waits, running the event loop, until name has no owner on bus.
bool waitForBusNameGone(const QDBusConnection &bus, const QString &name, int timeoutMs = 5000);

struct ProcessResult
{
    bool started = false;
    bool timedOut = false;   // killed after the time-out
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    // started, ended by itself, exit code 0
    bool succeeded() const
    {
        return started && !timedOut && exitStatus == QProcess::NormalExit && exitCode == 0;
    }
};

// Runs program with args, feeds input to its standard input, and waits for
// it at most timeoutMs; a program still running then is killed (timedOut).
// env defaults to this process's environment.
ProcessResult runProgram(const QString &program, const QStringList &args, int timeoutMs = 30000,
                         const QByteArray &input = QByteArray(),
                         const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// The checkout's root and the build tree's root (from TSS_SOURCE_DIR /
// TSS_BINARY_DIR, which tss_add_test sets), without a trailing slash.
QString sourceDir();
QString binaryDir();

} // namespace TssTest

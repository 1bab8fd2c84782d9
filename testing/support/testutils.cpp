// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/support/testutils.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QTest>

namespace TssTest {

bool inSandbox()
{
    // Only the exact value "1" counts; unset or any other value means outside the sandbox.
    return qEnvironmentVariable("TSS_SANDBOX") == QLatin1String("1");
}

namespace {

bool waitForOwner(const QDBusConnection &bus, const QString &name, bool wanted, int timeoutMs)
{
    QDBusConnectionInterface *iface = bus.interface();
    // No bus interface, for example on a connection that is not connected, fails at once.
    if (!iface)
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // A failed call gives an invalid reply, which counts as not yet and is retried until the
        // deadline.
        const QDBusReply<bool> owned = iface->isServiceRegistered(name);
        if (owned.isValid() && owned.value() == wanted)
            return true;
        if (deadline.hasExpired())
            return false;
        // Polls every 10 ms while running the event loop, so objects in this process keep serving
        // the bus during the wait.
        QTest::qWait(10);
    }
}

} // namespace

bool waitForBusName(const QDBusConnection &bus, const QString &name, int timeoutMs)
{
    return waitForOwner(bus, name, true, timeoutMs);
}

bool waitForBusNameGone(const QDBusConnection &bus, const QString &name, int timeoutMs)
{
    return waitForOwner(bus, name, false, timeoutMs);
}

ProcessResult runProgram(const QString &program, const QStringList &args, int timeoutMs,
                         const QByteArray &input, const QProcessEnvironment &env)
{
    ProcessResult result;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    // If the program cannot start, the result keeps started false and the defaults of the other
    // fields.
    if (!process.waitForStarted(timeoutMs))
        return result;
    result.started = true;
    if (!input.isEmpty())
        process.write(input);
    // Closing standard input lets a program that reads it until end of file go on.
    process.closeWriteChannel();
    // Start and finish each may take up to timeoutMs; a program still running is killed and given
    // up to 5 more seconds to end.
    if (!process.waitForFinished(timeoutMs)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(5000);
    }
    result.exitStatus = process.exitStatus();
    result.exitCode = process.exitCode();
    result.standardOutput = process.readAllStandardOutput();
    result.standardError = process.readAllStandardError();
    return result;
}

namespace {

QString dirFromEnv(const char *name)
{
    QString dir = qEnvironmentVariable(name);
    // Strips trailing slashes but keeps a lone "/": "/src//" becomes "/src", "/" stays "/".
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/')))
        dir.chop(1);
    return dir;
}

} // namespace

QString sourceDir()
{
    return dirFromEnv("TSS_SOURCE_DIR");
}

QString binaryDir()
{
    return dirFromEnv("TSS_BINARY_DIR");
}

} // namespace TssTest

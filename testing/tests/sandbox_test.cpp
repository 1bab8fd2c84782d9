// SPDX-License-Identifier: GPL-3.0-or-later
// What every test may rely on inside tss-sandbox: private folders, private
// buses that are not the machine's, no display unless asked for, and a
// journal socket of the test's own.

#include "testing/support/journalcapture.h"
#include "testing/support/testutils.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <systemd/sd-journal.h>

using namespace TssTest;

namespace {

// File system type of the mount whose mount point is exactly path (the
// last such mount wins, as it hides the earlier ones), or empty.
QString mountType(const QString &path)
{
    QFile file(QStringLiteral("/proc/self/mountinfo"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString type;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> fields = line.split(' ');
        const int dash = fields.indexOf("-");
        if (fields.size() < 5 || dash < 0 || dash + 1 >= fields.size())
            continue;
        if (QString::fromLocal8Bit(fields.at(4)) == path)
            type = QString::fromLocal8Bit(fields.at(dash + 1));
    }
    return type;
}

QString busId(const QDBusConnection &bus)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
    return reply.arguments().value(0).toString();
}

} // namespace

class SandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void privateFolders_data();
    void privateFolders();
    void machineBusesOutOfReach();
    void noDisplayWithoutAsking();
    void journalEntriesReachTheTestSocket();
};

void SandboxTest::initTestCase()
{
    TSS_REQUIRE_SANDBOX();
}

void SandboxTest::privateFolders_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("startsEmpty");

    QTest::newRow("tmp") << QStringLiteral("/tmp") << false;
    QTest::newRow("run") << QStringLiteral("/run") << false;
    QTest::newRow("shm") << QStringLiteral("/dev/shm") << true;
    QTest::newRow("product folder") << QStringLiteral("/usr/share/tarvo-service-support") << true;
    QTest::newRow("agent log folder") << QStringLiteral("/var/log/tarvo") << true;
}

void SandboxTest::privateFolders()
{
    QFETCH(QString, path);
    QFETCH(bool, startsEmpty);

    QCOMPARE(mountType(path), QStringLiteral("tmpfs"));
    if (startsEmpty)
        QVERIFY(QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    const QString probe = path + QStringLiteral("/sandbox-probe");
    QFile file(probe);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(file.errorString()));
    QCOMPARE(file.write("x"), qint64(1));
    file.close();
    QVERIFY(QFile::remove(probe));
}

void SandboxTest::machineBusesOutOfReach()
{
    const QString sandboxDir = qEnvironmentVariable("TSS_SANDBOX_DIR");
    QVERIFY(!sandboxDir.isEmpty());
    QVERIFY(qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS").contains(sandboxDir));
    QVERIFY(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS").contains(sandboxDir));

    // the machine's sockets live in the hidden /run
    QVERIFY(!QFileInfo::exists(QStringLiteral("/run/dbus/system_bus_socket")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/var/run/dbus/system_bus_socket")));

    const QDBusConnection system = QDBusConnection::systemBus();
    const QDBusConnection session = QDBusConnection::sessionBus();
    QVERIFY2(system.isConnected(), qPrintable(system.lastError().message()));
    QVERIFY2(session.isConnected(), qPrintable(session.lastError().message()));
    const QString systemId = busId(system);
    QVERIFY(!systemId.isEmpty());
    QVERIFY(systemId != busId(session));

    // A real system bus runs at least its own services; this one, started
    // without fakes, has nobody but us.
    const QStringList names = system.interface()->registeredServiceNames().value();
    for (const QString &name : names)
        QVERIFY2(name.startsWith(QLatin1Char(':')) || name == QLatin1String("org.freedesktop.DBus"),
                 qPrintable(name));
}

void SandboxTest::noDisplayWithoutAsking()
{
    QVERIFY(qEnvironmentVariableIsEmpty("DISPLAY"));
    QVERIFY(qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
    QVERIFY(QDir::homePath().startsWith(qEnvironmentVariable("TSS_SANDBOX_DIR")));
}

void SandboxTest::journalEntriesReachTheTestSocket()
{
    JournalCapture journal;
    QVERIFY(journal.listen());

    QCOMPARE(sd_journal_send("MESSAGE=sandbox journal probe", "PRIORITY=4", "TSS_FIELD=one two", nullptr), 0);
    const JournalEntry entry = journal.waitForField("MESSAGE", "sandbox journal probe");
    QCOMPARE(entry.value("PRIORITY"), QByteArray("4"));
    QCOMPARE(entry.value("TSS_FIELD"), QByteArray("one two"));

    // a message with line feeds travels in the binary-safe field form
    QCOMPARE(sd_journal_print(LOG_WARNING, "line one\nline two"), 0);
    const JournalEntry multi = journal.waitForField("MESSAGE", "line one\nline two");
    QCOMPARE(multi.value("PRIORITY"), QByteArray("4"));
}

QTEST_GUILESS_MAIN(SandboxTest)
#include "sandbox_test.moc"

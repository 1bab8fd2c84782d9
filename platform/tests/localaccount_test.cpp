// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/localaccount.h"

#include "testing/support/fakeservices.h"
#include "testing/support/stuckbusobject.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QThread>
#include <QtTest>

using TssTest::FakeServices;

namespace {
// Bus name, object path and interface of the accounts service as FakeServices serves it on the
// system bus; setProperty below changes values at exactly these coordinates.
const QString kService = QStringLiteral("com.halvin.daemon.Accounts");
const QString kPath = QStringLiteral("/com/halvin/daemon/Accounts/User1000");
const QString kInterface = QStringLiteral("com.halvin.daemon.Accounts.User");
// The UUID the service's user has after reset(), compared once the first answer is in.
const QString kDemoUuid = QStringLiteral("6c1e3a52-5f0b-4d47-9a43-0d7b5b0f1a10");

using Getter = QString (LocalAccount::*)() const;

} // namespace

// Registered so that a pointer to a LocalAccount getter can travel in a data column, letting one
// test body check any of the values.
Q_DECLARE_METATYPE(Getter)

class LocalAccountTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readWithoutBlocking_thenFollowsChanges();
    void whenKnown_callsBackOnceAnswered();
    void waitForUserName_fromAnotherThread();
    void serviceMissing_answersEmpty();
    void values_readInOneAnswer_thenFollowChanges_data();
    void values_readInOneAnswer_thenFollowChanges();
    void serviceAppearsLater_readWithoutBeingAsked();
    void changeNoticeBeforeFirstAnswer_readsAll();
    void hangingService_blocksNothing();
    void localIconPath_data();
    void localIconPath();
};

void LocalAccountTest::init()
{
    QVERIFY(FakeServices::available());
    // Returns the services to their default running state and values before each test.
    QVERIFY(FakeServices::reset());
}

void LocalAccountTest::readWithoutBlocking_thenFollowsChanges()
{
    LocalAccount account(QDBusConnection::systemBus());
    QSignalSpy answered(&account, &LocalAccount::answered);
    QSignalSpy changed(&account, &LocalAccount::userNameChanged);
    // refresh() only sends the question; the answer arrives later through the event loop and is
    // reported by answered.
    account.refresh();
    // Nothing is known before the answer: the call did not wait for it.
    QVERIFY(!account.isKnown());
    QVERIFY(answered.wait(5000));
    // The value that FakeServices has after reset().
    QCOMPARE(account.userName(), QStringLiteral("demo"));
    // The first answer counts as a change from unknown to a name, hence one emission already.
    QCOMPARE(changed.count(), 1);

    // A non-ASCII name, so the test shows that such text passes through the bus and the change
    // notice intact.
    const QString name = QStringLiteral("\u5f20\u4e09");
    QVERIFY(FakeServices::setProperty(QDBusConnection::systemBus(), kService, kPath, kInterface,
                                      QStringLiteral("UserName"), name));
    // No refresh() here: the service's change notice alone updates the account.
    QTRY_COMPARE(account.userName(), name);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toString(), name);
}

void LocalAccountTest::whenKnown_callsBackOnceAnswered()
{
    LocalAccount account(QDBusConnection::systemBus());
    QStringList names;
    // Nothing in this test calls refresh(), so constructing the account or asking whenKnown starts
    // the read. Callbacks given before the answer are queued and each one is called once.
    account.whenKnown(this, [&names](const QString &name) { names << name; });
    account.whenKnown(this, [&names](const QString &name) { names << name; });
    // While the name is unknown, the callbacks are not called synchronously.
    QVERIFY(names.isEmpty());
    QTRY_COMPARE(names, (QStringList{QStringLiteral("demo"), QStringLiteral("demo")}));
    // Known: at once, and the earlier callbacks are not called again.
    account.whenKnown(this, [&names](const QString &name) { names << name; });
    QCOMPARE(names.size(), 3);
    account.refresh();
    // Made after refresh(); this still works because the answer can only be delivered by the event
    // loop that wait() runs.
    QSignalSpy answered(&account, &LocalAccount::answered);
    QVERIFY(answered.wait(5000));
    // A second answer must not replay the earlier callbacks, so the count stays at 3.
    QCOMPARE(names.size(), 3);
}

void LocalAccountTest::waitForUserName_fromAnotherThread()
{
    LocalAccount account(QDBusConnection::systemBus());
    QString seen;
    // The main thread sits in worker->wait() and runs no events, so the name has to reach
    // waitForUserName without help from the main thread's event loop.
    QThread *worker = QThread::create([&account, &seen] { seen = account.waitForUserName(); });
    worker->start();
    QVERIFY(worker->wait(10000));
    // QThread::create leaves ownership with the caller; the thread is deleted only after wait()
    // reported that it finished.
    delete worker;
    QCOMPARE(seen, QStringLiteral("demo"));
    QVERIFY(account.isKnown());
    QCOMPARE(account.userName(), QStringLiteral("demo"));
}

void LocalAccountTest::serviceMissing_answersEmpty()
{
    QVERIFY(FakeServices::setServiceRunning(kService, false));
    LocalAccount account(QDBusConnection::systemBus());
    // A marker different from the empty answer, so the wait below can tell a called callback from
    // one not yet called.
    QString seen = QStringLiteral("unset");
    account.whenKnown(this, [&seen](const QString &name) { seen = name; });
    QTRY_VERIFY(seen != QLatin1String("unset"));
    // With no service, waiters get an empty name and the account stays unknown.
    QVERIFY(seen.isEmpty());
    QVERIFY(!account.isKnown());
    // With a 500 ms bound, the call returns empty instead of hanging.
    QVERIFY(account.waitForUserName(500).isEmpty());
    // Back on the bus: the next reader asks again and gets the name.
    QVERIFY(FakeServices::setServiceRunning(kService, true));
    // No refresh() is needed: because the value is still unknown, waitForUserName asks again by
    // itself.
    QCOMPARE(account.waitForUserName(), QStringLiteral("demo"));
}

void LocalAccountTest::values_readInOneAnswer_thenFollowChanges_data()
{
    // Each row gives the bus property, the getter that exposes it, its value after reset() and the
    // value set later.
    QTest::addColumn<QString>("property");
    QTest::addColumn<Getter>("getter");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("changed");

    // The starting icon is a file URL into the TSS_FAKES_DIR directory; the test body checks that
    // the variable is set.
    const QString demoIcon = QStringLiteral("file://%1/demo-avatar.png").arg(qEnvironmentVariable("TSS_FAKES_DIR"));
    QTest::newRow("name") << "UserName" << &LocalAccount::userName << "demo" << QStringLiteral("\u674e\u56db");
    QTest::newRow("uuid") << "UUID" << &LocalAccount::uuid << kDemoUuid
                          << "0f9b7c1e-2d3a-4e5f-8a6b-7c8d9e0f1a2b";
    QTest::newRow("icon file") << "IconFile" << &LocalAccount::iconFile << demoIcon
                               << "/var/lib/accounts/icons/1000.png";
    // Emptying the icon must count as a change to an empty string, not be ignored as a missing
    // value.
    QTest::newRow("icon emptied") << "IconFile" << &LocalAccount::iconFile << demoIcon << "";
}

void LocalAccountTest::values_readInOneAnswer_thenFollowChanges()
{
    QFETCH(QString, property);
    QFETCH(Getter, getter);
    QFETCH(QString, first);
    QFETCH(QString, changed);
    QVERIFY(!qEnvironmentVariableIsEmpty("TSS_FAKES_DIR"));

    LocalAccount account(QDBusConnection::systemBus());
    QSignalSpy answered(&account, &LocalAccount::answered);
    QSignalSpy accountChanged(&account, &LocalAccount::accountChanged);
    QSignalSpy nameChanged(&account, &LocalAccount::userNameChanged);
    account.refresh();
    QVERIFY(!account.isKnown());
    QVERIFY(answered.wait(5000));
    // All three came with the one answer.
    QCOMPARE(account.userName(), QStringLiteral("demo"));
    QCOMPARE(account.uuid(), kDemoUuid);
    // A call through the row's pointer to member, so the same line reads the name, the UUID or the
    // icon.
    QCOMPARE((account.*getter)(), first);
    QCOMPARE(accountChanged.count(), 1);

    QVERIFY(FakeServices::setProperty(QDBusConnection::systemBus(), kService, kPath, kInterface, property, changed));
    QTRY_COMPARE((account.*getter)(), changed);
    QCOMPARE(accountChanged.count(), 2);
    // The name's own notice only when the name changed.
    QCOMPARE(nameChanged.count(), property == QLatin1String("UserName") ? 2 : 1);
    // The same value again announces nothing.
    QVERIFY(FakeServices::setProperty(QDBusConnection::systemBus(), kService, kPath, kInterface, property, changed));
    // A fixed pause stands in for a signal here, because the expected outcome is that no signal
    // comes.
    QTest::qWait(100);
    QCOMPARE(accountChanged.count(), 2);
}

void LocalAccountTest::serviceAppearsLater_readWithoutBeingAsked()
{
    QVERIFY(FakeServices::setServiceRunning(kService, false));
    LocalAccount account(QDBusConnection::systemBus());
    QSignalSpy answered(&account, &LocalAccount::answered);
    QSignalSpy accountChanged(&account, &LocalAccount::accountChanged);
    account.refresh();
    // Even with the service absent, refresh() ends with answered; the account stays unknown and
    // accountChanged stays silent.
    QVERIFY(answered.wait(5000));
    QVERIFY(!account.isKnown());
    QCOMPARE(accountChanged.count(), 0);

    // Nobody asks again: the service's arrival is reason enough.
    QVERIFY(FakeServices::setServiceRunning(kService, true));
    // The account watches the bus name, so the service's arrival alone starts a full read.
    QVERIFY(accountChanged.wait(5000));
    QVERIFY(account.isKnown());
    QCOMPARE(account.userName(), QStringLiteral("demo"));
    QCOMPARE(account.uuid(), kDemoUuid);

    // Gone again: what was read stays.
    QVERIFY(FakeServices::setServiceRunning(kService, false));
    // This refresh fails. The values read before are kept and no change is announced.
    account.refresh();
    QVERIFY(answered.wait(5000));
    QVERIFY(account.isKnown());
    QCOMPARE(account.userName(), QStringLiteral("demo"));
    QCOMPARE(accountChanged.count(), 1);
}

void LocalAccountTest::changeNoticeBeforeFirstAnswer_readsAll()
{
    QVERIFY(FakeServices::setServiceRunning(kService, false));
    LocalAccount account(QDBusConnection::systemBus());
    QSignalSpy answered(&account, &LocalAccount::answered);
    account.refresh();
    QVERIFY(answered.wait(5000));
    QVERIFY(!account.isKnown());
    QVERIFY(FakeServices::setServiceRunning(kService, true));
    // A notice naming one value while the others are unknown: all are read.
    QVERIFY(FakeServices::setProperty(QDBusConnection::systemBus(), kService, kPath, kInterface,
                                      QStringLiteral("IconFile"), QStringLiteral("/icons/new.png")));
    QTRY_COMPARE(account.iconFile(), QStringLiteral("/icons/new.png"));
    QCOMPARE(account.userName(), QStringLiteral("demo"));
    QCOMPARE(account.uuid(), kDemoUuid);
}

void LocalAccountTest::hangingService_blocksNothing()
{
    // The service's name is held by a connection that never answers.
    QVERIFY(FakeServices::setServiceRunning(kService, false));
    TssTest::StuckBusObject stuck;
    const QString stuckName = QStringLiteral("stuck-accounts");
    // Let go of the name whatever happens, for the next tests' fakes.
    const auto release = qScopeGuard([&stuckName] { QDBusConnection::disconnectFromBus(stuckName); });
    {
        // This handle goes out of scope, but the named connection lives on until
        // disconnectFromBus, so the name stays held.
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, stuckName);
        QVERIFY(bus.isConnected());
        QVERIFY(bus.registerVirtualObject(kPath, &stuck));
        QVERIFY(bus.registerService(kService));
    }

    LocalAccount account(QDBusConnection::systemBus());
    QSignalSpy answered(&account, &LocalAccount::answered);
    QElapsedTimer clock;
    clock.start();
    account.refresh();
    QString seen = QStringLiteral("unset");
    account.whenKnown(this, [&seen](const QString &name) { seen = name; });
    // Neither refresh() nor whenKnown may wait for the reply; 500 ms is far below any reply
    // time-out.
    QVERIFY2(clock.elapsed() < 500, "asking the account waited for the service");
    QTRY_COMPARE(stuck.calls, 1);
    // The event loop goes on while the call is held.
    bool ticked = false;
    // A timer that fires shows the event loop keeps running while the call is outstanding.
    QTimer::singleShot(50, this, [&ticked] { ticked = true; });
    QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
    QVERIFY(!account.isKnown());
    QCOMPARE(seen, QStringLiteral("unset"));

    // The held call ends with its time-out, unknown; who waited is answered.
    QVERIFY(answered.wait(10000));
    QVERIFY(!account.isKnown());
    // The waiting callback gets an empty name, the same as when the service is missing.
    QCOMPARE(seen, QString());

    // The real service takes the name back and is read without asking.
    QDBusConnection::disconnectFromBus(stuckName);
    QSignalSpy accountChanged(&account, &LocalAccount::accountChanged);
    QVERIFY(FakeServices::setServiceRunning(kService, true));
    QVERIFY(accountChanged.wait(5000));
    QCOMPARE(account.userName(), QStringLiteral("demo"));
}

void LocalAccountTest::localIconPath_data()
{
    QTest::addColumn<QString>("iconFile");
    QTest::addColumn<QString>("path");
    QTest::newRow("file URL") << "file:///var/lib/icons/1000.png" << "/var/lib/icons/1000.png";
    QTest::newRow("plain path") << "/var/lib/icons/1000.png" << "/var/lib/icons/1000.png";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("path starting with file") << "filesystem/icon.png" << "filesystem/icon.png";
}

void LocalAccountTest::localIconPath()
{
    QFETCH(QString, iconFile);
    QFETCH(QString, path);
    QCOMPARE(LocalAccount::localIconPath(iconFile), path);
}

QTEST_GUILESS_MAIN(LocalAccountTest)
#include "localaccount_test.moc"

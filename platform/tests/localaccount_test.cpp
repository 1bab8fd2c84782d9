// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/localaccount.h"

#include "testing/support/fakeservices.h"

#include <QDBusConnection>
#include <QThread>
#include <QtTest>

using TssTest::FakeServices;

namespace {
const QString kService = QStringLiteral("com.halvin.daemon.Accounts");
const QString kPath = QStringLiteral("/com/halvin/daemon/Accounts/User1000");
const QString kInterface = QStringLiteral("com.halvin.daemon.Accounts.User");
} // namespace

class LocalAccountTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void readWithoutBlocking_thenFollowsChanges();
    void whenKnown_callsBackOnceAnswered();
    void waitForUserName_fromAnotherThread();
    void serviceMissing_answersEmpty();
};

void LocalAccountTest::init()
{
    QVERIFY(FakeServices::available());
    QVERIFY(FakeServices::reset());
}

void LocalAccountTest::readWithoutBlocking_thenFollowsChanges()
{
    LocalAccount account(QDBusConnection::systemBus());
    QSignalSpy answered(&account, &LocalAccount::answered);
    QSignalSpy changed(&account, &LocalAccount::userNameChanged);
    account.refresh();
    // Nothing is known before the answer: the call did not wait for it.
    QVERIFY(!account.isKnown());
    QVERIFY(answered.wait(5000));
    QCOMPARE(account.userName(), QStringLiteral("demo"));
    QCOMPARE(changed.count(), 1);

    const QString name = QStringLiteral("\u5f20\u4e09");
    QVERIFY(FakeServices::setProperty(QDBusConnection::systemBus(), kService, kPath, kInterface,
                                      QStringLiteral("UserName"), name));
    QTRY_COMPARE(account.userName(), name);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.last().at(0).toString(), name);
}

void LocalAccountTest::whenKnown_callsBackOnceAnswered()
{
    LocalAccount account(QDBusConnection::systemBus());
    QStringList names;
    account.whenKnown(this, [&names](const QString &name) { names << name; });
    account.whenKnown(this, [&names](const QString &name) { names << name; });
    QVERIFY(names.isEmpty());
    QTRY_COMPARE(names, (QStringList{QStringLiteral("demo"), QStringLiteral("demo")}));
    // Known: at once, and the earlier callbacks are not called again.
    account.whenKnown(this, [&names](const QString &name) { names << name; });
    QCOMPARE(names.size(), 3);
    account.refresh();
    QSignalSpy answered(&account, &LocalAccount::answered);
    QVERIFY(answered.wait(5000));
    QCOMPARE(names.size(), 3);
}

void LocalAccountTest::waitForUserName_fromAnotherThread()
{
    LocalAccount account(QDBusConnection::systemBus());
    QString seen;
    QThread *worker = QThread::create([&account, &seen] { seen = account.waitForUserName(); });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QCOMPARE(seen, QStringLiteral("demo"));
    QVERIFY(account.isKnown());
    QCOMPARE(account.userName(), QStringLiteral("demo"));
}

void LocalAccountTest::serviceMissing_answersEmpty()
{
    QVERIFY(FakeServices::setServiceRunning(kService, false));
    LocalAccount account(QDBusConnection::systemBus());
    QString seen = QStringLiteral("unset");
    account.whenKnown(this, [&seen](const QString &name) { seen = name; });
    QTRY_VERIFY(seen != QLatin1String("unset"));
    QVERIFY(seen.isEmpty());
    QVERIFY(!account.isKnown());
    QVERIFY(account.waitForUserName(500).isEmpty());
    // Back on the bus: the next reader asks again and gets the name.
    QVERIFY(FakeServices::setServiceRunning(kService, true));
    QCOMPARE(account.waitForUserName(), QStringLiteral("demo"));
}

QTEST_GUILESS_MAIN(LocalAccountTest)
#include "localaccount_test.moc"

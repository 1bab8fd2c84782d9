// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/halvinaccount.h"

#include "testing/support/fakeservices.h"
#include "testing/support/stuckbusobject.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QtTest>

using TssTest::FakeServices;

// Drives HalvinAccount against the FakeServices session-bus service. Each test sets the service's
// sign-in state and user record first, then builds the account and watches the loggedIn,
// loggedOut, createUser and clearContent signals.
class HalvinAccountTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void signedIn_atStart_announcesUserAndIdentity();
    void signedOut_atStart_emitsLoggedOut();
    void signOutNotice_clearsUser_emitsLoggedOutOnce();
    void noticeBeforeFirstReading_noticeWins();
    void noticeWithoutUserInfo_changesNothing();
    void exitLogin_clearsContentAtOnce();
    void serviceMissing_staysSignedOutSilently();
    void hangingService_costsTheBoundThenNoticesCount();
};

void HalvinAccountTest::init()
{
    QVERIFY(FakeServices::available());
    // Puts the services back to their defaults, so one test's sign-in state or stopped service
    // does not carry over into the next.
    QVERIFY(FakeServices::reset());
}

void HalvinAccountTest::signedIn_atStart_announcesUserAndIdentity()
{
    // These are the keys as the service's user record spells them; the account maps them to the
    // lowercase identity fields checked below.
    QVERIFY(FakeServices::setUser({{QStringLiteral("Username"), QStringLiteral("alice")},
                                   {QStringLiteral("Nickname"), QStringLiteral("Al")},
                                   {QStringLiteral("UserID"), 1000},
                                   {QStringLiteral("ProfileImage"), QStringLiteral("https://example.org/a.png")}}));
    QVERIFY(FakeServices::setSignedIn(true));

    HalvinAccount account;
    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
    QSignalSpy createUser(&account, &HalvinAccount::createUser);
    // initStatus() announces synchronously, so the counts are checked straight after it without
    // running the event loop.
    account.initStatus();

    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(loggedIn.at(0).at(0).toString(), QStringLiteral("alice"));
    QCOMPARE(loggedIn.at(0).at(1).toString(), QStringLiteral("https://example.org/a.png"));
    QCOMPARE(createUser.count(), 1);
    // The first createUser argument is the identity as JSON bytes; a line feed can only appear in
    // the indented form, never in the compact one.
    const QByteArray identity = createUser.at(0).at(0).toByteArray();
    QVERIFY(identity.contains('\n')); // indented form
    const QJsonObject object = QJsonDocument::fromJson(identity).object();
    QCOMPARE(object.value(QStringLiteral("uid")).toInt(), 1000);
    QCOMPARE(object.value(QStringLiteral("username")).toString(), QStringLiteral("alice"));
    QCOMPARE(object.value(QStringLiteral("nickname")).toString(), QStringLiteral("Al"));
    QVERIFY(account.isLoggedIn());
}

void HalvinAccountTest::signedOut_atStart_emitsLoggedOut()
{
    QVERIFY(FakeServices::setSignedIn(false));
    HalvinAccount account;
    QSignalSpy loggedOut(&account, &HalvinAccount::loggedOut);
    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
    account.initStatus();
    QCOMPARE(loggedOut.count(), 1);
    QCOMPARE(loggedIn.count(), 0);
    QVERIFY(!account.isLoggedIn());
}

void HalvinAccountTest::signOutNotice_clearsUser_emitsLoggedOutOnce()
{
    QVERIFY(FakeServices::setSignedIn(true));
    HalvinAccount account;
    account.initStatus();
    QVERIFY(account.isLoggedIn());
    // Kept so the test can show that the sign-out notice leaves uid unchanged.
    const int uid = account.uid();

    QSignalSpy loggedOut(&account, &HalvinAccount::loggedOut);
    QVERIFY(FakeServices::setSignedIn(false));
    // wait() returns at the first emission. The extra 200 ms gives a duplicate loggedOut time to
    // arrive before the count is checked.
    QVERIFY(loggedOut.wait(5000));
    QTest::qWait(200);
    QCOMPARE(loggedOut.count(), 1);
    QVERIFY(!account.isLoggedIn());
    QVERIFY(account.userName().isEmpty());
    QVERIFY(account.avatarPath().isEmpty());
    // Nickname and uid are kept for a later sign-in announcement.
    QCOMPARE(account.uid(), uid);
}

// The first reading is asked for when the object is made; a notice that
// arrives before initStatus() takes that answer is the newer news.
void HalvinAccountTest::noticeBeforeFirstReading_noticeWins()
{
    QVERIFY(FakeServices::setSignedIn(true));
    HalvinAccount account;
    QSignalSpy loggedOut(&account, &HalvinAccount::loggedOut);
    // The service changes while the first answer is still waiting to be taken by initStatus().
    QVERIFY(FakeServices::setSignedIn(false));
    QVERIFY(loggedOut.wait(5000));

    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
    // initStatus() must not replay the older signed-in answer over the sign-out that has already
    // been seen.
    account.initStatus();
    QVERIFY(!account.isLoggedIn());
    QCOMPARE(loggedIn.count(), 0);
}

void HalvinAccountTest::noticeWithoutUserInfo_changesNothing()
{
    QVERIFY(FakeServices::setSignedIn(true));
    HalvinAccount account;
    account.initStatus();
    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
    QSignalSpy loggedOut(&account, &HalvinAccount::loggedOut);

    // A change that carries no UserInfo key. The account must ignore it rather than treat it as a
    // sign-out.
    QVariantMap other{{QStringLiteral("Region"), QStringLiteral("somewhere")}};
    // Sent by hand as a PropertiesChanged signal with signature sa{sv}as: the interface name, the
    // changed values, then the invalidated names.
    QVERIFY(FakeServices::emitSignal(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                                     QStringLiteral("/com/halvin/halvinid"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
                                     {QStringLiteral("com.halvin.halvinid"), other, QStringList()}));
    // There is no signal to wait for, so a fixed pause gives any wrong emission time to arrive.
    QTest::qWait(500);
    QCOMPARE(loggedIn.count(), 0);
    QCOMPARE(loggedOut.count(), 0);
    QVERIFY(account.isLoggedIn());
}

void HalvinAccountTest::exitLogin_clearsContentAtOnce()
{
    HalvinAccount account;
    QSignalSpy clear(&account, &HalvinAccount::clearContent);
    account.exitLogin();
    // clearContent is emitted by exitLogin itself before any answer from the bus, which is why it
    // can be counted at once.
    QCOMPARE(clear.count(), 1);
    // The service is asked, without waiting for its answer.
    QTRY_COMPARE(FakeServices::methodCalls(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                                           QStringLiteral("/com/halvin/halvinid"), QStringLiteral("Logout"))
                     .size(),
                 1);
}

void HalvinAccountTest::serviceMissing_staysSignedOutSilently()
{
    // With the service gone, none of these calls may announce a sign-in or sign-out. Only
    // clearContent, which exitLogin emits itself, still fires.
    QVERIFY(FakeServices::setServiceRunning(QStringLiteral("com.halvin.halvinid"), false));
    HalvinAccount account;
    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
    QSignalSpy loggedOut(&account, &HalvinAccount::loggedOut);
    QSignalSpy clear(&account, &HalvinAccount::clearContent);
    account.initStatus();
    account.signUp();
    account.exitLogin();
    QCOMPARE(loggedIn.count(), 0);
    QCOMPARE(loggedOut.count(), 0);
    QCOMPARE(clear.count(), 1);
    QVERIFY(!account.isLoggedIn());
}

// A service that keeps the start question waiting holds the start up for
// the bound only (not the bus's 25 s); its later sign-in notice counts.
void HalvinAccountTest::hangingService_costsTheBoundThenNoticesCount()
{
    const QString service = QStringLiteral("com.halvin.halvinid");
    const QString path = QStringLiteral("/com/halvin/halvinid");
    // FakeServices gives up the name so that a separate named connection can own it, with
    // StuckBusObject placed behind the path.
    QVERIFY(FakeServices::setServiceRunning(service, false));
    TssTest::StuckBusObject stuck;
    const QString name = QStringLiteral("stuck-halvinid");
    // Drops the connection on any exit, including a failed QVERIFY, so the name is free again for
    // the next test.
    const auto release = qScopeGuard([&name] { QDBusConnection::disconnectFromBus(name); });
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
    QVERIFY(bus.registerVirtualObject(path, &stuck));
    QVERIFY(bus.registerService(service));

    HalvinAccount account;
    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
    QSignalSpy loggedOut(&account, &HalvinAccount::loggedOut);
    QElapsedTimer clock;
    clock.start();
    account.initStatus();
    // 10 s is well below the bus's default 25 s reply time-out, so passing shows that initStatus
    // used its own, shorter wait.
    QVERIFY2(clock.elapsed() < 10000, "initStatus waited for the bus's default time-out");
    // (The question reaches the stuck service, served by this thread too,
    // once the wait is over.)
    QTRY_COMPARE(stuck.calls, 1);
    // The bounded wait ended without an answer: the account stays signed out and says nothing.
    QVERIFY(!account.isLoggedIn());
    QCOMPARE(loggedOut.count(), 0);

    const QVariantMap info{{QStringLiteral("IsLoggedIn"), true}, {QStringLiteral("Username"), QStringLiteral("zoe")}};
    QDBusMessage notice = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    // The body is the interface name, a UserInfo map with IsLoggedIn and Username, and an empty
    // list of invalidated names.
    notice << service << QVariantMap{{QStringLiteral("UserInfo"), info}} << QStringList();
    // Sent from the connection that owns the service name, so the signal arrives as coming from
    // the service.
    QVERIFY(bus.send(notice));
    // The notice still counts even though the start question never got an answer.
    QVERIFY(loggedIn.wait(5000));
    QCOMPARE(account.userName(), QStringLiteral("zoe"));
}

QTEST_GUILESS_MAIN(HalvinAccountTest)
#include "halvinaccount_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/halvinaccount.h"

#include "testing/support/fakeservices.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using TssTest::FakeServices;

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
};

void HalvinAccountTest::init()
{
    QVERIFY(FakeServices::available());
    QVERIFY(FakeServices::reset());
}

void HalvinAccountTest::signedIn_atStart_announcesUserAndIdentity()
{
    QVERIFY(FakeServices::setUser({{QStringLiteral("Username"), QStringLiteral("alice")},
                                   {QStringLiteral("Nickname"), QStringLiteral("Al")},
                                   {QStringLiteral("UserID"), 1000},
                                   {QStringLiteral("ProfileImage"), QStringLiteral("https://example.org/a.png")}}));
    QVERIFY(FakeServices::setSignedIn(true));

    HalvinAccount account;
    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
    QSignalSpy createUser(&account, &HalvinAccount::createUser);
    account.initStatus();

    QCOMPARE(loggedIn.count(), 1);
    QCOMPARE(loggedIn.at(0).at(0).toString(), QStringLiteral("alice"));
    QCOMPARE(loggedIn.at(0).at(1).toString(), QStringLiteral("https://example.org/a.png"));
    QCOMPARE(createUser.count(), 1);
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
    const int uid = account.uid();

    QSignalSpy loggedOut(&account, &HalvinAccount::loggedOut);
    QVERIFY(FakeServices::setSignedIn(false));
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
    QVERIFY(FakeServices::setSignedIn(false));
    QVERIFY(loggedOut.wait(5000));

    QSignalSpy loggedIn(&account, &HalvinAccount::loggedIn);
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

    QVariantMap other{{QStringLiteral("Region"), QStringLiteral("somewhere")}};
    QVERIFY(FakeServices::emitSignal(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                                     QStringLiteral("/com/halvin/halvinid"),
                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                     QStringLiteral("PropertiesChanged"), QStringLiteral("sa{sv}as"),
                                     {QStringLiteral("com.halvin.halvinid"), other, QStringList()}));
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
    QCOMPARE(clear.count(), 1);
    // The service is asked, without waiting for its answer.
    QTRY_COMPARE(FakeServices::methodCalls(QDBusConnection::sessionBus(), QStringLiteral("com.halvin.halvinid"),
                                           QStringLiteral("/com/halvin/halvinid"), QStringLiteral("Logout"))
                     .size(),
                 1);
}

void HalvinAccountTest::serviceMissing_staysSignedOutSilently()
{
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

QTEST_GUILESS_MAIN(HalvinAccountTest)
#include "halvinaccount_test.moc"

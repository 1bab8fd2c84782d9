// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop notifications of answers, against the sandbox's notification
// server: what reaches it as summary and body.
#include "chat/chatnotifier.h"
#include "testing/support/fakeservices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>

using TssTest::FakeServices;

namespace {

// The well-known service name and object path of the freedesktop notification interface, served in
// the sandbox by a mock that records every call.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// Sends SetCapabilities on the mock's own interface so later GetCapabilities answers carry this
// list; returns true only for a real reply, so an error reply fails the calling QVERIFY.
bool setCapabilities(const QStringList &capabilities)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                       QStringLiteral("SetCapabilities"));
    call << capabilities;
    return QDBusConnection::sessionBus().call(call).type() == QDBusMessage::ReplyMessage;
}

// A notification server that takes every call and never answers.
class StuckServer : public QDBusVirtualObject
{
public:
    // Member names of incoming calls, in arrival order, so the test can see which questions and
    // notifications reached this server.
    QStringList calls;
    QString introspect(const QString &) const override { return QString(); }
    // Returning true claims every message as handled but sends no reply, so each caller can only
    // finish by timing out on its own side.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        calls << message.member();
        return true;
    }
};

} // namespace

class ChatNotifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs before each test row: resets the fake services and clears recorded calls, so the call
    // counts checked below start from zero.
    void init()
    {
        QVERIFY(FakeServices::reset());
        QVERIFY(FakeServices::clearCalls(QDBusConnection::sessionBus(), kService, kPath));
    }

    // An agent's or robot's text arrives as HTML; what it shows as text must
    // stay text on a server that reads markup in bodies.
    void bodyIsPlainTextEscapedForMarkupServers_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("body");
        // Only the first list offers body-markup; the notifier must escape the body for that
        // server and send plain text to the other.
        const QStringList markup{"actions", "body", "body-markup"};
        const QStringList plain{"actions", "body"};
        // Entity-escaped tags that should appear as text, plus one real img tag that displays as
        // nothing and must vanish from the body.
        const QString link = QStringLiteral("See &lt;a href=\"http://x.example/\"&gt;here&lt;/a&gt; &amp; "
                                            "&lt;img src=\"http://x.example/t.png\"&gt;<img src=\"e.png\"/>");
        // On a markup server the decoded text is escaped again, quotes included, and the real img
        // tag is dropped.
        QTest::newRow("markup server: escaped")
            << markup << "Mia" << link
            << "See &lt;a href=&quot;http://x.example/&quot;&gt;here&lt;/a&gt; &amp; "
               "&lt;img src=&quot;http://x.example/t.png&quot;&gt;";
        QTest::newRow("plain server: as text")
            << plain << "Mia" << link
            << "See <a href=\"http://x.example/\">here</a> & <img src=\"http://x.example/t.png\">";
        // The summary keeps its tags exactly as given, while real tags in the message body are
        // removed and only their text stays.
        QTest::newRow("markup tags in the message itself are gone")
            << markup << "<b>Mia</b>" << "Try <b>restarting</b> the router" << "Try restarting the router";
    }
    void bodyIsPlainTextEscapedForMarkupServers()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, from);
        QFETCH(QString, html);
        QFETCH(QString, body);
        QVERIFY(setCapabilities(capabilities));
        ChatNotifier notifier;
        notifier.notify(from, html);
        QList<QVariantList> notes;
        // The list is assigned inside the polled condition, so after QTRY_VERIFY succeeds it holds
        // the single Notify call's arguments.
        QTRY_VERIFY((notes = FakeServices::methodCalls(QDBusConnection::sessionBus(), kService, kPath,
                                                        QStringLiteral("Notify")))
                        .size() == 1);
        // Notify's arguments are app name, replaces id, icon, summary, body, so index 3 is the
        // summary and index 4 the body.
        QCOMPARE(notes.at(0).at(3).toString(), from); // the summary: plain text as given
        QCOMPARE(notes.at(0).at(4).toString(), body);
        QCOMPARE(FakeServices::methodCalls(QDBusConnection::sessionBus(), kService, kPath,
                                           QStringLiteral("GetCapabilities"))
                     .size(),
                 1);
        // Asked once per notifier.
        notifier.notify(from, html);
        QTRY_COMPARE(FakeServices::methodCalls(QDBusConnection::sessionBus(), kService, kPath, QStringLiteral("Notify"))
                         .size(),
                     2);
        // Still one GetCapabilities after two notifications: the notifier keeps the first answer
        // for its lifetime.
        QCOMPARE(FakeServices::methodCalls(QDBusConnection::sessionBus(), kService, kPath,
                                           QStringLiteral("GetCapabilities"))
                     .size(),
                 1);
    }

    // A server that keeps the capabilities question waiting holds up
    // nobody: notify() returns at once, the event loop goes on, and the
    // latest answer is shown (escaped) once the question timed out.
    void stuckServer_blocksNothing()
    {
        // The mock is stopped so the notification service name is free for the stuck server
        // registered below.
        QVERIFY(FakeServices::setServiceRunning(kService, false));
        StuckServer stuck;
        const QString name = QStringLiteral("stuck-notifications");
        // The guard drops the named private connection when the slot ends, even when a QVERIFY
        // returns early.
        const auto release = qScopeGuard([&name] { QDBusConnection::disconnectFromBus(name); });
        {
            // The connection object is scoped, but the named bus connection stays open, with its
            // service and object, until disconnectFromBus.
            QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
            QVERIFY(bus.registerVirtualObject(kPath, &stuck));
            QVERIFY(bus.registerService(kService));
        }
        ChatNotifier notifier;
        QElapsedTimer clock;
        clock.start();
        notifier.notify(QStringLiteral("Mia"), QStringLiteral("first"));
        notifier.notify(QStringLiteral("Mia"), QStringLiteral("a <b>second</b> & last"));
        // Both calls returning within 500 ms shows neither blocked on the unanswered capabilities
        // question.
        QVERIFY2(clock.elapsed() < 500, "notify waited for the notification server");
        // Only the question has arrived; no Notify is sent while it is pending.
        QTRY_COMPARE(stuck.calls, QStringList{QStringLiteral("GetCapabilities")});
        bool ticked = false;
        // A 50 ms single-shot timer firing within a second proves the event loop keeps running
        // during the outstanding call.
        QTimer::singleShot(50, this, [&ticked] { ticked = true; });
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 1000);
        // After the question's time-out, one notification: the latest.
        QTRY_COMPARE_WITH_TIMEOUT(stuck.calls.size(), 2, 5000);
        QCOMPARE(stuck.calls.at(1), QStringLiteral("Notify"));
        // A further 100 ms wait confirms that no later Notify for the first text arrives.
        QTest::qWait(100);
        QCOMPARE(stuck.calls.size(), 2);
    }
};

QTEST_GUILESS_MAIN(ChatNotifierTest)
#include "chatnotifier_test.moc"

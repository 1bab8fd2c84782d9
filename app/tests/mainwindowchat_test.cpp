// SPDX-License-Identifier: GPL-3.0-or-later
// The Online Support page inside the main window, against the reference
// server: what the page is told once it has loaded, a typed message and its
// delivery, the close of the window, and the notification of an answer that
// arrives while the window is in the background.
#include "app/listview.h"
#include "app/mainwindow.h"
#include "app/startup.h"
#include "chat/chatsession.h"
#include "chat/chatview.h"
#include "chat/customerchatwidget.h"
#include "server/dnetstate.h"
#include "server/tests/testsupportserver.h"

#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include <memory>

using TssTest::FakeServices;

namespace {
// How long a step of the journey may take on a loaded machine.
constexpr int kWait = 15000;

// Chat socket traffic is logged under this route, so requests(kChatPath, …, "ws_in") returns the
// frames the client sent and "ws_close" returns the socket closes.
const QString kChatPath = QStringLiteral("/im/v1/chat");
// This string is both the bus name and the interface name the fake notification service is queried
// and signalled with.
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

} // namespace

// Each test gets a fresh MainWindow from init(), opens Online Support with openChat(), and then
// drives the shared reference server. It judges what the page was told by the script calls
// recorded in m_calls.
class MainWindowChatTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once for the whole class. The chat module path must be in the environment before any
    // MainWindow builds a chat view, and the server started here is only reset between tests,
    // never restarted.
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        Startup::initIconTheme();
        QVERIFY(FakeServices::available());
        // The web view module sits beside the program in the build tree.
        qputenv("TSS_CHAT_MODULE", QByteArray(TSS_BINARY_DIR "/app/libtss-chatview.so"));
        // The server outlives every window; init() resets its state and recorded requests before
        // each test.
        m_server = std::make_unique<TestSupportServer>();
        QVERIFY(m_server->start());
    }

    // The order matters: fakes and server are reset, the network is set and DNetState is seen
    // online, and the account is signed in, all before the window exists. The window's first
    // decision for Online Support therefore sees online and signed in, not NoNetwork or SignIn.
    void init()
    {
        QVERIFY(FakeServices::reset());
        QVERIFY(m_server->reset());
        QVERIFY(FakeServices::setNetworkState(70));
        // Waiting here, rather than after the window is built, keeps the window from starting in
        // an offline state.
        QTRY_VERIFY_WITH_TIMEOUT(DNetState::instance()->isOnline(), kWait);
        QVERIFY(FakeServices::setSignedIn(true));
        // Raw pointer owned by the test; cleanup() deletes it.
        m_window = new MainWindow(m_server->host(), m_server->portText());
        m_window->show();
        // clicks land on visualRect centres, which only mean something once the window is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
    }

    // Deleting the window must end the chat; the wait for the server's chat socket list to empty
    // keeps a socket from one test from showing up in the next.
    void cleanup()
    {
        delete m_window;
        m_window = nullptr;
        QTRY_COMPARE_WITH_TIMEOUT(m_server->chatSockets(QString(), 0).size(), 0, kWait);
    }

    // Row 2 is Online Support; choosing it makes the chat widget the current page.
    void onlineSupport_pageLoadStartsTheRobot()
    {
        CustomerChatWidget *chat = openChat();
        QVERIFY(chat);
        QCOMPARE(m_window->currentPage(), chat);
        QCOMPARE(m_window->currentRow(), 2);

        // The page's load (not the click) starts the robot session, whose
        // greeting goes to the page, and the socket opens.
        const QJsonObject robot = m_server->request(QStringLiteral("/im/v1/urobot_session"), 20000);
        QCOMPARE(robot.value(QStringLiteral("uname")).toString(), QStringLiteral("demo"));
        // The session's state code must settle at 1000; every later test waits for this same value
        // before it types or closes.
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 10000);
        // Exactly one socket under that key: the page load opened the socket once, not twice.
        QCOMPARE(m_server->chatSockets(QStringLiteral("tarvo-demo-6c1e3a52")).size(), 1);
        // scripts() counts by prefix, so exact counts catch a repeated greeting or a repeated
        // conversation push.
        QTRY_VERIFY_WITH_TIMEOUT(scripts(QStringLiteral("otherData(")) == 1, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(scripts(QStringLiteral("conversationData(")) == 2, kWait);
        QCOMPARE(chat->session()->userName(), QStringLiteral("demo"));
    }

    // The message goes from the input box, through the socket, to the server, and the page is then
    // told it was delivered.
    void typedMessage_sentAndShownDelivered()
    {
        CustomerChatWidget *chat = openChat();
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 20000);
        QVERIFY(!m_server->chatSockets(QString()).isEmpty());

        chat->input()->setFocus();
        // Three blanks between the words check that inner whitespace is not collapsed or trimmed.
        QTest::keyClicks(chat->input(), QStringLiteral("Wi-Fi   drops"));
        QTest::keyClick(chat->input(), Qt::Key_Return);
        // Enter empties the box at once, before anything has reached the server.
        QCOMPARE(chat->input()->toPlainText(), QString());
        // Waits up to 10 s for one client frame; the frame's "json" member is the object the
        // client sent.
        const QJsonArray in = m_server->requests(kChatPath, 1, 10000, QStringLiteral("ws_in"));
        QCOMPARE(in.size(), 1);
        const QJsonObject frame = in.at(0).toObject().value(QStringLiteral("json")).toObject();
        // Blanks inside the message travel as typed.
        QCOMPARE(frame.value(QStringLiteral("data")).toObject().value(QStringLiteral("content")).toString(),
                 QStringLiteral("Wi-Fi   drops"));
        QTRY_VERIFY_WITH_TIMEOUT(scripts(QStringLiteral("sendStatus(")) >= 1, kWait);
        // The first send status the page got for this message must already say success, not only a
        // later one.
        QVERIFY(m_calls.filter(QStringLiteral("sendStatus(")).constFirst().contains(QLatin1String("success")));
        // The session's outbox drains once the server has taken the message.
        QTRY_VERIFY_WITH_TIMEOUT(chat->session()->outbox().isEmpty(), kWait);
    }

    // The close frame must reach the server while the socket is still open, so the server sees it
    // before the close.
    void close_sendsTheCloseMessageBeforeTheSocketCloses()
    {
        CustomerChatWidget *chat = openChat();
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 20000);
        QVERIFY(!m_server->chatSockets(QString()).isEmpty());
        // Closing the window while the chat is live.
        m_window->close();
        const QJsonArray in = m_server->requests(kChatPath, 1, 5000, QStringLiteral("ws_in"));
        QCOMPARE(in.size(), 1);
        QCOMPARE(in.at(0).toObject().value(QStringLiteral("json")).toObject().value(QStringLiteral("type")).toString(),
                 QStringLiteral("close"));
        const QJsonArray closed = m_server->requests(kChatPath, 1, 5000, QStringLiteral("ws_close"));
        QCOMPARE(closed.size(), 1);
        // The server numbers its events with "seq"; a close with a larger number than the close
        // frame proves the frame came first.
        QVERIFY(closed.at(0).toObject().value(QStringLiteral("seq")).toInt()
                > in.at(0).toObject().value(QStringLiteral("seq")).toInt());
        // After the close frame and the socket close have both been seen, the state code is back
        // to 0.
        QCOMPARE(chat->session()->stateCode(), 0);
    }

    // A robot answer that arrives while the window is minimised and on another page raises one
    // desktop notification, and clicking it brings back the chat.
    void answerInTheBackground_notifiesAndClickRaisesOnChat()
    {
        CustomerChatWidget *chat = openChat();
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 20000);
        QVERIFY(!m_server->chatSockets(QString()).isEmpty());
        // Clears earlier recorded calls so the check below for exactly one Notify counts only this
        // answer.
        QVERIFY(FakeServices::clearCalls(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath));

        // Another page and a minimised window: the user is elsewhere.
        click(0);
        m_window->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isActiveWindow(), kWait);
        // The answer carries HTML markup, which the notification body must not keep.
        QVERIFY(m_server->push(QJsonObject{{QStringLiteral("kind"), QStringLiteral("robot")},
                                           {QStringLiteral("content"), QStringLiteral("Try <b>restarting</b> the router")}}));
        QList<QVariantList> notes;
        // The assignment inside the polled condition keeps the last list fetched, so the checks
        // after the wait read the very call that made the count reach 1.
        QTRY_VERIFY_WITH_TIMEOUT((notes = FakeServices::methodCalls(QDBusConnection::sessionBus(), kNotifications,
                                      kNotificationsPath, QStringLiteral("Notify")))
                                     .size()
                == 1,
            kWait);
        // Under the freedesktop Notifications interface, Notify's arguments are app name, replaces
        // id, icon, summary, body, actions, hints and timeout; index 4 is the body, here with the
        // tags stripped.
        QCOMPARE(notes.at(0).at(4).toString(), QStringLiteral("Try restarting the router"));
        // The hint names the desktop file that is installed, by its id.
        QVariant hints = notes.at(0).at(6);
        // The hints map may arrive still marshalled as a QDBusArgument or already as a
        // QVariantMap; both forms are turned into a map.
        const QVariantMap hintMap = hints.canConvert<QDBusArgument>() ? qdbus_cast<QVariantMap>(hints.value<QDBusArgument>())
                                                                        : hints.toMap();
        QCOMPARE(hintMap.value(QStringLiteral("desktop-entry")).toString(),
                 QStringLiteral("com.halvin.hde.ServiceAndSupport"));

        // Emits ActionInvoked(uint 1, "default") with signature "us", as the notification service
        // does when the notification itself is clicked.
        QVERIFY(FakeServices::emitSignal(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath,
                                         kNotifications, QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                                         {1u, QStringLiteral("default")}));
        // The click must restore the window, switch back to row 2, and show the same chat widget
        // as before, not a new one.
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isMinimized(), kWait);
        QTRY_COMPARE_WITH_TIMEOUT(m_window->currentRow(), 2, kWait);
        QCOMPARE(m_window->currentPage(), chat);
    }

    // With the window active and on the chat page, an answer reaches the page but raises no
    // desktop notification.
    void answerWhileLookingAtTheChat_noNotification()
    {
        CustomerChatWidget *chat = openChat();
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 20000);
        QVERIFY(!m_server->chatSockets(QString()).isEmpty());
        m_window->activateWindow();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->isActiveWindow(), kWait);
        QVERIFY(FakeServices::clearCalls(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath));
        // A baseline count, so that only a recvMessage call made for this push ends the wait.
        const int before = scripts(QStringLiteral("recvMessage("));
        QVERIFY(m_server->push(QJsonObject{{QStringLiteral("kind"), QStringLiteral("robot")}}));
        QTRY_VERIFY_WITH_TIMEOUT(scripts(QStringLiteral("recvMessage(")) > before, kWait);
        // Checked once the page has the message; by then any Notify for it would have been
        // recorded.
        QVERIFY(FakeServices::methodCalls(QDBusConnection::sessionBus(), kNotifications, kNotificationsPath,
                                          QStringLiteral("Notify"))
                    .isEmpty());
    }

    // The server closes the chat socket and refuses new ones for a while.
    // The header says the chat is reconnecting; a message typed meanwhile
    // leaves the input box, waits, and reaches the server once when it
    // takes the socket again. No second robot session.
    void journey_serverDropsTheSocket_reconnectsAndDelivers()
    {
        // A 503 fault on the chat route makes the socket's reconnect attempts fail until the fault
        // is lifted.
        CustomerChatWidget *chat = openChat();
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 20000);
        QVERIFY(!m_server->chatSockets(QString()).isEmpty());
        QVERIFY(m_server->setFaults(QJsonObject{
            {QStringLiteral("routes"), QJsonObject{{kChatPath, QJsonObject{{QStringLiteral("status"), 503}}}}}}));
        // Closes the sockets that are already open; because of the fault, no new one can replace
        // them.
        QVERIFY(m_server->dropSockets(QStringLiteral("close")));
        // The page must be told the connection is reconnecting before the message is typed.
        QTRY_VERIFY_WITH_TIMEOUT(!m_calls.filter(QStringLiteral("connectionState(")).filter(QStringLiteral("reconnecting")).isEmpty(),
                                 10000);
        typeAndSend(chat, QStringLiteral("are you still there?"));
        QCOMPARE(chat->input()->toPlainText(), QString());
        // The message is handed to the page as waiting, not as failed.
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_calls.filter(QStringLiteral("sendStatus(")).filter(QStringLiteral("waiting")).isEmpty(), kWait);
        // After 1.5 s the server must still have no client frame: nothing is sent while the socket
        // is refused.
        QTest::qWait(1500);
        QVERIFY(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_in")).isEmpty());

        // A null value for the route removes its fault, so the next reconnect attempt succeeds.
        QVERIFY(m_server->setFaults(QJsonObject{{QStringLiteral("routes"), QJsonObject{{kChatPath, QJsonValue()}}}}));
        // The held message arrives within 20 s as one frame.
        const QJsonArray in = m_server->requests(kChatPath, 1, 20000, QStringLiteral("ws_in"));
        QCOMPARE(in.size(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(!m_calls.filter(QStringLiteral("sendStatus(")).filter(QStringLiteral("success")).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(
            !m_calls.filter(QStringLiteral("connectionState(")).filter(QStringLiteral("online")).isEmpty(), kWait);
        // A short pause and a recount catch a resend that arrives just after the first delivery.
        QTest::qWait(300);
        QCOMPARE(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_in")).size(), 1);
        // Reconnecting reuses the robot session and does not push the conversation again: still
        // one session request and two conversationData calls.
        QCOMPARE(m_server->requests(QStringLiteral("/im/v1/urobot_session"), 0, 0).size(), 1);
        QCOMPARE(scripts(QStringLiteral("conversationData(")), 2);
    }

    // The network goes off (the desktop's network service says so); three
    // messages are typed, each sent with Enter. Each leaves the input box as
    // its own message and waits; when the network is back the server gets
    // three messages, in order, once each.
    void journey_networkOffThreeMessagesThenOn()
    {
        // Offline case: the state change comes from the fake desktop network service, not from the
        // server.
        CustomerChatWidget *chat = openChat();
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 20000);
        QVERIFY(!m_server->chatSockets(QString()).isEmpty());
        // The wait that follows shows that state 20 turns DNetState offline, while 70, as in
        // init(), turns it online.
        QVERIFY(FakeServices::setNetworkState(20));
        QTRY_VERIFY_WITH_TIMEOUT(!DNetState::instance()->isOnline(), kWait);
        const QStringList texts{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")};
        // Each text is sent with its own Enter, and the box must be empty after each one, so the
        // three texts stay separate messages.
        for (const QString &text : texts) {
            typeAndSend(chat, text);
            QCOMPARE(chat->input()->toPlainText(), QString());
        }
        // One waiting status for each of the three messages.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_calls.filter(QStringLiteral("sendStatus(")).filter(QStringLiteral("waiting")).size(), 3, kWait);
        QTest::qWait(500);
        // Nothing reached the server while the network was off.
        QVERIFY(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_in")).isEmpty());

        // Back to the state init() uses for online; the held messages must now go out.
        QVERIFY(FakeServices::setNetworkState(70));
        const QJsonArray in = m_server->requests(kChatPath, 3, 20000, QStringLiteral("ws_in"));
        QCOMPARE(in.size(), 3);
        QStringList got;
        for (const QJsonValue &v : in)
            got << v.toObject().value(QStringLiteral("json")).toObject().value(QStringLiteral("data")).toObject()
                       .value(QStringLiteral("content")).toString();
        // The server must receive them in the order they were typed.
        QCOMPARE(got, texts);
        QTRY_COMPARE_WITH_TIMEOUT(m_calls.filter(QStringLiteral("sendStatus(")).filter(QStringLiteral("success")).size(), 3,
                                  10000);
        // The pause and recount catch a duplicate sent after the three successes.
        QTest::qWait(300);
        QCOMPARE(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_in")).size(), 3);
    }

    // A busy agent queue, then an agent: the header names the agent from
    // its first frame on, and the agent's words are kept under its name.
    void journey_busyThenAssigned_headerOnTheAgent()
    {
        // The faults are set before the chat opens: the first turn-to-agent answer is busy, and
        // the server assigns an agent after 600 ms.
        QVERIFY(m_server->setFaults(QJsonObject{{QStringLiteral("turn_agent"), QStringLiteral("busy")},
                                                {QStringLiteral("busy_assign_after_ms"), 600}}));
        CustomerChatWidget *chat = openChat();
        QTRY_COMPARE_WITH_TIMEOUT(chat->session()->stateCode(), 1000, 20000);
        // Before the handover, the assistant name is the robot's.
        const QString robot = chat->session()->assistantName();
        QVERIFY(!robot.isEmpty());
        // The page's "Talk to a real agent".
        QVERIFY(QMetaObject::invokeMethod(chat->view()->webView(), "turnToAgent"));
        // The page must get a status containing 2001 and then one containing 1000; both come from
        // this single request.
        QTRY_VERIFY_WITH_TIMEOUT(!m_calls.filter(QStringLiteral("turnToAgentStatus(")).filter(QStringLiteral("2001")).isEmpty(),
                                 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!m_calls.filter(QStringLiteral("turnToAgentStatus(")).filter(QStringLiteral("1000")).isEmpty(),
                                 10000);
        const QString agent = chat->session()->assistantName();
        QVERIFY(agent != robot);
        // The last otherData call carries the agent's name, so the header has switched to the
        // agent.
        QVERIFY(m_calls.filter(QStringLiteral("otherData(")).constLast().contains(agent));
        // The agent's words reach the page labelled with the agent's name.
        QTRY_VERIFY_WITH_TIMEOUT(!m_calls.filter(QStringLiteral("recvMessage(")).filter(agent).isEmpty(), kWait);
    }

private:
    // Focus first, so the key events go to the input box; Return is what sends.
    void typeAndSend(CustomerChatWidget *chat, const QString &text)
    {
        chat->input()->setFocus();
        QTest::keyClicks(chat->input(), text);
        QTest::keyClick(chat->input(), Qt::Key_Return);
    }

    // Clicks the centre of the row's rectangle in the first ListView under the window; the window
    // must be exposed and the row visible for the click to hit it.
    void click(int row)
    {
        auto *list = m_window->findChild<ListView *>();
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    }

    // Opens Online Support and records every script call made into the page.
    CustomerChatWidget *openChat()
    {
        // Counts in each test start from zero, because one test object runs every test.
        m_calls.clear();
        click(2);
        // The first CustomerChatWidget under the window; if the click made none, the caller gets
        // nullptr.
        auto *chat = m_window->findChild<CustomerChatWidget *>();
        if (!chat)
            return nullptr;
        // Only script calls the view makes after this connect are recorded.
        connect(chat->view(), &ChatView::pageCall, this, [this](const QString &script) { m_calls << script; });
        return chat;
    }

    // Counts only calls that start with the prefix, unlike QStringList::filter, which matches
    // anywhere: for {"otherData(x)", "conversationData(a)", "conversationData(b)"},
    // "conversationData(" gives 2.
    int scripts(const QString &prefix) const
    {
        int n = 0;
        for (const QString &s : m_calls)
            n += s.startsWith(prefix) ? 1 : 0;
        return n;
    }

    // Started once in initTestCase and kept for the whole run.
    std::unique_ptr<TestSupportServer> m_server;
    // Set in init(), deleted and cleared in cleanup().
    MainWindow *m_window = nullptr;
    // Every script call the chat view made since the last openChat().
    QStringList m_calls;
};

// QTEST_MAIN creates the application object the widgets need.
QTEST_MAIN(MainWindowChatTest)
#include "mainwindowchat_test.moc"

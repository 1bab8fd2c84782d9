// SPDX-License-Identifier: GPL-3.0-or-later
// The chat socket of DSocketClient against the reference server: frame kinds,
// the stop-and-wait send queue with its acknowledgement timer, and what
// happens to messages handed over while the socket is down.
#include "server/dsocketclient.h"
#include "server/tests/dsocketclienttestbase.h"
#include "testing/support/testutils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Customer token for every chat socket these tests open. The server's socket list and the upgrade
// query are checked against it, and `chatMessage` writes it into each outgoing frame.
const QString kToken = QStringLiteral("ct-chat-test");
// Path under which the server logs chat socket traffic ("ws_in", "ws_open", "ws_close"). Every
// wire-level check in this file filters on it.
const QString kChatPath = QStringLiteral("/im/v1/chat");

// Builds one outgoing chat message as indented JSON. Tests vary `message_id`, because both the
// wire log and the acknowledgements are matched on it; only one test changes the content.
QByteArray chatMessage(const QString &id, const QString &text = QStringLiteral("hello"),
                       const QString &type = QStringLiteral("message"))
{
    return QJsonDocument(QJsonObject{{QStringLiteral("customer_token"), kToken},
                                     {QStringLiteral("im_sub_session_id"), QString()},
                                     {QStringLiteral("message_id"), id},
                                     {QStringLiteral("type"), type},
                                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("content"), text}}}})
        .toJson(QJsonDocument::Indented);
}

// Parses a literal into an object. Invalid text gives a null document, whose `object()` is empty,
// so a typo shows up as a missing setting rather than a crash.
QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// Each test function gets a fresh client from `renewClient()` in `init()` and drops it in
// `cleanup()`. The one server started in `initTestCase()` is shared by all of them.
class DSocketClientChatTest : public DSocketClientTestBase
{
    Q_OBJECT

private:
    // Ids of the chat frames the server has received so far, in order.
    QStringList receivedIds(int atLeast = 0, int timeoutMs = 3000)
    {
        // With a minimum count given, the server is asked to wait up to `timeoutMs` for that many
        // incoming frames. With 0, the timeout passed is 0, so whatever is already logged comes
        // back at once.
        QStringList ids;
        const QJsonArray frames = m_server->requests(kChatPath, atLeast, atLeast ? timeoutMs : 0,
                                                     QStringLiteral("ws_in"));
        // Only the message id is kept. A frame without one contributes an empty string, so it
        // still shifts the list and breaks the comparison.
        for (const QJsonValue &frame : frames) {
            ids << frame.toObject().value(QStringLiteral("json")).toObject().value(QStringLiteral("message_id"))
                       .toString();
        }
        return ids;
    }

    // Nothing more arrives at the server for a moment.
    QStringList settledIds(int expected)
    {
        // The first read only waits for the expected frames to arrive; its result is discarded.
        // After 300 ms a second read without waiting returns everything. For example, expecting
        // `{"m1"}`, a wrongly early `m2` makes the final list two long and the test fails.
        QStringList ids = receivedIds(expected);
        QTest::qWait(300);
        return receivedIds();
    }

    bool connectClient()
    {
        // The spy exists before `createSocket()` so that an emission made during the call is still
        // counted.
        QSignalSpy created(m_client.get(), &DSocketClient::socketCreated);
        m_client->createSocket(kToken);
        return created.wait(5000);
    }

    bool pushFrame(const QJsonObject &frame)
    {
        // The frame is wrapped under "frame" for the server to send as JSON. Raw text goes through
        // `push` with a "text" member instead, as in `incomingFrames`.
        return m_server->push(QJsonObject{{QStringLiteral("frame"), frame}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        QVERIFY(startServer());
    }

    void init() { QVERIFY(renewClient()); }

    // Destroying the client here, rather than at the next `init()`, closes its socket before the
    // next test changes the server's faults.
    void cleanup() { m_client.reset(); }

    void createSocket_opensWithCustomerToken()
    {
        QSignalSpy created(m_client.get(), &DSocketClient::socketCreated);
        QSignalSpy status(m_client.get(), &DSocketClient::connectStatus);
        m_client->createSocket(kToken);
        QVERIFY(created.wait(5000));
        // Opening reports exactly one `connectStatus`, with state 1;
        // `socketDrop_reportedAsStateZero_noReconnection` checks the 0 that a lost socket reports.
        QCOMPARE(status.count(), 1);
        QCOMPARE(status.at(0).at(0).value<uchar>(), uchar(1));

        const QJsonArray sockets = m_server->chatSockets(kToken);
        QCOMPARE(sockets.size(), 1);
        const QJsonObject upgrade = m_server->request(kChatPath);
        // The token reaches the server only as the `customer_token` query of the upgrade request.
        QCOMPARE(upgrade.value(QStringLiteral("query")).toString(), QStringLiteral("customer_token=") + kToken);

        // Opening again with another token replaces the connection.
        m_client->createSocket(QStringLiteral("ct-other"));
        // The same spy is reused; `wait()` returns on the next emission, which belongs to the
        // second socket.
        QVERIFY(created.wait(5000));
        QCOMPARE(m_server->chatSockets(QStringLiteral("ct-other")).size(), 1);
        // The old connection closes asynchronously, so the count is polled until it reaches zero.
        QTRY_COMPARE(m_server->chatSockets(kToken, 0).size(), 0);
    }

    void closeSocket_closesNormally()
    {
        QVERIFY(connectClient());
        m_client->closeSocket();
        const QJsonArray closed = m_server->requests(kChatPath, 1, 5000, QStringLiteral("ws_close"));
        QCOMPARE(closed.size(), 1);
        // 1000 is the WebSocket normal-closure code.
        QCOMPARE(closed.at(0).toObject().value(QStringLiteral("close_code")).toInt(), 1000);
    }

    void threeQuickMessages_oneOnTheWireAtATime()
    {
        // `ack_drop` stops the server acknowledging on its own and `robot_reply` off stops robot
        // answers. From here on, only `pushFrame` releases a message.
        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        QVERIFY(connectClient());
        QSignalSpy acked(m_client.get(), &DSocketClient::receiveMessageRet);

        m_client->sendMessage(chatMessage(QStringLiteral("m1")));
        m_client->sendMessage(chatMessage(QStringLiteral("m2")));
        m_client->sendMessage(chatMessage(QStringLiteral("m3")));
        // All three were handed over at once, yet only `m1` is on the wire while it waits for its
        // acknowledgement.
        QCOMPARE(settledIds(1), QStringList{QStringLiteral("m1")});

        // Acknowledging `m1` lets exactly one more message go: `m2`. `m3` stays queued.
        QVERIFY(pushFrame(json(R"({"message_id": "m1", "code": 1000, "status": "success"})")));
        QCOMPARE(settledIds(2), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
        QVERIFY(pushFrame(json(R"({"message_id": "m2", "code": 1000, "status": "success"})")));
        QCOMPARE(settledIds(3), (QStringList{QStringLiteral("m1"), QStringLiteral("m2"), QStringLiteral("m3")}));

        // Two acknowledgements were pushed, so two `receiveMessageRet` signals arrive, each
        // carrying the acknowledgement frame. `m3` is written but never acknowledged.
        QCOMPARE(acked.count(), 2);
        QCOMPARE(QJsonDocument::fromJson(acked.at(0).at(0).toByteArray()).object().value(QStringLiteral("message_id")),
                 QJsonValue(QStringLiteral("m1")));
    }

    void acknowledgementsFromTheServer_drainTheQueueInOrder()
    {
        QVERIFY(m_server->setFaults(json(R"({"robot_reply": false})")));
        QVERIFY(connectClient());
        QSignalSpy acked(m_client.get(), &DSocketClient::receiveMessageRet);
        QStringList sent;
        // Twenty messages are queued at once. The server acknowledges each one itself, so the
        // queue drains one round trip at a time.
        for (int i = 0; i < 20; ++i) {
            sent << QStringLiteral("q%1").arg(i);
            m_client->sendMessage(chatMessage(sent.last()));
        }
        // Twenty sequential round trips can take a while, hence the 10 s allowance.
        QTRY_COMPARE_WITH_TIMEOUT(acked.count(), 20, 10000);
        QCOMPARE(receivedIds(20), sent);
        QStringList ackedIds;
        for (const QList<QVariant> &args : qAsConst(acked))
            ackedIds << QJsonDocument::fromJson(args.at(0).toByteArray()).object().value(QStringLiteral("message_id")).toString();
        // Wire order and acknowledgement order both equal the order of hand-over.
        QCOMPARE(ackedIds, sent);
    }

    void acknowledgementWithAnotherId_completesTheMessageInFlight()
    {
        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        QVERIFY(connectClient());
        QSignalSpy acked(m_client.get(), &DSocketClient::receiveMessageRet);
        m_client->sendMessage(chatMessage(QStringLiteral("m1")));
        m_client->sendMessage(chatMessage(QStringLiteral("m2")));
        QCOMPARE(settledIds(1), QStringList{QStringLiteral("m1")});

        // The acknowledgement names `m2`, not `m1`, yet it completes the message in flight: `m2`
        // is written afterwards, so it was not treated as already answered.
        QVERIFY(pushFrame(json(R"({"message_id": "m2", "code": 1000})")));
        QCOMPARE(settledIds(2), (QStringList{QStringLiteral("m1"), QStringLiteral("m2")}));
        QCOMPARE(acked.count(), 1);
        // The signal carries the frame as the client re-serialised it on one line, with keys in
        // `QJsonObject`'s sorted order, not the bytes the server pushed.
        QCOMPARE(acked.at(0).at(0).toByteArray(), QByteArray(R"({ "code": 1000, "message_id": "m2" })"));
    }

    void incomingFrames_data()
    {
        QTest::addColumn<QString>("text");
        // Whether `receiveMessage` must fire for this frame; the third column is a warning the
        // client must log.
        QTest::addColumn<bool>("incoming");   // receiveMessage
        QTest::addColumn<QString>("warning");

        // Only a frame with both `customer_token` and `message_id` counts as a chat message for
        // the page.
        QTest::newRow("customer_token and message_id: a chat message")
            << R"({"customer_token": "ct-chat-test", "message_id": "m1", "assign_type": "agent"})" << true << "";
        // Id "1" is taken for a keep-alive: no signal and no warning.
        QTest::newRow("keep-alive id 1") << R"({"message_id": "1"})" << false << "";
        QTest::newRow("neither member") << R"({"code": 1000})" << false << "server back error";
        // Text that does not parse as JSON is logged as a JSON error and dropped.
        QTest::newRow("not JSON") << "hello there" << false << "json error!";
        // An array has neither member at top level, so it gets the same warning as an object
        // without them.
        QTest::newRow("JSON array") << R"([{"message_id": "m1"}])" << false << "server back error";
    }

    // None of these frames acknowledges anything: the message in flight stays
    // in flight and the one behind it is not written.
    void incomingFrames()
    {
        QFETCH(QString, text);
        QFETCH(bool, incoming);
        QFETCH(QString, warning);

        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        QVERIFY(connectClient());
        QSignalSpy received(m_client.get(), &DSocketClient::receiveMessage);
        QSignalSpy acked(m_client.get(), &DSocketClient::receiveMessageRet);
        m_client->sendMessage(chatMessage(QStringLiteral("m1")));
        m_client->sendMessage(chatMessage(QStringLiteral("m2")));
        QCOMPARE(settledIds(1), QStringList{QStringLiteral("m1")});

        if (!warning.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
        // The text is pushed raw, so non-JSON bytes reach the client unchanged.
        QVERIFY(m_server->push(QJsonObject{{QStringLiteral("text"), text}}));
        // The frame may already have arrived while the push call waited.
        if (incoming)
            QTRY_COMPARE(received.count(), 1);
        // Still only `m1` on the wire after the push, so none of these frames released `m2`.
        QCOMPARE(settledIds(1), QStringList{QStringLiteral("m1")});
        QCOMPARE(received.count(), incoming ? 1 : 0);
        QCOMPARE(acked.count(), 0);
    }

    void incomingMessage_isNormalisedWithTextIntact()
    {
        QVERIFY(connectClient());
        QSignalSpy received(m_client.get(), &DSocketClient::receiveMessage);
        // The content mixes non-ASCII characters, two blanks, a tab and a newline: everything that
        // whitespace normalisation could damage.
        const QString content = QStringLiteral("\u60a8\u597d\uff01  Two blanks\tand a tab,\nthen a new line");
        const QJsonObject frame{{QStringLiteral("customer_token"), kToken},
                                {QStringLiteral("assign_type"), QStringLiteral("agent")},
                                {QStringLiteral("messages"),
                                 QJsonArray{QJsonObject{{QStringLiteral("type"), QStringLiteral("message")},
                                                        {QStringLiteral("data"),
                                                         QJsonObject{{QStringLiteral("content"), content}}}}}}};
        QVERIFY(pushFrame(frame));
        QTRY_COMPARE(received.count(), 1);
        const QByteArray data = received.at(0).at(0).toByteArray();
        // Inside a JSON string a newline is escaped as `\n`, so a raw newline byte can only come
        // from pretty-printing.
        QVERIFY(!data.contains('\n'));
        // Two blanks before a quote would be indentation before a key. The content's own two
        // blanks are followed by a letter, so they do not trip this check.
        QVERIFY(!data.contains("  \""));
        // Equality after re-parsing shows the compacting changed layout only, not the content.
        QCOMPARE(QJsonDocument::fromJson(data).object(), frame);
    }

    void robotAnswer_arrivesAfterTheAcknowledgement()
    {
        // No faults are set in this test, so the server both acknowledges and answers as the
        // robot.
        QVERIFY(connectClient());
        QSignalSpy received(m_client.get(), &DSocketClient::receiveMessage);
        QSignalSpy acked(m_client.get(), &DSocketClient::receiveMessageRet);
        m_client->sendMessage(chatMessage(QStringLiteral("r1"), QStringLiteral("How do I install a printer?")));
        QVERIFY(received.wait(5000));
        // By the time the robot's answer is received, the acknowledgement has already been
        // signalled.
        QCOMPARE(acked.count(), 1);
        const QJsonObject answer = QJsonDocument::fromJson(received.at(0).at(0).toByteArray()).object();
        // "urobot" marks the answer as the robot's, not an agent's.
        QCOMPARE(answer.value(QStringLiteral("assign_type")).toString(), QStringLiteral("urobot"));
        QCOMPARE(answer.value(QStringLiteral("customer_token")).toString(), kToken);
    }

    void sameIdAsInFlight_isWrittenAgainAtOnce()
    {
        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        QVERIFY(connectClient());
        m_client->sendMessage(chatMessage(QStringLiteral("m1"), QStringLiteral("first")));
        QCOMPARE(settledIds(1), QStringList{QStringLiteral("m1")});
        // Same id as the unanswered message in flight: it is written straight away instead of
        // waiting behind it.
        m_client->sendMessage(chatMessage(QStringLiteral("m1"), QStringLiteral("edited")));
        QCOMPARE(settledIds(2), (QStringList{QStringLiteral("m1"), QStringLiteral("m1")}));
        // The zero timeout only reads frames already logged; `settledIds` has waited for both.
        const QJsonArray frames = m_server->requests(kChatPath, 2, 0, QStringLiteral("ws_in"));
        QCOMPARE(frames.last().toObject().value(QStringLiteral("json")).toObject().value(QStringLiteral("data"))
                     .toObject().value(QStringLiteral("content")).toString(),
                 QStringLiteral("edited"));
    }

    // The id of a message handed in twice stays in the queue after its one
    // acknowledgement; it must not hold back what is queued behind it.
    void answeredIdLeftInQueue_doesNotHoldBackLaterMessages()
    {
        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        QVERIFY(connectClient());
        m_client->sendMessage(chatMessage(QStringLiteral("a")));
        // Both copies of "a" are written, the second at once because its id matches the one in
        // flight. The single acknowledgement then leaves one "a" entry in the queue.
        m_client->sendMessage(chatMessage(QStringLiteral("a")));
        QVERIFY(pushFrame(json(R"({"message_id": "a"})")));
        QCOMPARE(settledIds(2), (QStringList{QStringLiteral("a"), QStringLiteral("a")}));

        m_client->sendMessage(chatMessage(QStringLiteral("b")));
        m_client->sendMessage(chatMessage(QStringLiteral("c")));
        // Only "b" follows the two "a" frames. "c" waits for "b"'s acknowledgement, so the
        // leftover "a" entry did not count as in flight.
        QCOMPARE(settledIds(3).last(), QStringLiteral("b"));
        QVERIFY(pushFrame(json(R"({"message_id": "b"})")));
        QCOMPARE(settledIds(4),
                 (QStringList{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    }

    void unacknowledged_failsAfterEightSecondsWithItsId()
    {
        // Only `late-1` goes unacknowledged; the server answers `late-2` normally once it is
        // written.
        QVERIFY(m_server->setFaults(json(R"({"ack_drop_ids": ["late-1"], "robot_reply": false})")));
        QVERIFY(connectClient());
        QSignalSpy failed(m_client.get(), &DSocketClient::receiveMessageFailedRet);
        QSignalSpy acked(m_client.get(), &DSocketClient::receiveMessageRet);
        QElapsedTimer clock;
        clock.start();
        m_client->sendMessage(chatMessage(QStringLiteral("late-1")));
        m_client->sendMessage(chatMessage(QStringLiteral("late-2")));

        QTest::ignoreMessage(QtWarningMsg, "sendMessageTimer is timeout!");
        QVERIFY(failed.wait(10000));
        // The acknowledgement timer runs about eight seconds. 7900 ms leaves 100 ms for timer
        // granularity.
        QVERIFY2(clock.elapsed() >= 7900, qPrintable(QString::number(clock.elapsed())));
        // The failure carries the id of the message that was given up.
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("late-1"));
        // The next message goes once the first has been given up.
        QVERIFY(acked.wait(3000));
        QCOMPARE(receivedIds(2), (QStringList{QStringLiteral("late-1"), QStringLiteral("late-2")}));
        // `late-2` was answered, so there is no second failure.
        QCOMPARE(failed.count(), 1);
    }

    void notConnected_messageIsReportedFailedWithItsId_data()
    {
        QTest::addColumn<QString>("state");
        QTest::newRow("socket never opened") << "none";
        QTest::newRow("socket dropped by the server") << "dropped";
        QTest::newRow("socket closed by the client") << "closed";
    }

    void notConnected_messageIsReportedFailedWithItsId()
    {
        QFETCH(QString, state);
        if (state != QLatin1String("none")) {
            QVERIFY(connectClient());
            if (state == QLatin1String("dropped")) {
                // The server aborts the connection instead of closing it normally.
                QVERIFY(m_server->dropSockets(QStringLiteral("abort")));
            } else {
                m_client->closeSocket();
            }
            // The server must have logged the close before the client is tested.
            QVERIFY(!m_server->requests(kChatPath, 1, 5000, QStringLiteral("ws_close")).isEmpty());
            // This gives the client time to process the closure before the send.
            QTest::qWait(200);
        }
        QSignalSpy failed(m_client.get(), &DSocketClient::receiveMessageFailedRet);
        QTest::ignoreMessage(QtWarningMsg, "m_webSocket return false");
        m_client->sendMessage(chatMessage(QStringLiteral("offline-1")));
        // The count is read right after the call, without waiting, so the failure is reported
        // synchronously.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("offline-1"));

        // Once reconnected, messages flow again.
        QSignalSpy acked(m_client.get(), &DSocketClient::receiveMessageRet);
        // Opening a new socket must clear the down state; no other reset step is needed.
        QVERIFY(connectClient());
        m_client->sendMessage(chatMessage(QStringLiteral("online-1")));
        QVERIFY(acked.wait(5000));
    }

    void notJson_isDropped()
    {
        QVERIFY(connectClient());
        QSignalSpy failed(m_client.get(), &DSocketClient::receiveMessageFailedRet);
        QTest::ignoreMessage(QtWarningMsg, "json error!");
        // Text that does not parse has no id, so it is neither written nor reported as failed.
        m_client->sendMessage("not json at all");
        // A minimum of 0 means no initial wait; only the 300 ms settle passes before reading.
        QCOMPARE(settledIds(0), QStringList());
        QCOMPARE(failed.count(), 0);
    }

    // The loss is reported once, as state 0, for the chat page to decide on
    // reconnecting; the client itself opens nothing.
    void socketDrop_reportedAsStateZero_noReconnection()
    {
        QVERIFY(connectClient());
        QSignalSpy created(m_client.get(), &DSocketClient::socketCreated);
        QSignalSpy status(m_client.get(), &DSocketClient::connectStatus);
        // Set after the connection is up, so the opening is unaffected and the drop follows the
        // message sent next.
        QVERIFY(m_server->setFaults(json(R"({"drop_socket_after": 1})")));
        m_client->sendMessage(chatMessage(QStringLiteral("d1")));
        QVERIFY(!m_server->requests(kChatPath, 1, 5000, QStringLiteral("ws_close")).isEmpty());
        QTest::qWait(500);
        // Still only the one connection of connectClient().
        QCOMPARE(m_server->requests(kChatPath, 0, 0, QStringLiteral("ws_open")).size(), 1);
        QCOMPARE(created.count(), 0);
        QCOMPARE(status.count(), 1);
        // The drop is the only status change since the spy was made, and it reports state 0.
        QCOMPARE(status.at(0).at(0).value<uchar>(), uchar(0));
    }
};

QTEST_MAIN(DSocketClientChatTest)
#include "dsocketclient_chat_test.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The chat socket on its own, without the HTTP client: how frames are told
// apart, what a repeated acknowledgement does, and what the socket reports
// when a connection ends or never comes up (the reference server's socket).
#include "server/chatsocket.h"
#include "server/tests/testsupportserver.h"
#include "testing/support/testutils.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

const QString kToken = QStringLiteral("ct-socket-test");
const QString kChatPath = QStringLiteral("/im/v1/chat");

QByteArray message(const QString &id)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("customer_token"), kToken},
                                     {QStringLiteral("message_id"), id},
                                     {QStringLiteral("type"), QStringLiteral("message")},
                                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("content"), id}}}})
        .toJson(QJsonDocument::Compact);
}

QString ack(const QString &id)
{
    return QStringLiteral("{\"message_id\": \"%1\", \"code\": 1000}").arg(id);
}

QJsonObject json(const char *text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

class ChatSocketTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestSupportServer> m_server;
    std::unique_ptr<ChatSocket> m_socket;

    QUrl url() const
    {
        return QUrl(QStringLiteral("ws://127.0.0.1:%1/im/v1/chat?customer_token=%2").arg(m_server->port()).arg(kToken));
    }
    bool connectSocket()
    {
        QSignalSpy up(m_socket.get(), &ChatSocket::connected);
        m_socket->open(url());
        return up.wait(5000);
    }
    QStringList receivedIds(int atLeast)
    {
        QStringList ids;
        for (const QJsonValue &v : m_server->requests(kChatPath, atLeast, 3000, QStringLiteral("ws_in")))
            ids << v.toObject().value(QStringLiteral("json")).toObject().value(QStringLiteral("message_id")).toString();
        return ids;
    }

private Q_SLOTS:
    void initTestCase()
    {
        TSS_REQUIRE_SANDBOX();
        m_server = std::make_unique<TestSupportServer>();
        QVERIFY(m_server->start());
    }

    void init()
    {
        QVERIFY(m_server->reset());
        m_socket = std::make_unique<ChatSocket>();
    }

    void cleanup()
    {
        m_socket.reset();
        QTRY_COMPARE(m_server->chatSockets(QString(), 0).size(), 0);
    }

    // Frames handed in directly: no network needed.
    void frames_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<int>("messages");
        QTest::addColumn<int>("acks");
        QTest::newRow("chat message") << R"({"customer_token": "t", "messages": []})" << 1 << 0;
        QTest::newRow("both members: a message") << R"({"customer_token": "t", "message_id": "m"})" << 1 << 0;
        QTest::newRow("acknowledgement") << R"({"message_id": "m"})" << 0 << 1;
        QTest::newRow("keep-alive") << R"({"message_id": "1"})" << 0 << 0;
        QTest::newRow("neither") << R"({"code": 1000})" << 0 << 0;
        QTest::newRow("not JSON") << "{oops" << 0 << 0;
        QTest::newRow("empty") << "" << 0 << 0;
    }
    void frames()
    {
        QFETCH(QString, frame);
        QFETCH(int, messages);
        QFETCH(int, acks);
        QSignalSpy message(m_socket.get(), &ChatSocket::messageFrame);
        QSignalSpy ackSpy(m_socket.get(), &ChatSocket::ackFrame);
        if (frame.startsWith(QLatin1String("{oops")))
            QTest::ignoreMessage(QtWarningMsg, "json error!");
        if (frame.contains(QLatin1String("code")))
            QTest::ignoreMessage(QtWarningMsg, "server back error");
        m_socket->takeFrame(frame);
        QCOMPARE(message.count(), messages);
        QCOMPARE(ackSpy.count(), acks);
    }

    // A message sent twice (its first acknowledgement was late) is
    // acknowledged twice; the second acknowledgement must not complete the
    // message sent after it, which has had none.
    void repeatedAcknowledgement_doesNotCompleteTheNextMessage()
    {
        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        QVERIFY(connectSocket());
        m_socket->send(message(QStringLiteral("a")));
        QCOMPARE(receivedIds(1), QStringList{"a"});
        m_socket->takeFrame(ack(QStringLiteral("a")));
        m_socket->send(message(QStringLiteral("b")));
        QCOMPARE(receivedIds(2), (QStringList{"a", "b"}));
        QCOMPARE(m_socket->inFlightId(), QStringLiteral("b"));
        m_socket->takeFrame(ack(QStringLiteral("a")));
        QCOMPARE(m_socket->inFlightId(), QStringLiteral("b"));
        // An acknowledgement naming another id still completes the message
        // in flight: the server answers in order.
        m_socket->takeFrame(ack(QStringLiteral("someone-else")));
        QCOMPARE(m_socket->inFlightId(), QString());
    }

    // A lost connection is reported once; what waited goes without a
    // failure report (the conversation sends it again), and a message
    // handed in while down fails at once.
    void lostConnection_queueDroppedQuietly()
    {
        QVERIFY(m_server->setFaults(json(R"({"ack_drop": true, "robot_reply": false})")));
        QVERIFY(connectSocket());
        QSignalSpy down(m_socket.get(), &ChatSocket::disconnected);
        QSignalSpy failed(m_socket.get(), &ChatSocket::messageFailed);
        m_socket->send(message(QStringLiteral("x1")));
        m_socket->send(message(QStringLiteral("x2")));
        QCOMPARE(m_socket->queuedIds(), (QStringList{"x1", "x2"}));
        QVERIFY(m_server->dropSockets(QStringLiteral("abort")));
        // (The control call's own event loop may already have seen it go.)
        QTRY_COMPARE_WITH_TIMEOUT(down.count(), 1, 5000);
        QVERIFY(m_socket->queuedIds().isEmpty());
        QCOMPARE(failed.count(), 0);
        QTest::ignoreMessage(QtWarningMsg, "m_webSocket return false");
        m_socket->send(message(QStringLiteral("x3")));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), QStringLiteral("x3"));
    }

    // A server that refuses the socket: the attempt is reported as failed,
    // so the conversation can try again later.
    void refusedAttempt_reportedAsFailed()
    {
        QVERIFY(m_server->setFaults(json(R"({"routes": {"/im/v1/chat": {"status": 503}}})")));
        QSignalSpy failed(m_socket.get(), &ChatSocket::connectFailed);
        QSignalSpy up(m_socket.get(), &ChatSocket::connected);
        m_socket->open(url());
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 5000);
        QCOMPARE(up.count(), 0);
        QVERIFY(!m_socket->isConnected());
        QVERIFY(m_server->setFaults(json(R"({"routes": {"/im/v1/chat": null}})")));
        QVERIFY(connectSocket());
    }
};

QTEST_GUILESS_MAIN(ChatSocketTest)
#include "chatsocket_test.moc"

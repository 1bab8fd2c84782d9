// SPDX-License-Identifier: GPL-3.0-or-later
// What the server of the chat answers and what its frames mean; the bodies it is sent.
#include "chat/chatprotocol.h"

#include <QJsonDocument>
#include <QTest>

// Registers Kind with the meta-type system so it can be a QTest column type and a QList element in
// test data.
Q_DECLARE_METATYPE(ChatProtocol::FrameEvent::Kind)

namespace {
// JSON written with single quotes, for legibility.
QByteArray j(const char *text)
{
    // Turns every single quote into a double quote, so test JSON written with j cannot carry a
    // literal apostrophe inside a string.
    return QByteArray(text).replace('\'', '"');
}
} // namespace

class ChatProtocolTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // fromJson accepts integral numbers and digit-only strings; a fraction, a value beyond 64
    // bits, other text, null or an object all give 0.
    void sessionId_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<qint64>("value");
        QTest::newRow("number") << QByteArray("[7000001]") << qint64(7000001);
        // 9007199254740991 is 2^53 − 1, the largest integer a JSON double holds exactly, so it
        // must survive without rounding.
        QTest::newRow("beyond 32 bits") << QByteArray("[9007199254740991]") << qint64(9007199254740991LL);
        QTest::newRow("digits as text") << QByteArray("[\"9100002\"]") << qint64(9100002);
        QTest::newRow("zero") << QByteArray("[0]") << qint64(0);
        QTest::newRow("fraction") << QByteArray("[1.5]") << qint64(0);
        QTest::newRow("huge") << QByteArray("[1e300]") << qint64(0);
        QTest::newRow("text") << QByteArray("[\"abc\"]") << qint64(0);
        QTest::newRow("null") << QByteArray("[null]") << qint64(0);
        QTest::newRow("object") << QByteArray("[{}]") << qint64(0);
    }
    void sessionId()
    {
        QFETCH(QByteArray, json);
        QFETCH(qint64, value);
        // The value is wrapped in a one-element array because a bare scalar is not a valid
        // QJsonDocument.
        const SessionId id = SessionId::fromJson(QJsonDocument::fromJson(json).array().at(0));
        QCOMPARE(id.value(), value);
        // isSet() is true exactly when the value is nonzero, so a zero id reads as unset.
        QCOMPARE(id.isSet(), value != 0);
    }

    void frame_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<ChatProtocol::FrameEvent::Kind>>("kinds");
        using K = ChatProtocol::FrameEvent::Kind;
        // With assign_type urobot, messages is a single object, not an array, and yields exactly
        // one RobotAnswer event.
        QTest::newRow("robot") << j("{'customer_token': 't', 'assign_type': 'urobot', 'messages': {'ansContent': 'a'}}")
                               << true << QList<K>{K::RobotAnswer};
        // Events keep the order of the array; a type outside the known set, such as typing,
        // becomes Other rather than being dropped.
        QTest::newRow("agent, every kind")
            << j("{'customer_token': 't', 'messages': [{'type': 'start_session'}, {'type': 'message'}, {'type': 'image'}, {'type': 'file'}, {'type': 'close'}, {'type': 'typing'}]}")
            << true << QList<K>{K::SessionStarted, K::Message, K::Image, K::File, K::Closed, K::Other};
        // Non-object elements are skipped silently and the frame stays ok.
        QTest::newRow("elements that are no objects are skipped")
            << j("{'customer_token': 't', 'messages': [1, 'x', null, {'type': 'message'}]}") << true
            << QList<K>{K::Message};
        // A messages field that is not an array gives an ok frame with no events.
        QTest::newRow("messages not an array") << j("{'customer_token': 't', 'messages': {}}") << true
                                               << QList<K>{};
        // Text that is not JSON, or a top level that is an array, makes the frame not ok.
        QTest::newRow("not JSON") << QByteArray("{oops") << false << QList<K>{};
        QTest::newRow("an array") << QByteArray("[]") << false << QList<K>{};
    }
    void frame()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, ok);
        QFETCH(QList<ChatProtocol::FrameEvent::Kind>, kinds);
        const ChatProtocol::Frame frame = ChatProtocol::parseFrame(data);
        QCOMPARE(frame.ok, ok);
        QList<ChatProtocol::FrameEvent::Kind> got;
        for (const auto &event : frame.events)
            got << event.kind;
        QCOMPARE(got, kinds);
    }

    void agentElement_fieldsRead()
    {
        // Sender, ids and session come from the element itself, while content, file name and file
        // size come from its nested data object.
        const ChatProtocol::Frame frame = ChatProtocol::parseFrame(
            j("{'customer_token': 't', 'assign_type': 'agent', 'messages': [{'type': 'file', 'message_id': 'm1', 'im_sub_session_id': 9100001, 'agent_name': 'Mia', 'agent_avatar': 'http://a/m.png', 'data': {'content': 'http://s/f.txt', 'filename': 'f.txt', 'filesize': '2Kb'}}]}"));
        QCOMPARE(frame.events.size(), 1);
        const ChatProtocol::FrameEvent &e = frame.events.at(0);
        QCOMPARE(e.messageId, QStringLiteral("m1"));
        QCOMPARE(e.session.value(), qint64(9100001));
        QCOMPARE(e.senderName, QStringLiteral("Mia"));
        QCOMPARE(e.senderAvatar, QStringLiteral("http://a/m.png"));
        QCOMPARE(e.content, QStringLiteral("http://s/f.txt"));
        QCOMPARE(e.fileName, QStringLiteral("f.txt"));
        QCOMPARE(e.fileSize, QStringLiteral("2Kb"));
    }

    void bodies()
    {
        // Arguments are token, session, message id, type and data map; the runs of spaces in
        // content must reach the body unchanged.
        const QJsonObject message = QJsonDocument::fromJson(ChatProtocol::messageBody(
            QStringLiteral("tok"), SessionId(9100001), QStringLiteral("id-1"), QStringLiteral("message"),
            {{QStringLiteral("content"), QStringLiteral("a   b")}})).object();
        QCOMPARE(message.value(QStringLiteral("im_sub_session_id")).toDouble(), 9100001.0);
        QCOMPARE(message.value(QStringLiteral("data")).toObject().value(QStringLiteral("content")).toString(),
                 QStringLiteral("a   b"));
        // Exactly five top-level keys: any extra field added to the body fails this check.
        QCOMPARE(message.keys().size(), 5);

        const QJsonObject rating =
            QJsonDocument::fromJson(ChatProtocol::appraiseBody(QStringLiteral("tok"), 501, QStringLiteral("x"))).object();
        // With these arguments option_id comes out 0, while 501 lands in message_log_id.
        QCOMPARE(rating.value(QStringLiteral("option_id")).toInt(), 0);
        QCOMPARE(rating.value(QStringLiteral("message_log_id")).toInt(), 501);
    }

    void answers()
    {
        // Code 1000 with an assign_info object gives ok, the agent name and the session; text that
        // is not JSON gives not ok.
        const ChatProtocol::AgentAssignment a = ChatProtocol::parseAgentAssignment(
            j("{'code': 1000, 'assign_info': {'agent_name': 'Mia', 'im_sub_session_id': 9100001}}"));
        QVERIFY(a.ok);
        QCOMPARE(a.agentName, QStringLiteral("Mia"));
        QCOMPARE(a.session.value(), qint64(9100001));
        QVERIFY(!ChatProtocol::parseAgentAssignment("nope").ok);

        const ChatProtocol::RobotSession r = ChatProtocol::parseRobotSession("{oops");
        QVERIFY(!r.ok);
        // A failed robot-session parse keeps a nonzero parseError next to ok being false.
        QVERIFY(r.parseError != 0);
        QCOMPARE(ChatProtocol::parseAcknowledgement(j("{'message_id': 'm'}")).messageId, QStringLiteral("m"));
        const ChatProtocol::UploadResult u = ChatProtocol::parseUploadResult(
            j("{'fileurl': 'k/', 'filename': 'a.png', 'filesize': 1536, 'message_id': 'm'}"));
        // filesize stays a double as sent, not text, and fileurl is taken as given.
        QCOMPARE(u.fileSize, 1536.0);
        QCOMPARE(u.fileUrl, QStringLiteral("k/"));
    }
};

QTEST_GUILESS_MAIN(ChatProtocolTest)
#include "chatprotocol_test.moc"

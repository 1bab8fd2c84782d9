// SPDX-License-Identifier: GPL-3.0-or-later
// What a reply means, from its path and body alone; the same replies over
// the wire are in dsocketclient_http_test.
#include "server/replyroute.h"

#include "server/jsontext.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using ReplyRoute::Outcome;
using ReplyRoute::Target;

// QFETCH and addColumn need these enum types registered as metatypes.
Q_DECLARE_METATYPE(Outcome::Kind)
Q_DECLARE_METATYPE(Target)

namespace {

// Which turn_agent answer a row expects: none, accepted with the success code, or refused.
enum class Handover { None, Accepted, Refused };

QByteArray pngBytes()
{
    // A real 2x2 PNG gives the router image bytes it can load, so the row checks that pictures win
    // over the path name.
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QJsonObject objectOf(const QByteArray &json)
{
    // Invalid JSON or a non-object gives an empty object; the expectations only use it on rows
    // whose body is a valid object.
    return QJsonDocument::fromJson(json).object();
}

} // namespace

Q_DECLARE_METATYPE(Handover)

class ReplyRouteTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void route_data();
    void route();
    void ticketId_keepsEveryDigit();
};

void ReplyRouteTest::route_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Outcome::Kind>("kind");
    QTest::addColumn<bool>("unlock");
    QTest::addColumn<int>("code");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Handover>("handover");
    QTest::addColumn<bool>("ticket");

    const QByteArray none;
    const QString noText;
    const QByteArray tree = R"({"code": 1000, "value": {"max_categories": [ {"name":  "Laptop"} ]}})";
    const QByteArray agents = R"({"code": 1000, "value": [{"id": 1}, {"id": 2}]})";
    // The key spelling and the doubled space inside the value stay as given; the expected payload
    // changes only the spacing between tokens.
    const QByteArray info = R"({"code": 1000, "value": {"moblie": "123",   "name": "a  b"}})";
    const QByteArray robot = R"({"code": 1000, "assign_info": {"customer_token": "t", "robot": true}})";
    const QByteArray upload = R"({"code": 1000, "value": {"url": "/f/1"}})";

    // Failures the consultation form must hear about.
    QTest::newRow("empty body") << "agents" << QByteArray() << Outcome::EmptyBody << true << 0 << Target::None
                                << none << noText << Handover::None << false;
    // Only unreadable replies (empty, non-JSON, truncated) set unlockConsultation, so the form
    // leaves its waiting state even though nothing was routed.
    QTest::newRow("not JSON") << "agentinfo" << QByteArray("<html>busy</html>") << Outcome::BadJson << true << 0
                              << Target::None << none << noText << Handover::None << false;
    QTest::newRow("truncated JSON") << "createticker" << QByteArray(R"({"code": 1000)") << Outcome::BadJson << true
                                    << 0 << Target::None << none << noText << Handover::None << false;

    // A picture is the avatar, whatever path it came from.
    QTest::newRow("picture") << "serviceUrl" << pngBytes() << Outcome::Image << false << 0 << Target::None << none
                             << noText << Handover::None << false;

    // Refusals: logged, nothing routed.
    QTest::newRow("refused") << "agents" << QByteArray(R"({"code": 1001, "value": []})") << Outcome::CodeError
                             << false << 1001 << Target::None << none << noText << Handover::None << false;
    // Without a numeric code, as with an array or a code written as text, the reply is a CodeError
    // with code 0.
    QTest::newRow("array has no code") << "agents" << QByteArray("[1, 2]") << Outcome::CodeError << false << 0
                                       << Target::None << none << noText << Handover::None << false;
    QTest::newRow("code as text is no code")
        << "serviceUrl" << QByteArray(R"({"code": "1000", "value": "https://x"})") << Outcome::CodeError << false << 0
        << Target::None << none << noText << Handover::None << false;

    // The routes of the success code.
    QTest::newRow("getDeviceTree") << "getDeviceTree" << tree << Outcome::Routed << false << 1000
                                   << Target::DeviceTree
                                   << JsonText::normalized(objectOf(tree).value(QStringLiteral("value")).toObject())
                                   << noText << Handover::None << false;
    // Each path has its own payload form: the device tree value normalized, the agent list
    // indented, agentinfo and robot session as single-line normalized text, and the upload body
    // untouched.
    QTest::newRow("agents") << "agents" << agents << Outcome::Routed << false << 1000 << Target::Customers
                            << JsonText::indented(objectOf(agents).value(QStringLiteral("value")).toArray()) << noText
                            << Handover::None << false;
    QTest::newRow("agentinfo") << "agentinfo" << info << Outcome::Routed << false << 1000 << Target::AgentInfo
                               << QByteArray(R"({ "moblie": "123", "name": "a  b" })") << noText << Handover::None
                               << false;
    QTest::newRow("serviceUrl") << "serviceUrl" << QByteArray(R"({"code": 1000, "value": "https://help.example"})")
                                << Outcome::Routed << false << 1000 << Target::ServiceUrl << none
                                << QStringLiteral("https://help.example") << Handover::None << false;
    // A value that is not a string still routes to ServiceUrl, but with empty text.
    QTest::newRow("serviceUrl not a string") << "serviceUrl" << QByteArray(R"({"code": 1000, "value": 7})")
                                             << Outcome::Routed << false << 1000 << Target::ServiceUrl << none
                                             << noText << Handover::None << false;
    QTest::newRow("createuser") << "createuser"
                                << QByteArray(R"({"code": 1000, "data": {"openapitoken": "tok-1"}})")
                                << Outcome::Routed << false << 1000 << Target::CreateUser << none
                                << QStringLiteral("tok-1") << Handover::None << false;
    // With no token in the reply, the text is empty, and that empty text is what the receiver
    // stores.
    QTest::newRow("createuser without token clears it")
        << "createuser" << QByteArray(R"({"code": 1000})") << Outcome::Routed << false << 1000 << Target::CreateUser
        << none << noText << Handover::None << false;
    QTest::newRow("urobot_session") << "urobot_session" << robot << Outcome::Routed << false << 1000
                                    << Target::RobotSession
                                    << QByteArray(R"({ "customer_token": "t", "robot": true })") << noText
                                    << Handover::None << false;
    QTest::newRow("uploadfile keeps the body") << "uploadfile" << upload << Outcome::Routed << false << 1000
                                               << Target::UploadFile << upload << noText << Handover::None << false;
    // White space around the JSON does not stop it from parsing.
    QTest::newRow("white space around the JSON")
        << "serviceUrl" << QByteArray("\n  {\"code\": 1000, \"value\": \"u\"}  \n") << Outcome::Routed << false
        << 1000 << Target::ServiceUrl << none << QStringLiteral("u") << Handover::None << false;

    // Answered whatever the code; with the success code only logged besides.
    QTest::newRow("turn_agent accepted") << "turn_agent" << QByteArray(R"({"code": 1000, "agent": "Li"})")
                                         << Outcome::UnknownPath << false << 1000 << Target::None << none << noText
                                         << Handover::Accepted << false;
    // turn_agent and createticker are answered whatever the code. With success the kind is still
    // UnknownPath, since no Target takes them; a refusal is a CodeError carrying the server's
    // code.
    QTest::newRow("turn_agent refused") << "turn_agent" << QByteArray(R"({"code": 2001, "message": "busy"})")
                                        << Outcome::CodeError << false << 2001 << Target::None << none << noText
                                        << Handover::Refused << false;
    QTest::newRow("createticker") << "createticker" << QByteArray(R"({"code": 1000, "ticket_id": 42})")
                                  << Outcome::UnknownPath << false << 1000 << Target::None << none << noText
                                  << Handover::None << true;
    // A refused ticket still sets the ticket flag; route() below expects the id only under the
    // success code.
    QTest::newRow("createticker refused") << "createticker" << QByteArray(R"({"code": 1001, "ticket_id": 42})")
                                          << Outcome::CodeError << false << 1001 << Target::None << none << noText
                                          << Handover::None << true;

    // Only logged.
    QTest::newRow("session") << "session" << QByteArray(R"({"code": 1000})") << Outcome::UnknownPath << false
                             << 1000 << Target::None << none << noText << Handover::None << false;
    // "Agents" with a capital A matches no route, so even a successful list is only logged.
    QTest::newRow("path names are case sensitive")
        << "Agents" << agents << Outcome::UnknownPath << false << 1000 << Target::None << none << noText
        << Handover::None << false;
}

void ReplyRouteTest::route()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, body);
    QFETCH(Outcome::Kind, kind);
    QFETCH(bool, unlock);
    QFETCH(int, code);
    QFETCH(Target, target);
    QFETCH(QByteArray, payload);
    QFETCH(QString, text);
    QFETCH(Handover, handover);
    QFETCH(bool, ticket);

    // route depends only on the path name and body, so each row runs without network, server or
    // client.
    const Outcome out = ReplyRoute::route(name, body);

    QCOMPARE(out.kind, kind);
    QCOMPARE(out.unlockConsultation, unlock);
    QCOMPARE(out.code, code);
    QCOMPARE(out.target, target);
    QCOMPARE(out.payload, payload);
    QCOMPARE(out.text, text);
    // An image is expected to be decoded only for the Image kind; every other kind leaves it null.
    QCOMPARE(out.image.isNull(), kind != Outcome::Image);
    QCOMPARE(out.turnToAgent, handover != Handover::None);
    QCOMPARE(out.turnToAgentOk, handover == Handover::Accepted);
    // An accepted handover passes on the whole reply object indented; a refusal passes only its
    // message field.
    if (handover == Handover::Accepted)
        QCOMPARE(out.turnToAgentData, JsonText::indented(objectOf(body)));
    else
        QVERIFY(out.turnToAgentData.isEmpty());
    QCOMPARE(out.turnToAgentMessage,
             handover == Handover::Refused ? objectOf(body).value(QStringLiteral("message")).toString() : QString());
    QCOMPARE(out.ticket, ticket);
    // The id is 42 only when the reply is a ticket and carries the success code; a refused ticket
    // reports 0 despite the id in its body.
    QCOMPARE(out.ticketId, ticket && code == ReplyRoute::kSuccessCode ? 42 : 0);
}

void ReplyRouteTest::ticketId_keepsEveryDigit()
{
    // 2^24 + 1 has no float of its own, 2^40 + 1 no 32-bit integer.
    for (const qlonglong id : {Q_INT64_C(16777217), Q_INT64_C(1099511627777)}) {
        // The id is put into the body as decimal text, so the JSON parser, not the test, decides
        // the number's type, and any lossy conversion shows in the comparison.
        const Outcome out = ReplyRoute::route(QStringLiteral("createticker"),
                                              QStringLiteral(R"({"code": 1000, "ticket_id": %1})").arg(id).toUtf8());
        QVERIFY(out.ticket);
        QCOMPARE(out.ticketId, id);
    }
}

QTEST_GUILESS_MAIN(ReplyRouteTest)
#include "replyroute_test.moc"

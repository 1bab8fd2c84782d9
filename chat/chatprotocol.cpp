// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatprotocol.h"

#include "server/jsontext.h"

#include <QJsonDocument>

#include <cmath>

namespace {

const QString kCustomerToken = QStringLiteral("customer_token");
const QString kMessageId = QStringLiteral("message_id");
const QString kSubSession = QStringLiteral("im_sub_session_id");

// The input is trimmed of surrounding whitespace first. errorCode is written on every call. For
// valid JSON that is not an object (an array, say), the result is false while the code is still 0
// (NoError).
bool parseObject(const QByteArray &data, QJsonObject *object, int *errorCode = nullptr)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.trimmed(), &error);
    if (errorCode)
        *errorCode = int(error.error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    *object = doc.object();
    return true;
}

// Matching is exact and case-sensitive. An empty, missing or unknown type is Other.
ChatProtocol::FrameEvent::Kind kindOf(const QString &type)
{
    using Kind = ChatProtocol::FrameEvent::Kind;
    if (type == QLatin1String("start_session"))
        return Kind::SessionStarted;
    if (type == QLatin1String("message"))
        return Kind::Message;
    if (type == QLatin1String("image"))
        return Kind::Image;
    if (type == QLatin1String("file"))
        return Kind::File;
    if (type == QLatin1String("close"))
        return Kind::Closed;
    return Kind::Other;
}

} // namespace

SessionId SessionId::fromJson(const QJsonValue &value)
{
    double number = 0;
    // Bool, null, array and object values give no id.
    if (value.isDouble()) {
        number = value.toDouble();
    } else if (value.isString()) {
        bool ok = false;
        // The text is trimmed, then read as a decimal integer: " 42 " gives 42, while "4.0" or ""
        // gives no id. "0" gives a SessionId that is not set.
        const qint64 parsed = value.toString().trimmed().toLongLong(&ok);
        return ok ? SessionId(parsed) : SessionId();
    } else {
        return SessionId();
    }
    // Ids are whole numbers well inside a double's exact range; anything
    // else (a fraction, a wild magnitude, not a number) is no id.
    if (!std::isfinite(number) || std::fabs(number) > 9007199254740992.0 || number != std::floor(number))
        return SessionId();
    return SessionId(qint64(number));
}

namespace ChatProtocol {

QByteArray messageBody(const QString &customerToken, SessionId session, const QString &messageId,
                       const QString &type, const QJsonObject &data)
{
    QJsonObject body;
    body.insert(kCustomerToken, customerToken);
    // The id goes out as a JSON number, through SessionId::toJson as a double.
    body.insert(kSubSession, session.toJson());
    body.insert(kMessageId, messageId);
    body.insert(QStringLiteral("type"), type);
    body.insert(QStringLiteral("data"), data);
    return JsonText::normalized(body);
}

MachineFacts machineFacts(const QVariantMap &identity, const QString &productName, const QString &systemCode)
{
    MachineFacts facts;
    // Missing keys give false or empty strings.
    facts.virtualMachine = identity.value(QStringLiteral("isVM")).toBool();
    facts.productName = productName;
    facts.systemCode = systemCode;
    facts.hardwareId = identity.value(QStringLiteral("HWID")).toString();
    facts.osId = identity.value(QStringLiteral("OSID")).toString();
    facts.mac = identity.value(QStringLiteral("systemMac")).toString();
    return facts;
}

QByteArray robotSessionBody(const QString &customerToken, const MachineFacts &machine)
{
    QJsonObject body;
    body.insert(kCustomerToken, customerToken);
    // 1 for a virtual machine, 2 otherwise.
    body.insert(QStringLiteral("system_type"), machine.virtualMachine ? 1 : 2);
    body.insert(QStringLiteral("system_product_name"), machine.productName);
    body.insert(QStringLiteral("system_code"), machine.systemCode);
    body.insert(QStringLiteral("HWID"), machine.hardwareId);
    body.insert(QStringLiteral("OSID"), machine.osId);
    body.insert(QStringLiteral("system_mac"), machine.mac);
    return JsonText::normalized(body);
}

QByteArray turnToAgentBody(const QString &customerToken)
{
    return JsonText::normalized(QJsonObject{{kCustomerToken, customerToken}});
}

QByteArray appraiseBody(const QString &customerToken, int logId, const QString &appraise)
{
    bool ok = false;
    // Text that is not a decimal integer, such as "" or "good", gives option 0.
    int option = appraise.toInt(&ok, 10);
    if (!ok)
        option = 0;
    return JsonText::normalized(QJsonObject{
        {kCustomerToken, customerToken},
        {QStringLiteral("message_log_id"), logId},
        {QStringLiteral("option_id"), option},
    });
}

RobotSession parseRobotSession(const QByteArray &data)
{
    RobotSession r;
    QJsonObject info;
    // parseError is filled even when parsing fails, so the caller can log why.
    if (!parseObject(data, &info, &r.parseError))
        return r;
    r.ok = true;
    // These members are read from the top level of the reply object.
    r.robotName = info.value(QStringLiteral("robotName")).toString();
    r.logoUrl = info.value(QStringLiteral("logoUrl")).toString();
    r.logId = info.value(QStringLiteral("logId")).toInt();
    r.session = SessionId::fromJson(info.value(QStringLiteral("sessionId")));
    r.helloWord = info.value(QStringLiteral("helloWord")).toString();
    r.leadingWord = info.value(QStringLiteral("leadingWord")).toString();
    r.topAsk = info.value(QStringLiteral("topAsk")).toArray();
    return r;
}

AgentAssignment parseAgentAssignment(const QByteArray &data)
{
    AgentAssignment a;
    QJsonObject reply;
    if (!parseObject(data, &reply))
        return a;
    // ok only means the reply was a JSON object. Without "assign_info" every field stays empty and
    // the session unset.
    a.ok = true;
    const QJsonObject info = reply.value(QStringLiteral("assign_info")).toObject();
    a.agentName = info.value(QStringLiteral("agent_name")).toString();
    a.agentAvatar = info.value(QStringLiteral("agent_avatar")).toString();
    a.session = SessionId::fromJson(info.value(kSubSession));
    return a;
}

Acknowledgement parseAcknowledgement(const QByteArray &data)
{
    Acknowledgement ack;
    QJsonObject object;
    if (!parseObject(data, &object))
        return ack;
    // The reply may still lack "message_id"; messageId is then empty.
    ack.ok = true;
    ack.messageId = object.value(kMessageId).toString();
    return ack;
}

UploadResult parseUploadResult(const QByteArray &data)
{
    UploadResult u;
    QJsonObject reply;
    if (!parseObject(data, &reply))
        return u;
    u.ok = true;
    u.fileUrl = reply.value(QStringLiteral("fileurl")).toString();
    u.messageId = reply.value(kMessageId).toString();
    // A file size sent as text reads as 0 here.
    u.fileSize = reply.value(QStringLiteral("filesize")).toDouble();
    u.fileName = reply.value(QStringLiteral("filename")).toString();
    return u;
}

Frame parseFrame(const QByteArray &data)
{
    Frame frame;
    QJsonObject object;
    if (!parseObject(data, &object))
        return frame;
    frame.ok = true;
    // A robot frame carries one object under "messages" and yields a single RobotAnswer event. Its
    // session and sender stay empty, and the early return keeps agent events out of it.
    if (object.value(QStringLiteral("assign_type")).toString() == QLatin1String("urobot")) {
        frame.robot = true;
        const QJsonObject m = object.value(QStringLiteral("messages")).toObject();
        FrameEvent answer;
        answer.kind = FrameEvent::Kind::RobotAnswer;
        answer.messageId = object.value(kMessageId).toString();
        answer.content = m.value(QStringLiteral("ansContent")).toString();
        frame.events.append(answer);
        return frame;
    }
    // A missing or non-array "messages" gives a frame that is ok but has no events. Elements that
    // are not objects are skipped: [{"type":"message"}, 5, {"type":"close"}] gives Message, then
    // Closed.
    for (const QJsonValue &value : object.value(QStringLiteral("messages")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject m = value.toObject();
        const QJsonObject d = m.value(QStringLiteral("data")).toObject();
        FrameEvent event;
        event.kind = kindOf(m.value(QStringLiteral("type")).toString());
        event.messageId = m.value(kMessageId).toString();
        event.session = SessionId::fromJson(m.value(kSubSession));
        event.senderName = m.value(QStringLiteral("agent_name")).toString();
        event.senderAvatar = m.value(QStringLiteral("agent_avatar")).toString();
        event.content = d.value(QStringLiteral("content")).toString();
        event.fileName = d.value(QStringLiteral("filename")).toString();
        // The size is kept as the text the frame carries; a numeric value reads as empty.
        event.fileSize = d.value(QStringLiteral("filesize")).toString();
        frame.events.append(event);
    }
    return frame;
}

} // namespace ChatProtocol

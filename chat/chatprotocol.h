// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

/*
 * What the chat says to the server and what the server's answers mean,
 * without any state: request bodies are built here, and every answer and
 * socket frame is parsed here once into plain values. Nothing here keeps a
 * parse tree longer than the call; missing members read as empty or zero.
 */

// The server's id of a robot or agent session: a whole number, zero when
// there is none. It travels as a JSON number.
class SessionId
{
public:
    SessionId() = default;
    explicit SessionId(qint64 value)
        : m_value(value)
    {
    }
    // A JSON number (or a text of digits); anything else is no id.
    static SessionId fromJson(const QJsonValue &value);

    bool isSet() const { return m_value != 0; }
    qint64 value() const { return m_value; }
    QJsonValue toJson() const { return QJsonValue(double(m_value)); }

    bool operator==(const SessionId &other) const { return m_value == other.m_value; }
    bool operator!=(const SessionId &other) const { return m_value != other.m_value; }

private:
    qint64 m_value = 0;
};

namespace ChatProtocol {

// --- requests ---------------------------------------------------------------------

// A chat message: {"customer_token", "im_sub_session_id", "message_id",
// "type", "data"}.
QByteArray messageBody(const QString &customerToken, SessionId session, const QString &messageId,
                       const QString &type, const QJsonObject &data);

struct MachineFacts
{
    bool virtualMachine = false;
    QString productName;
    QString systemCode;
    QString hardwareId;
    QString osId;
    QString mac;
};
// From the identity map ("isVM", "HWID", "OSID", "systemMac").
MachineFacts machineFacts(const QVariantMap &identity, const QString &productName, const QString &systemCode);

QByteArray robotSessionBody(const QString &customerToken, const MachineFacts &machine);
QByteArray turnToAgentBody(const QString &customerToken);
// The rating: option is appraise read as a decimal integer, 0 if it is not one.
QByteArray appraiseBody(const QString &customerToken, int logId, const QString &appraise);

// --- answers -------------------------------------------------------------------------

struct RobotSession
{
    bool ok = false;
    int parseError = 0;
    QString robotName;
    QString logoUrl;
    int logId = 0;
    SessionId session;
    QString helloWord;
    QString leadingWord;
    QJsonArray topAsk;
};
// The "assign_info" object of the robot-session reply.
RobotSession parseRobotSession(const QByteArray &data);

struct AgentAssignment
{
    bool ok = false;
    QString agentName;
    QString agentAvatar;
    SessionId session;
};
// The whole hand-over reply; its "assign_info".
AgentAssignment parseAgentAssignment(const QByteArray &data);

struct Acknowledgement
{
    bool ok = false;
    QString messageId;
};
Acknowledgement parseAcknowledgement(const QByteArray &data);

struct UploadResult
{
    bool ok = false;
    QString fileUrl;
    QString messageId;
    double fileSize = 0;
    QString fileName;
};
UploadResult parseUploadResult(const QByteArray &data);

// One thing an incoming frame tells.
struct FrameEvent
{
    enum class Kind {
        RobotAnswer,    // the robot's answer ("assign_type" "urobot")
        SessionStarted, // an agent took the conversation ("start_session")
        Message,        // text from the agent
        Image,          // a picture from the agent (content: its URL)
        File,           // a file from the agent (content: its URL)
        Closed,         // the session ended ("close")
        Other,          // a kind this client does not know
    };
    Kind kind = Kind::Other;
    QString messageId;
    SessionId session;
    QString senderName;   // agent_name (empty for the robot)
    QString senderAvatar; // agent_avatar
    QString content;      // text, or the URL of an image or file
    QString fileName;
    QString fileSize;
};

struct Frame
{
    bool ok = false; // parsed as a JSON object
    bool robot = false;
    QList<FrameEvent> events;
};
// An incoming chat frame: a robot answer gives one event, an agent frame one
// per object element of "messages" (in order).
Frame parseFrame(const QByteArray &data);

} // namespace ChatProtocol

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatsession.h"

#include "chat/chatchannel.h"
#include "chat/chatdownloader.h"
#include "chat/framelog.h"

#include "common/logcategory.h"
#include "server/jsontext.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cmath>

namespace {

constexpr int kInSession = 1000;
constexpr int kBusy = 2001;
constexpr int kUnavailable = 2002;
constexpr int kClosed = 3000;
constexpr int kMaxInput = 1000;
constexpr int kReconnectFirstMs = 1000;
constexpr int kReconnectMaxMs = 30000;

const QString kRobotPicture = QStringLiteral(":/images/Robot.png");
const QString kAgentPicture = QStringLiteral(":/images/Avatar.svg");

// Texts are marked where they stand (QT_TRANSLATE_NOOP) so the translation
// tools find them in the widget's context.
QString chatText(const char *text, const char *disambiguation = nullptr)
{
    return QCoreApplication::translate("CustomerChatWidget", text, disambiguation);
}

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool parseObject(const QByteArray &data, QJsonObject *object, QJsonParseError *error = nullptr)
{
    QJsonParseError local;
    QJsonParseError &e = error ? *error : local;
    const QJsonDocument doc = QJsonDocument::fromJson(data.trimmed(), &e);
    if (e.error != QJsonParseError::NoError)
        return false;
    *object = doc.object();
    return true;
}

bool isAttachment(const QString &type)
{
    return type == QLatin1String("Image") || type == QLatin1String("File");
}

} // namespace

ChatSession::ChatSession(const QString &outboxPath, QObject *parent)
    : QObject(parent)
    , m_outbox(outboxPath)
{
    m_outbox.load();
    // A burst of messages (a flush, a fast typist) costs one write.
    m_outboxSave.setSingleShot(true);
    m_outboxSave.setInterval(100);
    connect(&m_outboxSave, &QTimer::timeout, this, [this] { m_outbox.save(); });
    m_outbox.setSaveScheduler([this] {
        if (!m_outboxSave.isActive())
            m_outboxSave.start();
    });
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ChatSession::reconnectNow);
    m_uploadWatch.setInterval(1000);
    connect(&m_uploadWatch, &QTimer::timeout, this, &ChatSession::checkUploads);
}

void ChatSession::checkUploads()
{
    // The API client reports a failed upload to nobody: without an answer in
    // time the file is offered for resend like a message without an
    // acknowledgement.
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        if (it.value().hasExpired()) {
            const QString id = it.key();
            it = m_uploads.erase(it);
            qCWarning(appLog) << "upload not answered in time";
            receiveMessageFailedRet(id);
        } else {
            ++it;
        }
    }
    if (m_uploads.isEmpty())
        m_uploadWatch.stop();
}

ChatSession::~ChatSession()
{
    m_outbox.save();
}

void ChatSession::setMachineIdentity(std::function<QVariantMap()> identity, std::function<QString()> systemCode)
{
    m_identity = std::move(identity);
    m_systemCode = std::move(systemCode);
}

void ChatSession::setAccount(const QString &userName, const QString &userUuid, const QString &userIcon)
{
    m_userName = userName;
    m_userUuid = userUuid;
    if (!userIcon.isEmpty())
        m_userIcon = userIcon;
}

int ChatSession::reconnectDelayMs(int attempt)
{
    if (attempt < 0)
        attempt = 0;
    if (attempt >= 5)
        return kReconnectMaxMs;
    return std::min(kReconnectFirstMs << attempt, kReconnectMaxMs);
}

bool ChatSession::hasSession() const
{
    return std::fabs(m_subSessionId) > 0.000001;
}

QString ChatSession::makeCustomerToken() const
{
    return QStringLiteral("tarvo-") + m_userName + QLatin1Char('-') + m_userUuid.left(8);
}

QString ChatSession::nowFull()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

QString ChatSession::nowTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss"));
}

// --- building blocks -----------------------------------------------------------

QByteArray ChatSession::messageBody(const QString &type, const QString &messageId, const QJsonObject &data) const
{
    QJsonObject body;
    body.insert(QStringLiteral("customer_token"), m_customerToken);
    body.insert(QStringLiteral("im_sub_session_id"), m_subSessionId);
    body.insert(QStringLiteral("message_id"), messageId);
    body.insert(QStringLiteral("type"), type);
    body.insert(QStringLiteral("data"), data);
    return JsonText::normalized(body);
}

ChatRecord ChatSession::sentRecord(const QString &type, const QString &content) const
{
    ChatRecord record;
    record.name = m_userName;
    record.icon = m_userIcon;
    record.datetime = nowFull();
    record.type = type;
    record.direct = QStringLiteral("Send");
    record.messageId = newId();
    record.content = content;
    return record;
}

ChatRecord ChatSession::assistantRecord() const
{
    ChatRecord record;
    record.name = m_assistantName;
    record.icon = m_assistantIcon;
    record.type = QStringLiteral("Message");
    record.direct = QStringLiteral("Receive");
    return record;
}

void ChatSession::showRecord(const QString &function, const ChatRecord &record)
{
    Q_EMIT pageCall(function, recordToPageObject(record));
}

void ChatSession::storeAndShow(ChatRecord record)
{
    if (m_store)
        m_store(record);
    record.datetime = nowTime();
    showRecord(QStringLiteral("recvMessage"), record);
}

void ChatSession::floatingMessageType(const QString &text)
{
    Q_EMIT pageCall(QStringLiteral("messageEmptyToast"), (QJsonObject{{QStringLiteral("popupmessage"), text}}));
}

void ChatSession::showAssistantHeader()
{
    const QJsonObject header{
        {QStringLiteral("icon"), m_assistantIcon},
        {QStringLiteral("name"), m_assistantName},
        {QStringLiteral("hasHistory"), m_hasHistory && m_hasHistory()},
        {QStringLiteral("prompt"), chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "%1 is at your service")).arg(m_assistantName)},
        {QStringLiteral("historyText"), chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "View history"))},
        {QStringLiteral("turnToAgent"), chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Talk to a real agent"))},
    };
    Q_EMIT pageCall(QStringLiteral("otherData"), header);
}

void ChatSession::showSessionStatus(const QString &text, int code)
{
    const QJsonObject status{
        {QStringLiteral("time"), nowFull()},
        {QStringLiteral("status"), text},
        {QStringLiteral("code"), code},
    };
    Q_EMIT pageCall(QStringLiteral("turnToAgentStatus"), status);
}

// --- robot session -------------------------------------------------------------

void ChatSession::startRobotSessionIfNone()
{
    if (!hasSession())
        startRobotSession();
}

void ChatSession::startRobotSession()
{
    m_customerToken = makeCustomerToken();
    const QVariantMap identity = m_identity ? m_identity() : QVariantMap();
    QJsonObject body;
    body.insert(QStringLiteral("customer_token"), m_customerToken);
    body.insert(QStringLiteral("system_type"), identity.value(QStringLiteral("isVM")).toBool() ? 1 : 2);
    body.insert(QStringLiteral("system_product_name"), m_productName ? m_productName() : QString());
    body.insert(QStringLiteral("system_code"), m_systemCode ? m_systemCode() : QString());
    body.insert(QStringLiteral("HWID"), identity.value(QStringLiteral("HWID")).toString());
    body.insert(QStringLiteral("OSID"), identity.value(QStringLiteral("OSID")).toString());
    body.insert(QStringLiteral("system_mac"), identity.value(QStringLiteral("systemMac")).toString());
    const QByteArray text = JsonText::normalized(body);
    qCWarning(appLog).noquote() << "createRobotSession system info: " << FrameLog::forLog(text);
    Q_EMIT sendStartRobotSession(text);
}

void ChatSession::robotSessionData(const QByteArray &data)
{
    QJsonObject info;
    QJsonParseError error;
    if (!parseObject(data, &info, &error)) {
        qCWarning(appLog) << "analyzeProblemListData" << "json error: " << error.error;
    } else {
        m_assistantName = info.value(QStringLiteral("robotName")).toString();
        m_assistantIcon = info.value(QStringLiteral("logoUrl")).toString();
        if (m_assistantIcon.isEmpty())
            m_assistantIcon = m_imageDataUrl ? m_imageDataUrl(kRobotPicture) : kRobotPicture;
        showAssistantHeader();
        m_robotLogId = info.value(QStringLiteral("logId")).toInt();
        m_subSessionId = info.value(QStringLiteral("sessionId")).toDouble();

        ChatRecord greeting = assistantRecord();
        greeting.datetime = nowFull();
        greeting.content = info.value(QStringLiteral("helloWord")).toString();
        ChatRecord stored = greeting;
        if (m_store)
            m_store(stored);
        stored.datetime = nowTime();
        showRecord(QStringLiteral("conversationData"), stored);

        ChatRecord leading = assistantRecord();
        leading.datetime = nowFull();
        leading.content = info.value(QStringLiteral("leadingWord")).toString();
        leading.msgList = info.value(QStringLiteral("topAsk")).toArray();
        if (m_store)
            m_store(leading);
        leading.datetime = nowTime();
        showRecord(QStringLiteral("conversationData"), leading);
    }
    m_state = kInSession;
    // A reply to a request of an earlier start has the same account's token.
    if (m_customerToken.isEmpty())
        m_customerToken = makeCustomerToken();
    Q_EMIT createSocket(m_customerToken);
}

// --- what the user sends -------------------------------------------------------

ChatSession::SendResult ChatSession::sendText(const QString &input)
{
    QString text = input;
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.trimmed().isEmpty()) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Cannot send an empty message")));
        return SendResult::Refused;
    }
    if (text.size() > kMaxInput) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Cannot send messages more than 1000 characters ")));
        return SendResult::Refused;
    }
    const ChatRecord record = sentRecord(QStringLiteral("Message"), text.trimmed());
    if (!isOnline()) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Network error - Cannot send messages")));
        return SendResult::Refused;
    }
    if (m_state == kBusy) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Customer service is busy, please wait patiently")));
        return SendResult::Refused;
    }
    SendResult result;
    if (!hasSession()) {
        startRobotSession();
        m_outbox.add(record, ChatOutbox::State::Queued);
        result = SendResult::Queued;
    } else {
        m_outbox.add(record, ChatOutbox::State::Sent);
        Q_EMIT sendMessageSignals(
            messageBody(QStringLiteral("message"), record.messageId, {{QStringLiteral("content"), record.content}}));
        result = SendResult::Sent;
    }
    storeAndShow(record);
    return result;
}

void ChatSession::sendShortcut(const QStringList &pieces)
{
    QString content;
    for (const QString &piece : pieces) {
        const QString name = piece.mid(piece.lastIndexOf(QLatin1Char('/')) + 1);
        const QString code = m_emoticonCode ? m_emoticonCode(name) : QString();
        content += code.isEmpty() ? piece : code;
    }
    const ChatRecord record = sentRecord(QStringLiteral("Message"), content);
    if (!isOnline()) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Network error - Cannot send messages")));
        return;
    }
    if (m_state == kBusy) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Customer service is busy, please wait patiently")));
        m_outbox.add(record, ChatOutbox::State::Queued);
    } else if (!hasSession()) {
        startRobotSession();
        m_outbox.add(record, ChatOutbox::State::Queued);
    } else {
        m_outbox.add(record, ChatOutbox::State::Sent);
        Q_EMIT sendMessageSignals(
            messageBody(QStringLiteral("message"), record.messageId, {{QStringLiteral("content"), content}}));
    }
    // Shown also while it waits for the session: the user sees what will go.
    storeAndShow(record);
}

AttachmentRules::Verdict ChatSession::sendAttachment(const QString &path)
{
    const QFileInfo info(path);
    const AttachmentRules::Verdict verdict = AttachmentRules::check(info);
    if (verdict != AttachmentRules::Verdict::Accepted)
        return verdict;

    ChatRecord record = sentRecord(AttachmentRules::recordType(info.fileName()), path);
    record.filename = info.fileName();
    record.filesize = QString::number(info.size());
    if (record.type == QLatin1String("File") && m_fileIcon)
        record.fileIcon = m_fileIcon(path);

    if (!isOnline()) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Network error - Cannot send messages")));
        return AttachmentRules::Verdict::Accepted;
    }
    if (m_state == kBusy) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Customer service is busy, please wait patiently")));
        m_outbox.add(record, ChatOutbox::State::Queued);
    } else if (hasSession()) {
        m_outbox.add(record, ChatOutbox::State::Sent);
        m_uploads.insert(record.messageId, QDeadlineTimer(m_uploadTimeoutMs));
        m_uploadWatch.start();
        Q_EMIT uploadFile(path, record.messageId);
    } else {
        startRobotSession();
        m_outbox.add(record, ChatOutbox::State::Queued);
    }
    storeAndShow(record);
    return AttachmentRules::Verdict::Accepted;
}

void ChatSession::dispatch(const ChatOutbox::Entry &entry)
{
    const ChatRecord &record = entry.record;
    // Marked before it goes: a flush that stops half-way never sends a
    // record twice.
    m_outbox.setState(record.messageId, ChatOutbox::State::Sent);
    if (isAttachment(record.type)) {
        // Attachments always travel through the upload: a local path means
        // nothing to the agent.
        m_uploads.insert(record.messageId, QDeadlineTimer(m_uploadTimeoutMs));
        m_uploadWatch.start();
        Q_EMIT uploadFile(record.content, record.messageId);
    } else {
        Q_EMIT sendMessageSignals(messageBody(record.type.toLower(), record.messageId,
                                              {{QStringLiteral("content"), record.content}}));
    }
}

void ChatSession::createSocketSlot()
{
    if (!hasSession())
        return;
    for (const QString &id : m_outbox.queuedIds()) {
        if (!isOnline()) {
            floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Network error - Cannot send messages")));
            return;
        }
        if (const ChatOutbox::Entry *entry = m_outbox.find(id))
            dispatch(*entry);
    }
}

bool ChatSession::resend(const QString &messageId)
{
    const ChatOutbox::Entry *entry = m_outbox.find(messageId);
    if (!entry || entry->state == ChatOutbox::State::Queued)
        return false;
    if (!isOnline()) {
        floatingMessageType(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Network error - Cannot send messages")));
        return false;
    }
    if (m_state == kBusy || !hasSession()) {
        m_outbox.setState(messageId, ChatOutbox::State::Queued);
        if (!hasSession())
            startRobotSession();
        return true;
    }
    dispatch(*entry);
    return true;
}

bool ChatSession::resendText(const QString &text)
{
    const QString wanted = text.trimmed();
    if (wanted.isEmpty())
        return false;
    const QList<ChatOutbox::Entry> &entries = m_outbox.entries();
    for (int i = entries.size() - 1; i >= 0; --i) {
        const ChatOutbox::Entry &entry = entries.at(i);
        if (entry.state != ChatOutbox::State::Failed || entry.record.type != QLatin1String("Message")
            || entry.record.content.trimmed() != wanted)
            continue;
        ChatRecord record = entry.record;
        if (!resend(record.messageId))
            return true; // refused with a notice; the text is not sent anew either
        record.datetime = nowTime();
        showRecord(QStringLiteral("recvMessage"), record);
        return true;
    }
    return false;
}

void ChatSession::robotTurntoAgent()
{
    m_customerToken = makeCustomerToken();
    Q_EMIT turntoAgent(JsonText::normalized(QJsonObject{{QStringLiteral("customer_token"), m_customerToken}}));
}

void ChatSession::sendAnswerAppraise(const QString &appraise)
{
    m_customerToken = makeCustomerToken();
    bool ok = false;
    int option = appraise.toInt(&ok, 10);
    if (!ok)
        option = 0;
    Q_EMIT sendSurvey(JsonText::normalized(QJsonObject{
        {QStringLiteral("customer_token"), m_customerToken},
        {QStringLiteral("message_log_id"), m_robotLogId},
        {QStringLiteral("option_id"), option},
    }));
}

void ChatSession::closeSession()
{
    m_reconnectTimer.stop();
    Q_EMIT sendMessageSignals(messageBody(QStringLiteral("close"), newId(),
                                          {{QStringLiteral("content"), QStringLiteral("Session closed")}}));
    m_subSessionId = 0;
    m_state = 0;
}

// --- hand-over -----------------------------------------------------------------

void ChatSession::turnToAgentS(const QByteArray &data)
{
    qCInfo(appLog) << "turnToAgentS" << kInSession;
    m_state = kInSession;
    QJsonObject reply;
    if (!parseObject(data, &reply)) {
        qCWarning(appLog) << "json error!";
        return;
    }
    const QJsonObject info = reply.value(QStringLiteral("assign_info")).toObject();
    m_assistantName = info.value(QStringLiteral("agent_name")).toString();
    m_assistantIcon = info.value(QStringLiteral("agent_avatar")).toString();
    if (m_assistantIcon.isEmpty())
        m_assistantIcon = m_imageDataUrl ? m_imageDataUrl(kAgentPicture) : kAgentPicture;
    showAssistantHeader();
    m_subSessionId = info.value(QStringLiteral("im_sub_session_id")).toDouble();
}

void ChatSession::turnToAgentF(int code, const QString &errorStr)
{
    qCInfo(appLog) << "turnToAgentF" << code << errorStr;
    m_state = code;
    if (code == kBusy) {
        showSessionStatus(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Customer service is busy, please wait patiently")), kBusy);
        Q_EMIT createSocket(m_customerToken);
    } else if (code == kUnavailable) {
        showSessionStatus(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Online service is not available now")), kUnavailable);
        m_subSessionId = 0;
        m_state = 0;
    }
}

// --- frames --------------------------------------------------------------------

void ChatSession::recieveMessage(const QByteArray &data)
{
    qCInfo(appLog).noquote() << "recieveMessage" << FrameLog::forLog(data);
    QJsonObject frame;
    if (!parseObject(data, &frame)) {
        qCWarning(appLog) << "json error!";
        return;
    }
    const bool hadSession = hasSession();
    if (frame.value(QStringLiteral("assign_type")).toString() == QLatin1String("urobot")) {
        handleRobotAnswer(frame);
        return;
    }
    double lastId = 0;
    bool flushAfterFrame = false;
    int filesInFrame = 0;
    for (const QJsonValue &value : frame.value(QStringLiteral("messages")).toArray()) {
        if (!value.isObject())
            continue;
        const QJsonObject m = value.toObject();
        const QString type = m.value(QStringLiteral("type")).toString();
        const QJsonObject d = m.value(QStringLiteral("data")).toObject();
        const double id = m.value(QStringLiteral("im_sub_session_id")).toDouble();
        lastId = id;
        ChatRecord record;
        record.name = m.value(QStringLiteral("agent_name")).toString();
        record.icon = m.value(QStringLiteral("agent_avatar")).toString();
        if (record.icon.isEmpty())
            record.icon = m_imageDataUrl ? m_imageDataUrl(kAgentPicture) : kAgentPicture;
        record.messageId = m.value(QStringLiteral("message_id")).toString();
        record.direct = QStringLiteral("Receive");
        record.datetime = nowTime();

        if (type == QLatin1String("start_session")) {
            showSessionStatus(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Session created")), kInSession);
            // An agent has taken the conversation: a wait in the queue is
            // over, the agent's session id holds from now on (not the
            // robot's, which the frames after it would replace only with
            // the agent's first message), and what was queued goes to it.
            if (m_state == kBusy)
                m_state = kInSession;
            if (std::fabs(id) > 0.000001 && hadSession) {
                m_subSessionId = id;
                flushAfterFrame = true;
            }
        } else if (type == QLatin1String("image") || type == QLatin1String("file")) {
            // One frame may not flood the downloads (and the page) with files.
            if (++filesInFrame > ChatDownloader::kMaxFilesPerFrame) {
                if (filesInFrame == ChatDownloader::kMaxFilesPerFrame + 1)
                    qCWarning(appLog) << "too many files in one frame, the rest ignored";
                continue;
            }
            m_state = kInSession;
            record.type = type == QLatin1String("image") ? QStringLiteral("Image") : QStringLiteral("File");
            if (record.type == QLatin1String("File")) {
                record.filename = d.value(QStringLiteral("filename")).toString();
                record.filesize = d.value(QStringLiteral("filesize")).toString();
            }
            const QUrl url(d.value(QStringLiteral("content")).toString());
            // Shown at once as a card that is still downloading; completed by
            // downloadFinished() without holding up further frames.
            record.content.clear();
            if (record.messageId.isEmpty())
                record.messageId = newId();
            m_downloads.insert(record.messageId, record);
            QJsonObject page = recordToPageObject(record);
            page.insert(QStringLiteral("state"), QStringLiteral("downloading"));
            Q_EMIT pageCall(QStringLiteral("recvMessage"), page);
            Q_EMIT downloadRequested(record.messageId, url);
            Q_EMIT answerArrived(record.name, record.filename.isEmpty() ? chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Sent you a picture"))
                                                                        : chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Sent you a file")));
            m_subSessionId = id;
        } else if (type == QLatin1String("message")) {
            m_state = kInSession;
            record.type = QStringLiteral("Message");
            const QString text = d.value(QStringLiteral("content")).toString();
            record.content = m_convert ? m_convert(text) : text;
            showRecord(QStringLiteral("recvMessage"), record);
            Q_EMIT answerArrived(record.name, text);
            m_subSessionId = id;
        } else if (type == QLatin1String("close")) {
            m_subSessionId = 0;
            m_state = 0;
            m_reconnectTimer.stop();
            Q_EMIT closeWebSocket();
            showSessionStatus(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Session closed")), kClosed);
        }
    }
    if (!hadSession && m_state == kInSession && std::fabs(lastId) > 0.000001) {
        m_subSessionId = lastId;
        createSocketSlot();
    } else if (flushAfterFrame) {
        createSocketSlot();
    }
}

void ChatSession::handleRobotAnswer(const QJsonObject &frame)
{
    m_state = kInSession;
    const QJsonObject m = frame.value(QStringLiteral("messages")).toObject();
    ChatRecord record = assistantRecord();
    record.datetime = nowTime();
    record.evaluate = true;
    QString text = m.value(QStringLiteral("ansContent")).toString();
    text.replace(QLatin1Char('"'), QLatin1Char('\''));
    record.content = m_convert ? m_convert(text) : text;
    showRecord(QStringLiteral("recvMessage"), record);
    Q_EMIT answerArrived(record.name, text);
}

void ChatSession::recieveMessageRet(const QByteArray &data)
{
    QJsonObject ack;
    if (!parseObject(data, &ack)) {
        qCWarning(appLog) << "json error!";
        return;
    }
    const QString id = ack.value(QStringLiteral("message_id")).toString();
    m_outbox.remove(id);
    Q_EMIT pageCall(QStringLiteral("sendStatus"), (QJsonObject{{QStringLiteral("status"), QStringLiteral("success")},
                                                     {QStringLiteral("messageId"), id}}));
}

void ChatSession::receiveMessageFailedRet(const QString &messageId)
{
    m_outbox.setState(messageId, ChatOutbox::State::Failed);
    Q_EMIT pageCall(QStringLiteral("sendStatus"), (QJsonObject{{QStringLiteral("status"), QStringLiteral("fail")},
                                                     {QStringLiteral("messageId"), messageId}}));
}

void ChatSession::uploadFileSuccess(const QString &webUrl, const QByteArray &data)
{
    QJsonObject reply;
    if (!parseObject(data, &reply)) {
        qCWarning(appLog) << "json error!";
        return;
    }
    const QString fileurl = reply.value(QStringLiteral("fileurl")).toString();
    const QString id = reply.value(QStringLiteral("message_id")).toString();
    m_uploads.remove(id);
    const double size = reply.value(QStringLiteral("filesize")).toDouble();
    const QString filename = reply.value(QStringLiteral("filename")).toString();
    const QJsonObject content{
        {QStringLiteral("content"), QString(webUrl + QLatin1Char('/') + fileurl + filename)},
        {QStringLiteral("filename"), filename},
        {QStringLiteral("filesize"), AttachmentRules::sizeText(size)},
    };
    Q_EMIT sendMessageSignals(messageBody(AttachmentRules::uploadMessageType(filename), id, content));
}

// --- the socket ----------------------------------------------------------------

void ChatSession::socketConnected()
{
    m_reconnectTimer.stop();
    m_reconnectAttempt = 0;
    createSocketSlot();
}

void ChatSession::socketDropped()
{
    // The conversation goes on (a session, or a place in the agent queue):
    // the server's frames can only reach us through a socket.
    if (hasSession() || m_state == kBusy)
        scheduleReconnect();
}

void ChatSession::networkChanged(bool online)
{
    if (!online) {
        m_reconnectTimer.stop();
        return;
    }
    if (hasSession() || m_state == kBusy) {
        m_reconnectAttempt = 0;
        scheduleReconnect();
    }
}

void ChatSession::scheduleReconnect()
{
    if (m_reconnectTimer.isActive())
        return;
    m_reconnectTimer.start(int(reconnectDelayMs(m_reconnectAttempt) * m_reconnectScale));
}

void ChatSession::reconnectNow()
{
    if (!(hasSession() || m_state == kBusy))
        return;
    if (!isOnline())
        return; // the network's return starts it again
    ++m_reconnectAttempt;
    qCInfo(appLog) << "chat socket reconnect, attempt" << m_reconnectAttempt;
    Q_EMIT createSocket(m_customerToken);
    // Until the socket reports itself connected, the next attempt waits.
    scheduleReconnect();
}

// --- the page ------------------------------------------------------------------

void ChatSession::saveReceiveMessage(const QString &text)
{
    ChatRecord record = assistantRecord();
    record.datetime = nowFull();
    record.content = text;
    record.evaluate = true;
    if (m_store)
        m_store(record);
}

void ChatSession::pageLoaded()
{
    if (m_outboxShown)
        return;
    m_outboxShown = true;
    for (const ChatOutbox::Entry &entry : m_outbox.entries()) {
        if (entry.state != ChatOutbox::State::Failed)
            continue;
        ChatRecord record = entry.record;
        if (record.type == QLatin1String("File") && m_fileIcon)
            record.fileIcon = m_fileIcon(record.content);
        showRecord(QStringLiteral("recvMessage"), record);
        Q_EMIT pageCall(QStringLiteral("sendStatus"), (QJsonObject{{QStringLiteral("status"), QStringLiteral("fail")},
                                                         {QStringLiteral("messageId"), record.messageId}}));
    }
    const Salvage::Report &salvage = m_outbox.salvageReport();
    if (salvage.damaged)
        floatingMessageType(salvageNotice(salvage.recovered, salvage.lost));
}

void ChatSession::downloadFinished(const QString &messageId, const QString &localPath)
{
    auto it = m_downloads.find(messageId);
    if (it == m_downloads.end())
        return;
    ChatRecord record = it.value();
    m_downloads.erase(it);
    record.content = localPath;
    QJsonObject page = recordToPageObject(record);
    page.insert(QStringLiteral("state"), localPath.isEmpty() ? QStringLiteral("failed") : QStringLiteral("done"));
    Q_EMIT pageCall(QStringLiteral("recvMessage"), page);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatsession.h"

#include "chat/chatchannel.h"
#include "chat/chatdownloader.h"
#include "chat/framelog.h"

#include "common/logcategory.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QUuid>

#include <algorithm>

namespace {

// Codes the page receives in turnToAgentStatus; kCodeBusy and kCodeUnavailable are also the
// refusal codes onAgentRefused tells apart, and stateCode() reports kCodeInSession and kCodeBusy
// for the matching states.
constexpr int kCodeInSession = 1000;
constexpr int kCodeBusy = 2001;
constexpr int kCodeUnavailable = 2002;
constexpr int kCodeClosed = 3000;
// Upper limit in characters for typed text once trailing newlines are cut, checked in sendText.
constexpr int kMaxInput = 1000;
// The reconnect delay doubles per attempt from the first value and is capped at the maximum; see
// reconnectDelayMs.
constexpr int kReconnectFirstMs = 1000;
constexpr int kReconnectMaxMs = 30000;
// A robot-session request without an answer for this long may be made again.
constexpr int kRobotRequestMs = 10000;

// Bundled pictures used when the robot gives no logo or an agent no avatar, always passed through
// picture().
const QString kRobotPicture = QStringLiteral(":/images/Robot.png");
const QString kAgentPicture = QStringLiteral(":/images/Avatar.svg");

// Texts are marked where they stand (QT_TRANSLATE_NOOP) so the translation
// tools find them in the widget's context.
QString chatText(const char *text, const char *disambiguation = nullptr)
{
    // Every text goes through the one context, so all of them share the widget's translations.
    return QCoreApplication::translate("CustomerChatWidget", text, disambiguation);
}

QString networkErrorText()
{
    return chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Network error - Cannot send messages"));
}

QString busyText()
{
    return chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Customer service is busy, please wait patiently"));
}

QString newId()
{
    // A random UUID as a plain string without braces, used as the id of outgoing records and of
    // incoming files that arrive without one.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

bool isAttachment(const QString &type)
{
    // Only these two types travel through the upload path, and they are left out of the requeue on
    // socket loss.
    return type == QLatin1String("Image") || type == QLatin1String("File");
}

} // namespace

ChatSession::ChatSession(const QString &outboxPath, QObject *parent)
    : QObject(parent)
    , m_outbox(outboxPath)
{
    // Messages an earlier run left unacknowledged are loaded before anything can add to the
    // outbox; onPageReady shows them.
    m_outbox.load();
    // A burst of messages (a flush, a fast typist) costs one write.
    m_outboxSave.setSingleShot(true);
    m_outboxSave.setInterval(100);
    connect(&m_outboxSave, &QTimer::timeout, this, [this] { m_outbox.save(); });
    // The outbox asks for a save after each change; the timer starts only if it is not already
    // running, so every change within 100 ms of the first is written when it fires.
    m_outbox.setSaveScheduler([this] {
        if (!m_outboxSave.isActive())
            m_outboxSave.start();
    });
    // Single-shot: each attempt schedules the next from reconnectNow, so the delay can grow
    // between attempts.
    m_reconnectTimer.setSingleShot(true);
    connect(&m_reconnectTimer, &QTimer::timeout, this, &ChatSession::reconnectNow);
    // Started by dispatch when an upload begins and stopped once no upload is awaited;
    // setUploadTimeout may shorten the interval.
    m_uploadWatch.setInterval(1000);
    connect(&m_uploadWatch, &QTimer::timeout, this, &ChatSession::checkUploads);
}

ChatSession::~ChatSession()
{
    // A save still waiting on the 100 ms timer would be lost with the timer, so the outbox is
    // written here directly.
    m_outbox.save();
}

void ChatSession::checkUploads()
{
    // An upload that hangs without an answer is offered for resend like a
    // message without an acknowledgement (failures the API client sees are
    // reported at once through onUploadFailed).
    for (auto it = m_uploads.begin(); it != m_uploads.end();) {
        // Erased before onSendFailed runs, so a late onUploadDone or onUploadFailed for this id
        // finds nothing awaited and is ignored.
        if (it.value().hasExpired()) {
            const QString id = it.key();
            it = m_uploads.erase(it);
            qCWarning(appLog) << "upload not answered in time";
            onSendFailed(id);
        } else {
            ++it;
        }
    }
    if (m_uploads.isEmpty())
        m_uploadWatch.stop();
}

void ChatSession::setUploadTimeout(int ms)
{
    // Only uploads dispatched after the call get the new deadline; the watch runs at a quarter of
    // it, kept between 10 and 1000 ms: 2000 gives 500, 20 gives 10, 60000 gives 1000.
    m_uploadTimeoutMs = ms;
    // Looked at often enough that a failure shows close to its time.
    m_uploadWatch.setInterval(std::clamp(ms / 4, 10, 1000));
}

void ChatSession::setAccount(const QString &userName, const QString &userUuid, const QString &userIcon)
{
    m_userName = userName;
    m_userUuid = userUuid;
    // An empty icon keeps the avatar already set.
    if (!userIcon.isEmpty())
        m_userIcon = userIcon;
    // With the account known, a robot session that startRobotSession put off is started now.
    m_accountAwaited = false;
    if (m_robotDeferred) {
        m_robotDeferred = false;
        startRobotSession();
    }
}

int ChatSession::reconnectDelayMs(int attempt)
{
    // Attempt 0 gives 1000 ms, then 2000, 4000, 8000 and 16000 for attempt 4; from 5 on it stays
    // at 30000, and that early return keeps the shift at most 1000 << 4.
    if (attempt < 0)
        attempt = 0;
    if (attempt >= 5)
        return kReconnectMaxMs;
    return std::min(kReconnectFirstMs << attempt, kReconnectMaxMs);
}

int ChatSession::stateCode() const
{
    switch (m_state) {
    case State::None:
        return 0;
    case State::InSession:
        return kCodeInSession;
    case State::WaitingForAgent:
        return kCodeBusy;
    case State::Refused:
        // The code saved by onAgentRefused for a refusal that is neither busy nor unavailable.
        return m_refusalCode;
    }
    return 0;
}

QString ChatSession::makeCustomerToken() const
{
    // A fixed prefix, the user name and the first eight characters of the user UUID; a shorter
    // UUID contributes what it has.
    return QStringLiteral("tarvo-") + m_userName + QLatin1Char('-') + m_userUuid.left(8);
}

QString ChatSession::nowFull()
{
    // The full date and time as the history stores them; nowTime() gives the shorter form the page
    // shows.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy.MM.dd hh:mm:ss"));
}

QString ChatSession::nowTime()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("hh:mm:ss"));
}

QString ChatSession::picture(const QString &resource) const
{
    // Without the environment's converter the resource path itself is used as the picture.
    return m_env.imageDataUrl ? m_env.imageDataUrl(resource) : resource;
}

QString ChatSession::convert(const QString &text) const
{
    // Without the environment's converter the text is shown as it came.
    return m_env.convertEmoticons ? m_env.convertEmoticons(text) : text;
}

// --- building blocks -----------------------------------------------------------

ChatRecord ChatSession::sentRecord(const QString &type, const QString &content) const
{
    // Outgoing records take the account's name and avatar and a fresh message id, which is also
    // the key in the outbox, the upload map and the delivery marks.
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

ChatRecord ChatSession::receivedRecord(const QString &name, const QString &icon) const
{
    // No message id is set here; each caller fills it from the incoming event.
    ChatRecord record;
    record.name = name;
    record.icon = icon;
    record.datetime = nowFull();
    record.type = QStringLiteral("Message");
    record.direct = QStringLiteral("Receive");
    return record;
}

void ChatSession::showRecord(const ChatRecord &record, const QString &function)
{
    Q_EMIT pageCall(function, recordToPageObject(record));
}

// The history keeps the full date and time; the page is shown the time.
void ChatSession::storeAndShow(ChatRecord record)
{
    // Taken by value, so the short time changes only the copy shown, while the stored copy keeps
    // the full date and time.
    if (m_env.store)
        m_env.store(record);
    record.datetime = nowTime();
    showRecord(record);
}

void ChatSession::showDelivery(const QString &messageId, const QString &status)
{
    // m_markedUnsent remembers which cards the page shows as waiting or failed; dispatch uses it
    // to turn them to "sending", and any other status clears the mark.
    if (status == QLatin1String("waiting") || status == QLatin1String("fail"))
        m_markedUnsent.insert(messageId);
    else
        m_markedUnsent.remove(messageId);
    QJsonObject argument{{QStringLiteral("status"), status}, {QStringLiteral("messageId"), messageId}};
    // Only "waiting" carries a text for the page.
    if (status == QLatin1String("waiting"))
        argument.insert(QStringLiteral("text"), chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Waiting for network")));
    Q_EMIT pageCall(QStringLiteral("sendStatus"), argument);
}

void ChatSession::notice(const QString &text)
{
    Q_EMIT pageCall(QStringLiteral("messageEmptyToast"), (QJsonObject{{QStringLiteral("popupmessage"), text}}));
}

void ChatSession::showAssistantHeader()
{
    // hasHistory is false when the environment gives no history check.
    const QJsonObject header{
        {QStringLiteral("icon"), m_assistantIcon},
        {QStringLiteral("name"), m_assistantName},
        {QStringLiteral("hasHistory"), m_env.hasHistory && m_env.hasHistory()},
        {QStringLiteral("prompt"), chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "%1 is at your service")).arg(m_assistantName)},
        {QStringLiteral("historyText"), chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "View history"))},
        {QStringLiteral("turnToAgent"), chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Talk to a real agent"))},
    };
    Q_EMIT pageCall(QStringLiteral("otherData"), header);
}

void ChatSession::showSessionStatus(const QString &text, int code)
{
    QJsonObject status{
        {QStringLiteral("time"), nowFull()},
        {QStringLiteral("status"), text},
        {QStringLiteral("code"), code},
    };
    // With an unavailable status the page also receives the last typed question, if there is one.
    if (code == kCodeUnavailable && !m_lastQuestion.isEmpty())
        status.insert(QStringLiteral("question"), m_lastQuestion);
    Q_EMIT pageCall(QStringLiteral("turnToAgentStatus"), status);
}

// The header's connection line: "Reconnecting…" with the time of the next
// try while the socket is away, the assistant's own line once it is back.
void ChatSession::showLink()
{
    // Offline wins over a scheduled try: the "offline" state replaces "reconnecting", and retryAt,
    // the current time plus the timer's remaining time, is added only while a try is actually
    // scheduled.
    QJsonObject link;
    if (m_link == Link::Reconnecting) {
        link.insert(QStringLiteral("state"), QStringLiteral("reconnecting"));
        QString text = chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Reconnecting…"));
        if (!isOnline()) {
            link.insert(QStringLiteral("state"), QStringLiteral("offline"));
            text = chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Waiting for network"));
        } else if (m_reconnectTimer.isActive()) {
            const QString at = QDateTime::currentDateTime()
                                   .addMSecs(m_reconnectTimer.remainingTime())
                                   .toString(QStringLiteral("hh:mm:ss"));
            text = chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Reconnecting… next try at %1")).arg(at);
            link.insert(QStringLiteral("retryAt"), at);
        }
        link.insert(QStringLiteral("text"), text);
    } else {
        link.insert(QStringLiteral("state"), QStringLiteral("online"));
        link.insert(QStringLiteral("text"),
                    chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "%1 is at your service")).arg(m_assistantName));
    }
    Q_EMIT pageCall(QStringLiteral("connectionState"), link);
}

// The header follows whoever talks: the agent named by the hand-over reply
// or by the first frame the agent sends, whichever comes first.
void ChatSession::adoptAgent(const QString &name, const QString &avatar)
{
    // An event without a sender name leaves the header as it is.
    if (name.isEmpty())
        return;
    const QString icon = avatar.isEmpty() ? picture(kAgentPicture) : avatar;
    // The same name with either no avatar or the same icon changes nothing, so the header is not
    // sent again; a new avatar under the same name still refreshes it.
    if (name == m_assistantName && (avatar.isEmpty() || icon == m_assistantIcon))
        return;
    m_assistantName = name;
    m_assistantIcon = icon;
    showAssistantHeader();
}

// --- robot session -------------------------------------------------------------

void ChatSession::startRobotSessionIfNone()
{
    // hasSession() decides here; startRobotSession itself does not check for a session.
    if (!hasSession())
        startRobotSession();
}

void ChatSession::startRobotSession()
{
    // Before setAccount the token would lack the user name and UUID, so the start is remembered
    // and setAccount runs it.
    if (m_accountAwaited) {
        m_robotDeferred = true;
        return;
    }
    m_customerToken = makeCustomerToken();
    const ChatProtocol::MachineFacts machine = ChatProtocol::machineFacts(
        m_env.machineIdentity ? m_env.machineIdentity() : QVariantMap(),
        m_env.productName ? m_env.productName() : QString(), m_env.systemCode ? m_env.systemCode() : QString());
    const QByteArray text = ChatProtocol::robotSessionBody(m_customerToken, machine);
    qCWarning(appLog).noquote() << "createRobotSession system info: " << FrameLog::forLog(text);
    // The flag and the 10 s deadline keep route() and onNetworkChanged from sending a second
    // request while this one may still be answered.
    m_robotRequested = true;
    m_robotRequest.setRemainingTime(kRobotRequestMs);
    Q_EMIT sendStartRobotSession(text);
}

void ChatSession::onRobotSession(const QByteArray &data)
{
    // Cleared before parsing, so even a reply that fails to parse lets a later send request again.
    m_robotRequested = false;
    const ChatProtocol::RobotSession info = ChatProtocol::parseRobotSession(data);
    if (!info.ok) {
        qCWarning(appLog) << "analyzeProblemListData" << "json error: " << info.parseError;
    } else {
        // The robot becomes the assistant shown in the header; an empty logo URL falls back to the
        // bundled robot picture.
        m_robotName = info.robotName;
        m_robotIcon = info.logoUrl.isEmpty() ? picture(kRobotPicture) : info.logoUrl;
        m_assistantName = m_robotName;
        m_assistantIcon = m_robotIcon;
        showAssistantHeader();
        m_robotLogId = info.logId;
        m_session = info.session;

        ChatRecord greeting = receivedRecord(m_robotName, m_robotIcon);
        greeting.content = info.helloWord;
        ChatRecord leading = receivedRecord(m_robotName, m_robotIcon);
        leading.content = info.leadingWord;
        leading.msgList = info.topAsk;
        // Each record is a copy, stored with its full time and shown with the short one through
        // the page's conversationData call; the greeting comes first, then the leading words with
        // the top questions in msgList.
        for (ChatRecord record : {greeting, leading}) {
            if (m_env.store)
                m_env.store(record);
            record.datetime = nowTime();
            showRecord(record, QStringLiteral("conversationData"));
        }
    }
    // Reached on both outcomes of the parse: the state becomes InSession and a socket is requested
    // either way.
    m_state = State::InSession;
    // A reply to a request of an earlier start has the same account's token.
    if (m_customerToken.isEmpty())
        m_customerToken = makeCustomerToken();
    // A fresh socket starts its reconnect count from zero; the link stays Connecting until
    // onSocketConnected.
    m_reconnectTimer.stop();
    m_reconnectAttempt = 0;
    m_link = Link::Connecting;
    Q_EMIT createSocket(m_customerToken);
}

// --- the delivery gate -------------------------------------------------------------

ChatSession::Route ChatSession::route(Origin origin)
{
    // The checks run in order: a busy queue, then the network, then the session, then the socket.
    // Only the busy case shows a notice, and only typed text is ever refused.
    if (m_state == State::WaitingForAgent) {
        notice(busyText());
        // Typed text stays in the input box while the queue is busy; what
        // the program composed waits for the agent.
        return origin == Origin::Typed ? Route::Refuse : Route::Wait;
    }
    if (!isOnline())
        return Route::Wait;
    if (!hasSession()) {
        // A new robot request goes out only when none is pending or the pending one has passed its
        // 10 s deadline.
        if (!m_robotRequested || m_robotRequest.hasExpired())
            startRobotSession();
        return Route::Wait;
    }
    return m_link == Link::Up ? Route::Now : Route::Wait;
}

void ChatSession::admit(const ChatRecord &record, Route route)
{
    // The outbox gets the record before it is shown, as Sent when it goes at once and Queued
    // otherwise; flush later sends only Queued entries.
    m_outbox.add(record, route == Route::Now ? ChatOutbox::State::Sent : ChatOutbox::State::Queued);
    storeAndShow(record);
    if (route == Route::Now) {
        // Dispatch works on the outbox entry just added, looked up by the record's id.
        if (const ChatOutbox::Entry *entry = m_outbox.find(record.messageId))
            dispatch(*entry);
    } else if (!isOnline() || m_link == Link::Reconnecting) {
        // A record held only for a session or a connecting socket gets no status; "waiting"
        // appears only when the network or the socket is away.
        showDelivery(record.messageId, QStringLiteral("waiting"));
    }
}

void ChatSession::dispatch(const ChatOutbox::Entry &entry)
{
    const ChatRecord record = entry.record;
    // Marked before it goes: a flush that stops half-way never sends a
    // record twice.
    m_outbox.setState(record.messageId, ChatOutbox::State::Sent);
    // Only a card already marked waiting or failed is switched to "sending"; a first send shows no
    // status until its acknowledgement.
    if (m_markedUnsent.contains(record.messageId))
        showDelivery(record.messageId, QStringLiteral("sending"));
    if (isAttachment(record.type)) {
        // Attachments always travel through the upload: a local path means
        // nothing to the agent.
        m_uploads.insert(record.messageId, QDeadlineTimer(m_uploadTimeoutMs));
        // The watch compares against the deadline set just before; onUploadDone turns the upload's
        // answer into the message, and onUploadFailed or checkUploads reports a failure.
        m_uploadWatch.start();
        Q_EMIT uploadFile(record.content, record.messageId);
    } else {
        // Text goes straight to the server with its type lowercased, so "Message" becomes
        // "message"; the outbox entry stays Sent until onAck removes it.
        Q_EMIT sendMessageSignals(ChatProtocol::messageBody(m_customerToken, m_session, record.messageId,
                                                            record.type.toLower(),
                                                            {{QStringLiteral("content"), record.content}}));
    }
}

// Everything waiting goes, oldest first, while the gate stays open.
void ChatSession::flush()
{
    // The gate is checked again before each entry, so a change part-way leaves the rest Queued for
    // the next flush; going offline shows the network error notice and stops.
    for (const QString &id : m_outbox.queuedIds()) {
        if (m_state == State::WaitingForAgent || !hasSession() || m_link != Link::Up)
            return;
        if (!isOnline()) {
            notice(networkErrorText());
            return;
        }
        if (const ChatOutbox::Entry *entry = m_outbox.find(id))
            dispatch(*entry);
    }
}

// --- what the user sends -------------------------------------------------------

ChatSession::SendResult ChatSession::sendText(const QString &input)
{
    // The length is checked before trimming, so leading and trailing blanks count toward the
    // 1000-character limit.
    QString text = input;
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    if (text.trimmed().isEmpty()) {
        notice(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Cannot send an empty message")));
        return SendResult::Refused;
    }
    if (text.size() > kMaxInput) {
        notice(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Cannot send messages more than 1000 characters ")));
        return SendResult::Refused;
    }
    // A refusal records nothing; the caller gets Refused.
    const Route r = route(Origin::Typed);
    if (r == Route::Refuse)
        return SendResult::Refused;
    // Kept for the unavailable status in showSessionStatus, and set only for text that is
    // admitted.
    m_lastQuestion = text.trimmed();
    admit(sentRecord(QStringLiteral("Message"), text.trimmed()), r);
    return r == Route::Now ? SendResult::Sent : SendResult::Queued;
}

void ChatSession::sendPieces(const QStringList &pieces)
{
    QString content;
    for (const QString &piece : pieces) {
        // The name after the last '/', e.g. "smile.png" from "emoji/smile.png"; a piece without
        // '/' is used whole, since lastIndexOf gives -1.
        const QString name = piece.mid(piece.lastIndexOf(QLatin1Char('/')) + 1);
        const QString code = m_env.emoticonCode ? m_env.emoticonCode(name) : QString();
        // A piece with an emoticon code is sent as the code, any other piece as it stands; all
        // pieces join into one message.
        content += code.isEmpty() ? piece : code;
    }
    const Route r = route(Origin::Pieces);
    if (r == Route::Refuse)
        return;
    admit(sentRecord(QStringLiteral("Message"), content), r);
}

AttachmentRules::Verdict ChatSession::sendAttachment(const QString &path)
{
    const QFileInfo info(path);
    const AttachmentRules::Verdict verdict = AttachmentRules::check(info);
    // A rejected file makes no record and no message; the verdict goes back to the caller.
    if (verdict != AttachmentRules::Verdict::Accepted)
        return verdict;

    ChatRecord record = sentRecord(AttachmentRules::recordType(info.fileName()), path);
    record.filename = info.fileName();
    // The size in bytes as a decimal string, e.g. "2048".
    record.filesize = QString::number(info.size());
    // Only files, not images, get a type icon.
    if (record.type == QLatin1String("File") && m_env.fileIcon)
        record.fileIcon = m_env.fileIcon(path);
    const Route r = route(Origin::Attachment);
    if (r != Route::Refuse)
        admit(record, r);
    // Accepted is returned whether the attachment went at once or waits in the outbox.
    return AttachmentRules::Verdict::Accepted;
}

bool ChatSession::resend(const QString &messageId)
{
    const ChatOutbox::Entry *entry = m_outbox.find(messageId);
    // Only a Failed entry can be retried; a queued, sent or unknown id returns false.
    if (!entry || entry->state != ChatOutbox::State::Failed)
        return false;
    const Route r = route(Origin::Retry);
    if (r == Route::Refuse)
        return false;
    if (r == Route::Now) {
        // dispatch marks it Sent and, because its card shows fail, switches the card to "sending".
        dispatch(*entry);
    } else {
        // Queued again so the next flush sends it; the card shows "waiting" when offline or
        // reconnecting and "sending" otherwise.
        m_outbox.setState(messageId, ChatOutbox::State::Queued);
        showDelivery(messageId, (!isOnline() || m_link == Link::Reconnecting) ? QStringLiteral("waiting")
                                                                              : QStringLiteral("sending"));
    }
    return true;
}

void ChatSession::askForAgent()
{
    // The token is built here when no robot session has set it yet.
    if (m_customerToken.isEmpty())
        m_customerToken = makeCustomerToken();
    Q_EMIT turntoAgent(ChatProtocol::turnToAgentBody(m_customerToken));
}

void ChatSession::rate(const QString &appraise)
{
    // As in askForAgent; the log id from the last robot session goes with the rating.
    if (m_customerToken.isEmpty())
        m_customerToken = makeCustomerToken();
    Q_EMIT sendSurvey(ChatProtocol::appraiseBody(m_customerToken, m_robotLogId, appraise));
}

void ChatSession::closeConversation()
{
    // Stopped first so no pending reconnect follows the close.
    m_reconnectTimer.stop();
    // The close message goes outside the outbox under its own new id, so it is never queued or
    // resent.
    Q_EMIT sendMessageSignals(ChatProtocol::messageBody(m_customerToken, m_session, newId(),
                                                        QStringLiteral("close"),
                                                        {{QStringLiteral("content"), QStringLiteral("Session closed")}}));
    // With the session cleared, the next send starts a robot session again through route().
    m_session = SessionId();
    m_state = State::None;
    m_link = Link::Down;
}

// --- hand-over -----------------------------------------------------------------

void ChatSession::onAgentAssigned(const QByteArray &data)
{
    // The state turns InSession before the reply is parsed, so a reply that does not parse still
    // ends a wait in the queue.
    qCInfo(appLog) << "turnToAgentS" << kCodeInSession;
    m_state = State::InSession;
    const ChatProtocol::AgentAssignment assignment = ChatProtocol::parseAgentAssignment(data);
    if (!assignment.ok) {
        qCWarning(appLog) << "json error!";
        return;
    }
    m_assistantName = assignment.agentName;
    m_assistantIcon = assignment.agentAvatar.isEmpty() ? picture(kAgentPicture) : assignment.agentAvatar;
    showAssistantHeader();
    // The agent's session id replaces the robot's before the queued messages go.
    m_session = assignment.session;
    flush();
}

void ChatSession::onAgentRefused(int code, const QString &errorStr)
{
    qCInfo(appLog) << "turnToAgentF" << code << errorStr;
    // Busy puts the session in the queue, where typed text is refused and composed messages wait.
    if (code == kCodeBusy) {
        m_state = State::WaitingForAgent;
        showSessionStatus(busyText(), kCodeBusy);
        // The agent's frames can only reach a socket that is open.
        if (m_link != Link::Up) {
            m_link = Link::Connecting;
            Q_EMIT createSocket(m_customerToken);
        }
    } else if (code == kCodeUnavailable) {
        showSessionStatus(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Online service is not available now")),
                          kCodeUnavailable);
        // Unavailable ends the session, so the next send starts a robot session again.
        m_session = SessionId();
        m_state = State::None;
    } else {
        // Any other code is kept for stateCode().
        m_state = State::Refused;
        m_refusalCode = code;
    }
}

// --- frames --------------------------------------------------------------------

void ChatSession::onFrame(const QByteArray &data)
{
    qCInfo(appLog).noquote() << "recieveMessage" << FrameLog::forLog(data);
    const ChatProtocol::Frame frame = ChatProtocol::parseFrame(data);
    if (!frame.ok) {
        qCWarning(appLog) << "json error!";
        return;
    }
    // Images and files are counted across the whole frame; those past kMaxFilesPerFrame are
    // skipped, the warning is logged once at the first extra, and all other events are still
    // handled.
    int filesInFrame = 0;
    for (const ChatProtocol::FrameEvent &event : frame.events) {
        // One frame may not flood the downloads (and the page) with files.
        if (event.kind == ChatProtocol::FrameEvent::Kind::Image || event.kind == ChatProtocol::FrameEvent::Kind::File) {
            if (++filesInFrame > ChatDownloader::kMaxFilesPerFrame) {
                if (filesInFrame == ChatDownloader::kMaxFilesPerFrame + 1)
                    qCWarning(appLog) << "too many files in one frame, the rest ignored";
                continue;
            }
        }
        handleEvent(event);
    }
    // A session that now has its id (an agent taking over from the queue,
    // a first frame that names it) gets what waited for it.
    if (m_state == State::InSession && hasSession())
        flush();
}

void ChatSession::handleEvent(const ChatProtocol::FrameEvent &event)
{
    using Kind = ChatProtocol::FrameEvent::Kind;
    switch (event.kind) {
    case Kind::RobotAnswer: {
        m_state = State::InSession;
        // Falls back to the current assistant when the robot session gave no name or logo.
        ChatRecord record = receivedRecord(m_robotName.isEmpty() ? m_assistantName : m_robotName,
                                           m_robotIcon.isEmpty() ? m_assistantIcon : m_robotIcon);
        record.messageId = event.messageId;
        // In the shown code only robot answers set evaluate.
        record.evaluate = true;
        QString text = event.content;
        // Double quotes become single quotes before emoticon conversion; answerArrived gets this
        // text with the quotes replaced but not converted.
        text.replace(QLatin1Char('"'), QLatin1Char('\''));
        record.content = convert(text);
        storeAndShow(record);
        Q_EMIT answerArrived(record.name, text);
        return;
    }
    case Kind::SessionStarted:
        // The header switches to the agent before the status line is shown.
        adoptAgent(event.senderName, event.senderAvatar);
        showSessionStatus(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Session created")), kCodeInSession);
        // An agent has taken the conversation: a wait in the queue is over,
        // and the agent's session id holds from now on.
        m_state = State::InSession;
        if (event.session.isSet())
            m_session = event.session;
        return;
    case Kind::Message: {
        m_state = State::InSession;
        adoptAgent(event.senderName, event.senderAvatar);
        // The card uses the agent picture when the sender gave no avatar; answerArrived gets the
        // raw content, not the converted one.
        ChatRecord record = receivedRecord(event.senderName,
                                           event.senderAvatar.isEmpty() ? picture(kAgentPicture) : event.senderAvatar);
        record.messageId = event.messageId;
        record.content = convert(event.content);
        storeAndShow(record);
        Q_EMIT answerArrived(record.name, event.content);
        // A session id carried by the frame replaces the current one.
        if (event.session.isSet())
            m_session = event.session;
        return;
    }
    case Kind::Image:
    case Kind::File: {
        m_state = State::InSession;
        adoptAgent(event.senderName, event.senderAvatar);
        ChatRecord record = receivedRecord(event.senderName,
                                           event.senderAvatar.isEmpty() ? picture(kAgentPicture) : event.senderAvatar);
        // An id is made up when the frame has none, so the download can still be matched in
        // m_downloads.
        record.messageId = event.messageId.isEmpty() ? newId() : event.messageId;
        record.type = event.kind == Kind::Image ? QStringLiteral("Image") : QStringLiteral("File");
        if (event.kind == Kind::File) {
            record.filename = event.fileName;
            record.filesize = event.fileSize;
        }
        // Shown at once as a card that is still downloading; completed (and
        // kept in the history) by onDownloadFinished() without holding up
        // further frames.
        m_downloads.insert(record.messageId, record);
        ChatRecord shown = record;
        shown.datetime = nowTime();
        QJsonObject page = recordToPageObject(shown);
        page.insert(QStringLiteral("state"), QStringLiteral("downloading"));
        Q_EMIT pageCall(QStringLiteral("recvMessage"), page);
        // The download is keyed by the message id; onDownloadFinished completes the card with the
        // same id.
        Q_EMIT downloadRequested(record.messageId, QUrl(event.content));
        Q_EMIT answerArrived(record.name, event.kind == Kind::Image
                                              ? chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Sent you a picture"))
                                              : chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Sent you a file")));
        if (event.session.isSet())
            m_session = event.session;
        return;
    }
    case Kind::Closed:
        // A close from the server clears the session as closeConversation does, and also closes
        // the socket.
        m_session = SessionId();
        m_state = State::None;
        m_link = Link::Down;
        m_reconnectTimer.stop();
        Q_EMIT closeWebSocket();
        showSessionStatus(chatText(QT_TRANSLATE_NOOP("CustomerChatWidget", "Session closed")), kCodeClosed);
        return;
    case Kind::Other:
        return;
    }
}

void ChatSession::onAck(const QByteArray &data)
{
    const ChatProtocol::Acknowledgement ack = ChatProtocol::parseAcknowledgement(data);
    if (!ack.ok) {
        qCWarning(appLog) << "json error!";
        return;
    }
    // The acknowledged message leaves the outbox for good and its card turns to success, which
    // also clears its unsent mark.
    m_outbox.remove(ack.messageId);
    showDelivery(ack.messageId, QStringLiteral("success"));
}

void ChatSession::onSendFailed(const QString &messageId)
{
    const ChatOutbox::Entry *entry = m_outbox.find(messageId);
    // Requeued only when the record is still in the outbox, the socket is not up and the
    // conversation goes on; otherwise it is marked Failed for resend, and an id missing from the
    // outbox still gets the fail status.
    if (entry && m_link != Link::Up && conversationGoesOn()) {
        // Lost with the connection, not refused: it goes again by itself
        // once the socket is back.
        m_outbox.setState(messageId, ChatOutbox::State::Queued);
        showDelivery(messageId, QStringLiteral("waiting"));
        return;
    }
    if (entry)
        m_outbox.setState(messageId, ChatOutbox::State::Failed);
    showDelivery(messageId, QStringLiteral("fail"));
}

void ChatSession::onUploadDone(const QString &webUrl, const QByteArray &data)
{
    const ChatProtocol::UploadResult upload = ChatProtocol::parseUploadResult(data);
    if (!upload.ok) {
        qCWarning(appLog) << "json error!";
        return;
    }
    // Only an upload still awaited becomes a message: one the watch already
    // reported failed stays failed until the user retries (a retry's own
    // upload is then awaited again), and a second answer for the same
    // upload sends nothing twice.
    if (m_uploads.remove(upload.messageId) == 0) {
        qCInfo(appLog) << "upload answer no longer awaited";
        return;
    }
    // The content is webUrl, '/', the server's file path and the file name joined as they are:
    // "W", "dir/" and "a.png" give "W/dir/a.png". The outbox entry stays Sent until onAck.
    const QJsonObject content{
        {QStringLiteral("content"), QString(webUrl + QLatin1Char('/') + upload.fileUrl + upload.fileName)},
        {QStringLiteral("filename"), upload.fileName},
        {QStringLiteral("filesize"), AttachmentRules::sizeText(upload.fileSize)},
    };
    Q_EMIT sendMessageSignals(ChatProtocol::messageBody(m_customerToken, m_session, upload.messageId,
                                                        AttachmentRules::uploadMessageType(upload.fileName), content));
}

void ChatSession::onUploadFailed(const QString &messageId)
{
    // An upload no longer awaited (already failed, or answered) stays as it is.
    if (m_uploads.remove(messageId) == 0)
        return;
    // The watch stops with the last awaited upload, as in checkUploads.
    if (m_uploads.isEmpty())
        m_uploadWatch.stop();
    if (m_outbox.find(messageId))
        m_outbox.setState(messageId, ChatOutbox::State::Failed);
    // Shown as failed even when the outbox no longer has the entry.
    showDelivery(messageId, QStringLiteral("fail"));
}

// --- the socket ----------------------------------------------------------------

void ChatSession::onSocketConnected()
{
    // Taken before m_link changes: only a lost connection had the header showing the reconnecting
    // line, so only then is it put back to online.
    const bool wasLost = m_link == Link::Reconnecting;
    m_reconnectTimer.stop();
    m_reconnectAttempt = 0;
    m_link = Link::Up;
    if (wasLost)
        showLink();
    // Everything queued while the socket was away goes now, oldest first.
    flush();
}

void ChatSession::onSocketLost()
{
    // A socket lost after the conversation ended is not reconnected.
    if (!conversationGoesOn()) {
        m_link = Link::Down;
        return;
    }
    // Only the first loss of a run requeues; later losses while reconnecting just schedule the
    // next try.
    const bool first = m_link != Link::Reconnecting;
    m_link = Link::Reconnecting;
    if (first) {
        // What was on the wire without an acknowledgement goes again, under
        // its own id, once the socket is back.
        for (const ChatOutbox::Entry &entry : m_outbox.entries()) {
            // Attachments stay Sent: their uploads are followed by the upload watch and
            // onUploadFailed.
            if (entry.state == ChatOutbox::State::Sent && !isAttachment(entry.record.type)) {
                m_outbox.setState(entry.record.messageId, ChatOutbox::State::Queued);
                showDelivery(entry.record.messageId, QStringLiteral("waiting"));
            }
        }
        qCInfo(appLog) << "chat socket lost; reconnecting";
    }
    scheduleReconnect();
    showLink();
}

void ChatSession::onNetworkChanged(bool online)
{
    if (!online) {
        // No reconnect is tried while offline; the header switches to its offline line if it was
        // reconnecting.
        m_reconnectTimer.stop();
        if (m_link == Link::Reconnecting)
            showLink();
        return;
    }
    // Without a session the network's return matters only for queued messages, and a wait in the
    // agent queue is left as it is.
    if (!hasSession() && m_state != State::WaitingForAgent) {
        // Messages typed while offline start the conversation they wait for.
        if (!m_outbox.queuedIds().isEmpty() && (!m_robotRequested || m_robotRequest.hasExpired()))
            startRobotSession();
        return;
    }
    // A lost or closed socket is tried again at once with the count reset, so the next scheduled
    // delay is reconnectDelayMs(1); an open socket just sends what waited.
    if (m_link == Link::Reconnecting || m_link == Link::Down) {
        m_link = Link::Reconnecting;
        m_reconnectTimer.stop();
        m_reconnectAttempt = 0;
        reconnectNow();
    } else {
        flush();
    }
}

void ChatSession::onServerReachable()
{
    // Acts only while a try is scheduled: the wait is skipped and the count starts again.
    if (m_link != Link::Reconnecting || !m_reconnectTimer.isActive())
        return;
    m_reconnectTimer.stop();
    m_reconnectAttempt = 0;
    reconnectNow();
}

void ChatSession::scheduleReconnect()
{
    // A running timer is left alone, so repeated losses do not push the try back; offline nothing
    // is scheduled, and onNetworkChanged starts again.
    if (m_reconnectTimer.isActive() || !isOnline())
        return;
    // m_reconnectScale multiplies the delay, e.g. attempt 2 at scale 0.5 waits 2000 ms instead of
    // 4000.
    m_reconnectTimer.start(int(reconnectDelayMs(m_reconnectAttempt) * m_reconnectScale));
}

void ChatSession::reconnectNow()
{
    if (!conversationGoesOn() || m_link == Link::Up)
        return;
    if (!isOnline()) {
        showLink(); // the network's return starts it again
        return;
    }
    // Counted before the next delay is chosen: the first try after onSocketLost waits 1000 ms, the
    // next one scheduled here 2000 ms.
    ++m_reconnectAttempt;
    qCInfo(appLog) << "chat socket reconnect, attempt" << m_reconnectAttempt;
    Q_EMIT createSocket(m_customerToken);
    // Until the socket reports itself connected, the next attempt waits.
    scheduleReconnect();
    showLink();
}

// --- the page ------------------------------------------------------------------

void ChatSession::onPageReady()
{
    // After the first call, later calls return at once, so outbox cards are never shown twice.
    if (m_outboxShown)
        return;
    m_outboxShown = true;
    for (const ChatOutbox::Entry &entry : m_outbox.entries()) {
        ChatRecord record = entry.record;
        // File icons are made again from the stored path.
        if (record.type == QLatin1String("File") && m_env.fileIcon)
            record.fileIcon = m_env.fileIcon(record.content);
        showRecord(record);
        // Entries still Sent or Queued show as waiting and Failed ones as fail; either way they
        // get an unsent mark.
        showDelivery(record.messageId,
                     entry.state == ChatOutbox::State::Failed ? QStringLiteral("fail") : QStringLiteral("waiting"));
    }
    const Salvage::Report &salvage = m_outbox.salvageReport();
    // A damaged outbox file is reported with how many messages were recovered and how many lost.
    if (salvage.damaged)
        notice(salvageNotice(salvage.recovered, salvage.lost));
}

void ChatSession::onDownloadFinished(const QString &messageId, const QString &localPath)
{
    auto it = m_downloads.find(messageId);
    // An id not awaited, or already finished, is ignored.
    if (it == m_downloads.end())
        return;
    ChatRecord record = it.value();
    m_downloads.erase(it);
    record.content = localPath;
    // An empty path means the download failed: nothing is stored and the card turns failed;
    // otherwise the history keeps the local path with the full date and time.
    if (!localPath.isEmpty() && m_env.store) {
        ChatRecord stored = record;
        m_env.store(stored);
    }
    record.datetime = nowTime();
    QJsonObject page = recordToPageObject(record);
    page.insert(QStringLiteral("state"), localPath.isEmpty() ? QStringLiteral("failed") : QStringLiteral("done"));
    Q_EMIT pageCall(QStringLiteral("recvMessage"), page);
}

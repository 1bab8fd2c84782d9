// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/attachmentrules.h"
#include "chat/chatoutbox.h"
#include "chat/chatprotocol.h"
#include "chat/chatrecord.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

// What a conversation asks of the program around it. Every member may stay
// empty; each has a harmless default.
struct ChatEnvironment
{
    // Whether the network is up (default: it is).
    std::function<bool()> online;
    // Keeps a record in the history; may rewrite its content (emoticons).
    std::function<void(ChatRecord &)> store;
    // Text with emoticon codes turned into image tags.
    std::function<QString(const QString &)> convertEmoticons;
    // The escape code of a built-in emoticon image name ("12.png"), or empty.
    std::function<QString(const QString &)> emoticonCode;
    // A data URL for a built-in picture (":/images/Robot.png").
    std::function<QString(const QString &)> imageDataUrl;
    // The icon data URL shown with a file the user sends.
    std::function<QString(const QString &)> fileIcon;
    // "system_product_name" of the robot-session request.
    std::function<QString()> productName;
    // The machine-identity map ("isVM", "HWID", "OSID", "systemMac") and code.
    std::function<QVariantMap()> machineIdentity;
    std::function<QString()> systemCode;
    // Whether older history can be shown (the page's history button).
    std::function<bool()> hasHistory;
};

/*
 * One Online Support conversation, without any display.
 *
 * Events come in through the public functions (the user's input, the API
 * client's replies and frames, the page's requests); what follows from them
 * goes out as signals: requests for the API client, calls for the page,
 * notices. The controller widget only connects these to the client, the web
 * view and the input box.
 *
 * Every message the user sends enters the outbox (on disk) and stays there
 * until the server acknowledges it. One gate decides whether it goes now or
 * waits: it waits while there is no session, while an agent queue is busy,
 * while the network is down and while the chat socket is reconnecting, and
 * leaves by itself, in order, under its own id, once all is well again. A
 * lost socket is reopened with a growing delay for as long as the
 * conversation lasts; the session is kept.
 *
 * What the robot and the agents send is kept in the history here, under the
 * name and avatar the server gives with it.
 */
class ChatSession : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatSession)

public:
    enum class SendResult { Sent, Queued, Refused };

    enum class State {
        None,            // no session
        InSession,       // with the robot or an agent
        WaitingForAgent, // in a busy agent queue
        Refused,         // a hand-over refusal the server named by its own code
    };

    enum class Link {
        Down,         // no socket, none wanted
        Connecting,   // the first connection of a session is on its way
        Up,           // connected
        Reconnecting, // lost during the conversation; trying again
    };

    explicit ChatSession(const QString &outboxPath = ChatOutbox::defaultPath(), QObject *parent = nullptr);
    ~ChatSession() override;

    void setEnvironment(ChatEnvironment environment) { m_env = std::move(environment); }
    ChatEnvironment &environment() { return m_env; }

    // The local account the user's messages go out under; called again when
    // it changes. A running session keeps the token it started with.
    void setAccount(const QString &userName, const QString &userUuid, const QString &userIcon);
    // The account is still being read: a robot session (whose token is made
    // of the account) waits for the next setAccount.
    void awaitAccount() { m_accountAwaited = true; }
    bool accountAwaited() const { return m_accountAwaited; }
    // Back-off of socket reconnection, milliseconds, for attempt 0, 1, ...
    static int reconnectDelayMs(int attempt);
    // Tests shorten the back-off with a scale below 1.
    void setReconnectScale(double scale) { m_reconnectScale = scale; }
    // An upload without an answer for this long is reported failed. This
    // watch is the one clock of an attachment until its upload is answered;
    // an answer that comes after it struck changes nothing.
    void setUploadTimeout(int ms);

    State state() const { return m_state; }
    // The state as the server's codes name it: 0, 1000, 2001 or the refusal.
    int stateCode() const;
    Link link() const { return m_link; }
    SessionId sessionId() const { return m_session; }
    bool hasSession() const { return m_session.isSet(); }
    QString customerToken() const { return m_customerToken; }
    QString assistantName() const { return m_assistantName; }
    QString assistantIcon() const { return m_assistantIcon; }
    QString userName() const { return m_userName; }
    QString userIcon() const { return m_userIcon; }
    QString userUuid() const { return m_userUuid; }
    int robotLogId() const { return m_robotLogId; }
    const ChatOutbox &outbox() const { return m_outbox; }
    QStringList pendingIds() const { return m_outbox.queuedIds(); }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    // The last text the user typed (carried into a ticket when no agent is
    // available).
    QString lastQuestion() const { return m_lastQuestion; }

    QString makeCustomerToken() const;

    // --- the user ----------------------------------------------------------
    // Sent or Queued: the caller clears the input box; Refused: it keeps it.
    SendResult sendText(const QString &input);
    // Pieces sent as one text (the system versions).
    void sendPieces(const QStringList &pieces);
    // A refusal verdict (the caller shows its text) or Accepted when the
    // file goes out or waits.
    AttachmentRules::Verdict sendAttachment(const QString &path);
    void askForAgent();
    void rate(const QString &appraise);
    // The page's retry of a message that failed: same id, where it stands.
    bool resend(const QString &messageId);
    // The user or the program ends the conversation.
    void closeConversation();

    // --- the server -------------------------------------------------------
    void startRobotSessionIfNone();
    void startRobotSession();
    void onRobotSession(const QByteArray &data);
    void onFrame(const QByteArray &data);
    void onAck(const QByteArray &data);
    void onSendFailed(const QString &messageId);
    void onAgentAssigned(const QByteArray &data);
    void onAgentRefused(int code, const QString &errorStr);
    void onUploadDone(const QString &webUrl, const QByteArray &data);
    // The API client gave up on an upload: failed at once, not after the
    // watch's time.
    void onUploadFailed(const QString &messageId);
    void onSocketConnected();
    // The socket went away, or an attempt to open it failed.
    void onSocketLost();
    void onNetworkChanged(bool online);
    // A check found the support server answering: a reconnection waiting
    // for its next try goes at once, with the back-off started anew.
    void onServerReachable();

    // --- the page ---------------------------------------------------------
    // Shows the header again and, once per run, what the outbox kept from
    // an earlier one: failed messages with their retry, the rest waiting.
    void onPageReady();
    // A received file has been downloaded to localPath (empty: it failed).
    void onDownloadFinished(const QString &messageId, const QString &localPath);
    // A transient notice in the page.
    void notice(const QString &text);

    static QString nowFull();
    static QString nowTime();

Q_SIGNALS:
    // to the API client
    void sendStartRobotSession(const QByteArray &data);
    void createSocket(const QString &customerToken);
    void closeWebSocket();
    void sendMessageSignals(const QByteArray &data);
    void uploadFile(const QString &url, const QString &messageId);
    void turntoAgent(const QByteArray &data);
    void sendSurvey(const QByteArray &data);

    // to the page: function name and its JSON argument
    void pageCall(const QString &function, const QJsonObject &argument);
    // a received file to fetch; onDownloadFinished() completes it
    void downloadRequested(const QString &messageId, const QUrl &url);
    // the robot or an agent said something (for a desktop notification)
    void answerArrived(const QString &from, const QString &text);

private:
    enum class Origin { Typed, Pieces, Attachment, Retry };
    enum class Route { Now, Wait, Refuse };
    // The one place that decides whether a message goes now.
    Route route(Origin origin);
    void admit(const ChatRecord &record, Route route);

    ChatRecord sentRecord(const QString &type, const QString &content) const;
    ChatRecord receivedRecord(const QString &name, const QString &icon) const;
    void storeAndShow(ChatRecord record);
    void showRecord(const ChatRecord &record, const QString &function = QStringLiteral("recvMessage"));
    void showDelivery(const QString &messageId, const QString &status);
    void showAssistantHeader();
    void showSessionStatus(const QString &text, int code);
    void showLink();
    void adoptAgent(const QString &name, const QString &avatar);
    void handleEvent(const ChatProtocol::FrameEvent &event);
    void dispatch(const ChatOutbox::Entry &entry);
    void flush();
    bool isOnline() const { return !m_env.online || m_env.online(); }
    bool conversationGoesOn() const { return hasSession() || m_state == State::WaitingForAgent; }
    void scheduleReconnect();
    void reconnectNow();
    void checkUploads();
    QString picture(const QString &resource) const;
    QString convert(const QString &text) const;

    State m_state = State::None;
    int m_refusalCode = 0;
    Link m_link = Link::Down;
    SessionId m_session;
    QString m_customerToken;
    QString m_assistantName;
    QString m_assistantIcon = QStringLiteral(":/images/Avatar.svg");
    QString m_robotName;
    QString m_robotIcon;
    QString m_userIcon = QStringLiteral(":/images/user.png");
    QString m_userName;
    QString m_userUuid;
    QString m_lastQuestion;
    int m_robotLogId = -1;
    bool m_outboxShown = false;
    QDeadlineTimer m_robotRequest{QDeadlineTimer::Forever};
    bool m_robotRequested = false;
    bool m_accountAwaited = false;
    bool m_robotDeferred = false; // a robot session was asked for while the account was awaited

    ChatOutbox m_outbox;
    QHash<QString, ChatRecord> m_downloads;
    // Messages the page shows as waiting or failed: told when they go.
    QSet<QString> m_markedUnsent;

    QHash<QString, QDeadlineTimer> m_uploads;
    QTimer m_uploadWatch;
    int m_uploadTimeoutMs = 120000;

    QTimer m_outboxSave;

    QTimer m_reconnectTimer;
    int m_reconnectAttempt = 0;
    double m_reconnectScale = 1.0;

    ChatEnvironment m_env;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/attachmentrules.h"
#include "chat/chatoutbox.h"
#include "chat/chatrecord.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

#include <functional>

/*
 * One Online Support conversation, without any display.
 *
 * Events come in through the public functions (the user's input, the API
 * client's replies and frames, the page's requests); what follows from them
 * goes out as signals: requests for the API client, script calls for the
 * page, notices. The controller widget only connects these to the client,
 * the web view and the input box.
 *
 * State: sessionState 0 (none), 1000 (in a session with robot or agent),
 * 2001 (waiting in a busy agent queue) or another refusal code as the
 * server sent it; subSessionId is the server's session id, zero when there
 * is none. Messages wait in the outbox (on disk) from the moment the user
 * sends them until the server acknowledges them; those waiting for a session
 * are flushed when the socket connects, those that failed are offered for
 * resend with their own message id.
 *
 * Every JSON text produced here is the indented form with white space
 * between tokens collapsed (the API client's rule): blanks inside a message
 * are sent as the user typed them.
 */
class ChatSession : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatSession)

public:
    enum class SendResult { Sent, Queued, Refused };

    explicit ChatSession(const QString &outboxPath = ChatOutbox::defaultPath(), QObject *parent = nullptr);
    ~ChatSession() override;

    // Sources the session asks; each has a harmless default.
    void setOnlineSource(std::function<bool()> online) { m_online = std::move(online); }
    // Keeps a record in the history; may rewrite its content (emoticons).
    void setRecordStore(std::function<void(ChatRecord &)> store) { m_store = std::move(store); }
    // Text with emoticon codes turned into image tags.
    void setEmoticonConverter(std::function<QString(const QString &)> convert) { m_convert = std::move(convert); }
    // The escape code of a built-in emoticon image name ("12.png"), or empty.
    void setEmoticonCodes(std::function<QString(const QString &)> code) { m_emoticonCode = std::move(code); }
    // A data URL for a built-in picture (":/images/Robot.png").
    void setImageDataUrl(std::function<QString(const QString &)> url) { m_imageDataUrl = std::move(url); }
    // The icon data URL shown with a file the user sends.
    void setFileIconSource(std::function<QString(const QString &)> icon) { m_fileIcon = std::move(icon); }
    // "system_product_name" of the robot-session request.
    void setProductName(std::function<QString()> name) { m_productName = std::move(name); }
    // The machine-identity map ("isVM", "HWID", "OSID", "systemMac") and code.
    void setMachineIdentity(std::function<QVariantMap()> identity, std::function<QString()> systemCode);

    // Whether older history can be shown (the page's history button).
    void setHistorySource(std::function<bool()> hasHistory) { m_hasHistory = std::move(hasHistory); }

    void setAccount(const QString &userName, const QString &userUuid, const QString &userIcon);
    // Back-off of socket reconnection, milliseconds, for attempt 0, 1, ...
    static int reconnectDelayMs(int attempt);
    // Tests shorten the back-off with a scale below 1.
    void setReconnectScale(double scale) { m_reconnectScale = scale; }

    int sessionState() const { return m_state; }
    double subSessionId() const { return m_subSessionId; }
    bool hasSession() const;
    QString customerToken() const { return m_customerToken; }
    QString assistantName() const { return m_assistantName; }
    QString assistantIcon() const { return m_assistantIcon; }
    QString userName() const { return m_userName; }
    QString userIcon() const { return m_userIcon; }
    int robotLogId() const { return m_robotLogId; }
    const ChatOutbox &outbox() const { return m_outbox; }
    QStringList pendingIds() const { return m_outbox.queuedIds(); }
    bool reconnectPending() const { return m_reconnectTimer.isActive(); }
    // An upload without an answer for this long is reported failed.
    void setUploadTimeout(int ms) { m_uploadTimeoutMs = ms; }

    QString makeCustomerToken() const;

    // --- the user ----------------------------------------------------------
    // Sent or Queued: the caller clears the input box; Refused: it keeps it.
    SendResult sendText(const QString &input);
    void sendShortcut(const QStringList &pieces);
    // A refusal verdict (the caller shows its text) or Accepted when the
    // file goes out or waits for a session.
    AttachmentRules::Verdict sendAttachment(const QString &path);
    void robotTurntoAgent();
    void sendAnswerAppraise(const QString &appraise);
    // The page's retry of a failed message: same id, current session.
    bool resend(const QString &messageId);
    // The page's retry of a failed text, which it hands back as a question:
    // the newest failed message with that text goes again under its own id
    // and is shown again. False when no failed message has that text.
    bool resendText(const QString &text);
    void closeSession();

    // --- the server -------------------------------------------------------
    void startRobotSessionIfNone();
    void startRobotSession();
    void robotSessionData(const QByteArray &data);
    void recieveMessage(const QByteArray &data);
    void recieveMessageRet(const QByteArray &data);
    void receiveMessageFailedRet(const QString &messageId);
    void turnToAgentS(const QByteArray &data);
    void turnToAgentF(int code, const QString &errorStr);
    void uploadFileSuccess(const QString &webUrl, const QByteArray &data);
    // The socket reports itself connected: stop reconnecting, flush.
    void socketConnected();
    // The socket went away without the conversation ending.
    void socketDropped();
    void networkChanged(bool online);
    // Flushes the queued messages (the client's socketCreated).
    void createSocketSlot();

    // --- the page ---------------------------------------------------------
    void saveReceiveMessage(const QString &text);
    // Shows the header again and, once per run, what the outbox kept from
    // an earlier one, marked failed so the page offers its resend.
    void pageLoaded();
    // A received file has been downloaded to localPath (empty: it failed).
    void downloadFinished(const QString &messageId, const QString &localPath);
    void floatingMessageType(const QString &text);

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
    // a received file to fetch; downloadFinished() completes it
    void downloadRequested(const QString &messageId, const QUrl &url);
    // the robot or an agent said something (for a desktop notification)
    void answerArrived(const QString &from, const QString &text);

private:
    QByteArray messageBody(const QString &type, const QString &messageId, const QJsonObject &data) const;
    ChatRecord sentRecord(const QString &type, const QString &content) const;
    ChatRecord assistantRecord() const;
    void storeAndShow(ChatRecord record);
    void showRecord(const QString &function, const ChatRecord &record);
    void showAssistantHeader();
    void showSessionStatus(const QString &text, int code);
    void handleRobotAnswer(const QJsonObject &frame);
    void dispatch(const ChatOutbox::Entry &entry);
    bool isOnline() const { return !m_online || m_online(); }
    void scheduleReconnect();
    void reconnectNow();

    int m_state = 0;
    double m_subSessionId = 0;
    QString m_customerToken;
    QString m_assistantName;
    QString m_assistantIcon = QStringLiteral(":/images/Avatar.svg");
    QString m_userIcon = QStringLiteral(":/images/user.png");
    QString m_userName;
    QString m_userUuid;
    int m_robotLogId = -1;
    bool m_outboxShown = false;

    ChatOutbox m_outbox;
    QHash<QString, ChatRecord> m_downloads;

    QHash<QString, QDeadlineTimer> m_uploads;
    QTimer m_uploadWatch;
    int m_uploadTimeoutMs = 120000;
    void checkUploads();

    QTimer m_outboxSave;

    QTimer m_reconnectTimer;
    int m_reconnectAttempt = 0;
    double m_reconnectScale = 1.0;

    std::function<bool()> m_online;
    std::function<void(ChatRecord &)> m_store;
    std::function<QString(const QString &)> m_convert;
    std::function<QString(const QString &)> m_emoticonCode;
    std::function<QString(const QString &)> m_imageDataUrl;
    std::function<QString(const QString &)> m_fileIcon;
    std::function<QString()> m_productName;
    std::function<QVariantMap()> m_identity;
    std::function<QString()> m_systemCode;
    std::function<bool()> m_hasHistory;

};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QStringList>

class Devicetree;
class ServiceInfoConfig;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class QUrl;
class ChatSocket;
class TicketUpload;

/*
 * The one object through which the program talks to the support server.
 *
 * Lives in the worker thread owned by the main window: every slot is reached
 * through a queued connection and every signal is delivered back queued, so
 * arguments cross as value copies. The network manager and the chat socket
 * are created on first use, that is in the worker thread, and never touched
 * from another one.
 *
 * HTTP: every finished reply, whatever request it answers, goes through
 * requestFinished(), which routes it by the last segment of its path
 * ("agents", "createticker", "turn_agent"...; see server/replyroute.h).
 *
 * Chat: the socket and its stop-and-wait queue are a ChatSocket
 * (server/chatsocket.h); this class opens it with the customer token and
 * passes its news on under the names the chat page knows.
 */
class DSocketClient : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DSocketClient)

public:
    // Both texts empty: host and port from config, https and wss with
    // certificate checks. Otherwise plain http and ws to the given server.
    // Support data from the server goes to store.  config and store default
    // to the process-wide instances; tests hand in their own.
    explicit DSocketClient(const QString &host = QString(), const QString &port = QString(),
                           QObject *parent = nullptr, ServiceInfoConfig *config = nullptr,
                           Devicetree *store = nullptr);
    ~DSocketClient() override;

    bool plainTransport() const { return m_plainTransport; }
    QString httpBase() const { return m_httpBase; }
    QString chatSocketUrl() const { return m_chatSocketUrl; }
    QString openApiToken() const { return m_openApiToken; }

    // httpBase + path + "?" + the signed query for uname.
    QString signedUrl(const QString &path, const QString &uname) const;

public Q_SLOTS:
    void initServerUrl(const QString &serverUrl, const QString &serverPort);
    // The signed query (without "?") for the current open-API token.
    QString getSendUrlInfo();

    // HTTP side
    void getAllMessages();
    void getDeviceTree(const QString &urlInfo);
    void getAllCustomerInfo(const QString &urlInfo);
    void getSupportWebUrl(const QString &urlInfo);
    void searchCustomerInfo(const QByteArray &byteArray);
    void createUser(const QByteArray &data);
    void sendTicket(const QString &userName, const QByteArray &tickerValue, const QByteArray &categoryValue,
                    const QStringList &strFilePath);
    // Aborts the ticket upload in flight, if any; the form was told already.
    void cancelTicket();
    void onGetUserAvatar(const QString &avatarUrl);
    void uploadFile(const QString &filePath, const QString &msgId);

    // chat side
    void createSocket(const QString &custom);
    void closeSocket();
    void sendMessage(const QByteArray &data);
    void sendSession(const QByteArray &data);
    void createRobotSession(const QByteArray &data);
    void turntoAgent(const QByteArray &data);
    void sendSurveyOption(const QByteArray &data);

Q_SIGNALS:
    void initCustomerInfo(const QByteArray &array);
    void initSupportWebUrl(const QString &url);
    void customerInfo(const QByteArray &data);
    // Every "createticker" reply that is JSON: the "ticket_id" when the code
    // is the success code, else 0. 64 bits: ids above 2^24 stay exact.
    void ticketComplete(qlonglong networkOrder);
    // The outcome of the number-th ticket posted (1, 2, ...), whatever the
    // reply was: its id (0 without), why it has none (TicketUpload::Failure),
    // the HTTP status (0 when none came) and whether the whole body had left.
    void ticketFinished(quint64 number, qlonglong ticketId, int failure, int httpStatus, bool bodySent);
    void updateProgress(const QString &proGress);
    // Bytes of the ticket upload sent so far, of total.
    void ticketUploadProgress(qint64 sent, qint64 total);
    void postFaild(); // spelled so on purpose: the consultation page connects to this name
    void unlockConsultation();
    void avatarPixmap(const QPixmap &pix);
    void uploadFileRet(const QString &webUrl, const QByteArray &data);
    // A chat file's upload ended without an answer that makes it a message
    // (the file unreadable, a network or HTTP error, a body that is no
    // answer): the chat may tell the user at once instead of waiting.
    void uploadFileFailed(const QString &msgId);
    void turnToAgentSuccess(const QByteArray &data);
    void turnToAgentFault(int code, const QString &status);
    void robotSessionData(const QByteArray &data);
    void sessionClose(const QByteArray &data);
    // The "value" of a device-tree reply; the store reads it (see the constructor).
    void deviceTreeData(const QByteArray &data);

    void socketCreated();
    void connectStatus(uchar state);
    void receiveMessage(const QByteArray &data);
    void receiveMessageRet(const QByteArray &data);
    void receiveMessageFailedRet(const QString &messageID);

private Q_SLOTS:
    void requestFinished(QNetworkReply *reply);
    void updateUploadProcess(qint64 currentProcess, qint64 totalProcess);
    // One frame from the server (the socket's, or a fuzzer's).
    void textReceived(const QString &msg);

private:
    QNetworkAccessManager *manager();
    QNetworkRequest &sharedRequest(const QUrl &url);
    QNetworkReply *get(const QString &url);
    QNetworkReply *postJson(const QString &url, const QByteArray &body);
    void handleReply(QNetworkReply *reply);

    Devicetree *const m_store;
    bool m_plainTransport = false;
    QString m_httpBase;
    QString m_chatSocketUrl;
    QString m_openApiToken;

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkRequest m_request;
    TicketUpload *m_tickets = nullptr;

    ChatSocket *m_chat = nullptr;
};

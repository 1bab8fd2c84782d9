// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/dsocketclient.h"

#include "common/logcategory.h"
#include "server/chatsocket.h"
#include "server/httpparts.h"
#include "server/jsontext.h"
#include "server/logencrypt.h"
#include "server/replyroute.h"
#include "server/serviceinfoconfig.h"
#include "server/ticketupload.h"
#include "server/urlsigner.h"
#include "supportdata/devicetree.h"

#include <QBuffer>
#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QScopeGuard>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

namespace {

const QString kMessageId = QStringLiteral("message_id");
// The message id a chat file's upload reply belongs to.
constexpr char kChatUploadId[] = "tssChatUploadId";

QUrl toUrl(const QString &text)
{
    // Names and tokens are appended to queries unencoded; the tolerant parser
    // percent-encodes whatever a URL may not hold as it is.
    return QUrl(text, QUrl::TolerantMode);
}

void disablePeerVerification(QNetworkRequest &request)
{
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(ssl);
}

const char *errorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? name : "UnknownNetworkError";
}

} // namespace

DSocketClient::DSocketClient(const QString &host, const QString &port, QObject *parent, ServiceInfoConfig *config,
                             Devicetree *store)
    : QObject(parent)
    , m_store(store ? store : Devicetree::instance())
    , m_tickets(new TicketUpload(this))
    , m_chat(new ChatSocket(this))
{
    QString serverHost = host;
    QString serverPort = port;
    if (host.isEmpty() && port.isEmpty()) {
        if (!config)
            config = ServiceInfoConfig::instance();
        serverHost = config->serviceUrl();
        serverPort = config->servicePort();
        m_plainTransport = false;
    } else {
        m_plainTransport = true;
    }
    initServerUrl(serverHost, serverPort);

    connect(m_tickets, &TicketUpload::stalled, this, &DSocketClient::postFaild);
    connect(m_tickets, &TicketUpload::progress, this, &DSocketClient::updateUploadProcess);
    connect(m_tickets, &TicketUpload::finished, this, &DSocketClient::ticketFinished);

    // The chat socket's news under the names the chat page knows. A lost
    // connection, or an attempt that never connected, is state 0: the
    // conversation decides when to try again.
    connect(m_chat, &ChatSocket::connected, this, [this] {
        Q_EMIT socketCreated();
        Q_EMIT connectStatus(1);
    });
    connect(m_chat, &ChatSocket::disconnected, this, [this] { Q_EMIT connectStatus(0); });
    connect(m_chat, &ChatSocket::connectFailed, this, [this] { Q_EMIT connectStatus(0); });
    connect(m_chat, &ChatSocket::messageFrame, this, &DSocketClient::receiveMessage);
    connect(m_chat, &ChatSocket::ackFrame, this, &DSocketClient::receiveMessageRet);
    connect(m_chat, &ChatSocket::messageFailed, this, &DSocketClient::receiveMessageFailedRet);

    // The store takes the support data in by itself, at once in this thread
    // (it is safe for that), so the pages never wait for a large tree.
    connect(this, &DSocketClient::deviceTreeData, m_store, &Devicetree::parseDeviceTree, Qt::DirectConnection);
    connect(this, &DSocketClient::customerInfo, m_store, &Devicetree::parseCustomers, Qt::DirectConnection);
}

DSocketClient::~DSocketClient() = default;

void DSocketClient::initServerUrl(const QString &serverUrl, const QString &serverPort)
{
    const QString authority = serverUrl + QLatin1Char(':') + serverPort;
    if (m_plainTransport) {
        m_httpBase = QStringLiteral("http://") + authority;
        m_chatSocketUrl = QStringLiteral("ws://") + authority + QStringLiteral("/im/v1/chat");
        disablePeerVerification(m_request);
    } else {
        m_httpBase = QStringLiteral("https://") + authority;
        m_chatSocketUrl = QStringLiteral("wss://") + authority + QStringLiteral("/im/v1/chat");
    }
}

QString DSocketClient::signedUrl(const QString &path, const QString &uname) const
{
    return m_httpBase + path + QLatin1Char('?') + UrlSigner::signedQuery(uname, UrlSigner::signingTimestamp());
}

QString DSocketClient::getSendUrlInfo()
{
    return UrlSigner::signedQuery(m_openApiToken, UrlSigner::signingTimestamp());
}

QNetworkAccessManager *DSocketClient::manager()
{
    // Created on first use so that it belongs to the worker thread, not to
    // the GUI thread that constructed the client.
    if (!m_manager) {
        m_manager = new HttpParts::CappedNetworkAccessManager(this);
        connect(m_manager, &QNetworkAccessManager::finished, this, &DSocketClient::requestFinished);
    }
    return m_manager;
}

QNetworkRequest &DSocketClient::sharedRequest(const QUrl &url)
{
    m_request.setUrl(url);
    return m_request;
}

QNetworkReply *DSocketClient::get(const QString &url)
{
    return manager()->get(sharedRequest(toUrl(url)));
}

QNetworkReply *DSocketClient::postJson(const QString &url, const QByteArray &body)
{
    QNetworkRequest request;
    if (m_plainTransport)
        disablePeerVerification(request);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setUrl(toUrl(url));
    return manager()->post(request, body);
}

// --- HTTP operations ---------------------------------------------------------

void DSocketClient::getAllMessages()
{
    // One query for the three requests; the tree goes first because matching
    // agents to leaves needs it (the replies may still finish in any order).
    const QString urlInfo = getSendUrlInfo();
    getDeviceTree(urlInfo);
    getAllCustomerInfo(urlInfo);
    getSupportWebUrl(urlInfo);
}

void DSocketClient::getDeviceTree(const QString &urlInfo)
{
    get(m_httpBase + QStringLiteral("/api/getDeviceTree?") + urlInfo);
}

void DSocketClient::getAllCustomerInfo(const QString &urlInfo)
{
    get(m_httpBase + QStringLiteral("/api/agents?") + urlInfo);
}

void DSocketClient::getSupportWebUrl(const QString &urlInfo)
{
    get(m_httpBase + QStringLiteral("/api/serviceUrl?") + urlInfo);
}

void DSocketClient::searchCustomerInfo(const QByteArray &byteArray)
{
    const QString url = m_httpBase + QStringLiteral("/api/agentinfo?") + getSendUrlInfo();
    manager()->post(sharedRequest(toUrl(url)), byteArray);
}

void DSocketClient::createUser(const QByteArray &data)
{
    postJson(signedUrl(QStringLiteral("/api/createuser"), UrlSigner::localAccountName()), data);
}

void DSocketClient::sendTicket(const QString &userName, const QByteArray &tickerValue,
                               const QByteArray &categoryValue, const QStringList &strFilePath)
{
    Q_UNUSED(userName)
    const QString query = UrlSigner::signedQuery(m_openApiToken, UrlSigner::ticketTimestamp());

    const QString url = m_httpBase + QStringLiteral("/api/createticker?") + query;
    if (appLog().isWarningEnabled())
        qCWarning(appLog).noquote() << "createticker postUrl" << encryptForLog(url.toUtf8());
    m_tickets->post(manager(), sharedRequest(toUrl(url)), tickerValue, categoryValue, strFilePath);
}

void DSocketClient::cancelTicket()
{
    m_tickets->cancel();
}

void DSocketClient::updateUploadProcess(qint64 currentProcess, qint64 totalProcess)
{
    Q_EMIT ticketUploadProgress(currentProcess, totalProcess);
    // Qt reports (0, 0) for a body of unknown size; a ratio of it would read "nan".
    if (totalProcess == 0)
        return;
    const float ratio = float(currentProcess) / float(totalProcess);
    Q_EMIT updateProgress(QString::number(ratio, 'g', 6));
}

void DSocketClient::onGetUserAvatar(const QString &avatarUrl)
{
    // Deliberate: redirects are followed (never to a less safe scheme), and,
    // the request being shared, for this client's later requests as well.
    m_request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // The account service may name a local picture by its bare path.
    manager()->get(sharedRequest(QUrl::fromUserInput(avatarUrl)));
}

void DSocketClient::uploadFile(const QString &filePath, const QString &msgId)
{
    if (filePath.isEmpty())
        return;
    auto *file = new QFile(filePath);
    if (!file->open(QIODevice::ReadOnly)) {
        qCWarning(appLog) << "open upload file fail";
        delete file;
        Q_EMIT uploadFileFailed(msgId);
        return;
    }

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    file->setParent(multiPart);
    multiPart->append(HttpParts::fileField(QStringLiteral("uploadfile"), HttpParts::baseName(filePath), file));
    QHttpPart idPart = HttpParts::formField(kMessageId, msgId.toUtf8());
    idPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    multiPart->append(idPart);

    const QString url = signedUrl(QStringLiteral("/im/v1/uploadfile"), m_openApiToken);
    QNetworkReply *reply = manager()->post(sharedRequest(toUrl(url)), multiPart);
    reply->setProperty(kChatUploadId, msgId);
    multiPart->setParent(reply);
    // The answer only comes once the whole file has gone: let go of it then.
    connect(reply, &QNetworkReply::readyRead, file, [file] { file->close(); });
}

// --- replies -------------------------------------------------------------------

void DSocketClient::requestFinished(QNetworkReply *reply)
{
    if (!TicketUpload::isCancelled(reply))
        handleReply(reply);
    reply->deleteLater();
}

void DSocketClient::handleReply(QNetworkReply *reply)
{
    // A chat upload that does not end as its message is reported failed,
    // whichever way out of here it takes.
    const QString uploadId = reply->property(kChatUploadId).toString();
    bool uploadAnswered = false;
    const auto reportUpload = qScopeGuard([&] {
        if (!uploadId.isEmpty() && !uploadAnswered) {
            qCWarning(appLog) << "upload failed";
            Q_EMIT uploadFileFailed(uploadId);
        }
    });
    // The URL carries the open-API token and a signature: never in clear.
    if (appLog().isWarningEnabled()) {
        qCWarning(appLog).noquote() << errorName(reply->error())
                                    << encryptForLog(reply->url().toString().toUtf8());
    }
    // The cap may strike only after the last byte is in (the reply then
    // finishes without an error), so it is checked here once more.
    const bool tooLarge =
        reply->property(HttpParts::kBodyTooLarge).toBool() || reply->bytesAvailable() > HttpParts::kMaxReplyBytes;
    if (tooLarge)
        qCWarning(appLog) << "reply body over" << HttpParts::kMaxReplyBytes << "bytes refused";
    const bool ticket = TicketUpload::isTicket(reply);
    if (tooLarge || reply->error() != QNetworkReply::NoError) {
        Q_EMIT unlockConsultation();
        qCWarning(appLog) << "server back error";
        if (ticket)
            m_tickets->finishWithError(reply);
        return;
    }

    const QByteArray body = reply->readAll();
    const QString name = reply->url().fileName(QUrl::FullyDecoded);
    const ReplyRoute::Outcome route = ReplyRoute::route(name, body);
    if (route.unlockConsultation)
        Q_EMIT unlockConsultation();
    // Only a JSON answer carries the ticket's outcome; anything else (no
    // body, a page of an intermediary, a picture) ends it as a bad answer.
    if (ticket && !route.ticket)
        m_tickets->finishWithBadAnswer(reply);

    switch (route.kind) {
    case ReplyRoute::Outcome::Image:
        // The pixmap made from the image is a raster one on the platforms
        // the program runs on, so it may be made in this thread.
        Q_EMIT avatarPixmap(QPixmap::fromImage(route.image));
        return;
    case ReplyRoute::Outcome::EmptyBody:
        qCWarning(appLog) << "server not back";
        return;
    case ReplyRoute::Outcome::BadJson:
        qCWarning(appLog) << "json error!";
        return;
    case ReplyRoute::Outcome::CodeError:
    case ReplyRoute::Outcome::Routed:
    case ReplyRoute::Outcome::UnknownPath:
        break;
    }

    if (route.turnToAgent) {
        if (route.turnToAgentOk)
            Q_EMIT turnToAgentSuccess(route.turnToAgentData);
        else
            Q_EMIT turnToAgentFault(route.code, route.turnToAgentMessage);
    }
    if (route.ticket) {
        Q_EMIT ticketComplete(route.ticketId);
        if (ticket)
            m_tickets->finishWithAnswer(reply, route.ticketId);
    }
    if (route.kind == ReplyRoute::Outcome::CodeError) {
        qCWarning(appLog) << "server code error" << route.code;
        return;
    }
    if (route.kind == ReplyRoute::Outcome::UnknownPath) {
        qCWarning(appLog).noquote() << "server back error" << name;
        return;
    }

    switch (route.target) {
    case ReplyRoute::Target::None:
        break;
    case ReplyRoute::Target::UploadFile:
        uploadAnswered = true;
        Q_EMIT uploadFileRet(m_httpBase + QStringLiteral("/im/v1/dl"), route.payload);
        break;
    case ReplyRoute::Target::DeviceTree:
        Q_EMIT deviceTreeData(route.payload);
        break;
    case ReplyRoute::Target::Customers:
        Q_EMIT customerInfo(route.payload);
        break;
    case ReplyRoute::Target::AgentInfo:
        Q_EMIT initCustomerInfo(route.payload);
        break;
    case ReplyRoute::Target::ServiceUrl:
        Q_EMIT initSupportWebUrl(route.text);
        break;
    case ReplyRoute::Target::CreateUser:
        m_openApiToken = route.text;
        if (appLog().isDebugEnabled())
            qCDebug(appLog).noquote() << "createuser create success" << encryptForLog(m_openApiToken.toUtf8());
        break;
    case ReplyRoute::Target::RobotSession:
        Q_EMIT robotSessionData(route.payload);
        break;
    }
}

// --- chat socket ---------------------------------------------------------------

void DSocketClient::createSocket(const QString &custom)
{
    m_chat->open(toUrl(m_chatSocketUrl + QStringLiteral("?customer_token=") + custom));
}

void DSocketClient::closeSocket()
{
    m_chat->close();
}

void DSocketClient::sendMessage(const QByteArray &data)
{
    m_chat->send(data);
}

void DSocketClient::textReceived(const QString &msg)
{
    m_chat->takeFrame(msg);
}

// --- JSON posts of the chat ----------------------------------------------------

void DSocketClient::sendSession(const QByteArray &data)
{
    postJson(signedUrl(QStringLiteral("/im/v1/session"), m_openApiToken), data);
}

void DSocketClient::createRobotSession(const QByteArray &data)
{
    postJson(signedUrl(QStringLiteral("/im/v1/urobot_session"), UrlSigner::localAccountName()), data);
}

void DSocketClient::turntoAgent(const QByteArray &data)
{
    postJson(signedUrl(QStringLiteral("/im/v1/turn_agent"), UrlSigner::localAccountName()), data);
}

void DSocketClient::sendSurveyOption(const QByteArray &data)
{
    postJson(signedUrl(QStringLiteral("/im/v1/answer_appraise"), UrlSigner::localAccountName()), data);
}

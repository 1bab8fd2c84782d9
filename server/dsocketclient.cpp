// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/dsocketclient.h"

#include "common/logcategory.h"
#include "server/jsontext.h"
#include "server/logencrypt.h"
#include "server/replyroute.h"
#include "server/serviceinfoconfig.h"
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
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

namespace {

// Largest reply body taken in.  Real replies are well below 1 MiB; the
// largest, the device tree, may grow several times and still fit, while a
// hostile or broken server can no longer fill the memory or hand the agent
// more than it stores.  A reply over it ends as a network error.
constexpr qint64 kMaxReplyBytes = qint64(32) << 20;
const char kBodyTooLarge[] = "tssBodyTooLarge";
// Marks a ticket upload the user cancelled: its end is no answer.
constexpr char kCancelledTicket[] = "tssCancelledTicket";
// A ticket whose upload has not moved within this time is reported failed
// to the form, which then lets the user try again.
constexpr int kTicketTimeoutMs = 5000;
// Stop-and-wait: how long the message in flight may go unacknowledged.
constexpr int kAckTimeoutMs = 8000;
// Keep-alive frames of the chat server carry this id; they acknowledge nothing.
const QString kKeepAliveId = QStringLiteral("1");

const QString kMessageId = QStringLiteral("message_id");
const QString kCustomerToken = QStringLiteral("customer_token");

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

// The value of a Content-Disposition parameter between double quotes. A
// quote or a line break in a file name would end the value or the header
// and let the name inject parameters or headers of its own, so they are
// percent-encoded as browsers do; everything else goes as UTF-8.
QByteArray quotedParameter(const QString &value)
{
    QByteArray bytes = value.toUtf8();
    bytes.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + bytes + '"';
}

QHttpPart formField(const QString &name, const QByteArray &body)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition", "form-data; name=" + quotedParameter(name));
    part.setBody(body);
    return part;
}

QHttpPart fileField(const QString &name, const QString &fileName, QFile *file)
{
    QHttpPart part;
    part.setRawHeader("Content-Disposition",
                      "form-data; name=" + quotedParameter(name) + "; filename=" + quotedParameter(fileName));
    part.setBodyDevice(file);
    return part;
}

QString baseName(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

const char *errorName(QNetworkReply::NetworkError error)
{
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return name ? name : "UnknownNetworkError";
}

// Every reply of the client's manager stops taking data past the cap, as
// soon as its length is announced or, without one, while it arrives.
class CappedNetworkAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *outgoingData) override
    {
        QNetworkReply *reply = QNetworkAccessManager::createRequest(op, request, outgoingData);
        const auto refuse = [reply] {
            reply->setProperty(kBodyTooLarge, true);
            reply->abort();
        };
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuse] {
            if (reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxReplyBytes)
                refuse();
        });
        connect(reply, &QNetworkReply::downloadProgress, reply, [refuse](qint64 received, qint64) {
            if (received > kMaxReplyBytes)
                refuse();
        });
        return reply;
    }
};

} // namespace

DSocketClient::DSocketClient(const QString &host, const QString &port, QObject *parent, ServiceInfoConfig *config,
                             Devicetree *store)
    : QObject(parent)
    , m_store(store ? store : Devicetree::instance())
    , m_ticketTimer(new QTimer(this))
    , m_ackTimer(new QTimer(this))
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

    m_ticketTimer->setSingleShot(true);
    m_ticketTimer->setTimerType(Qt::PreciseTimer);
    m_ticketTimer->setInterval(kTicketTimeoutMs);
    connect(m_ticketTimer, &QTimer::timeout, this, &DSocketClient::postFaild);

    m_ackTimer->setSingleShot(true);
    m_ackTimer->setTimerType(Qt::PreciseTimer);
    m_ackTimer->setInterval(kAckTimeoutMs);
    connect(m_ackTimer, &QTimer::timeout, this, &DSocketClient::ackTimedOut);

    // The store takes the support data in by itself, at once in this thread
    // (it is safe for that), so the pages never wait for a large tree.
    connect(this, &DSocketClient::deviceTreeData, m_store, &Devicetree::parseDeviceTree, Qt::DirectConnection);
    connect(this, &DSocketClient::customerInfo, m_store, &Devicetree::parseCustomers, Qt::DirectConnection);
}

DSocketClient::~DSocketClient()
{
    // Runs in the worker thread (deferred deletion when it finishes), which
    // owns the socket.
    delete m_webSocket;
}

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
        m_manager = new CappedNetworkAccessManager(this);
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

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(formField(QStringLiteral("ticker"), tickerValue));
    multiPart->append(formField(QStringLiteral("category"), categoryValue));
    for (const QString &path : strFilePath) {
        auto *file = new QFile(path, multiPart);
        if (!file->open(QIODevice::ReadOnly)) {
            // One unreadable attachment must not cost the user the ticket.
            qCWarning(appLog) << "open file failed";
            delete file;
            continue;
        }
        QHttpPart part = fileField(QStringLiteral("uploadfiles"), baseName(path), file);
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
        multiPart->append(part);
    }

    const QString url = m_httpBase + QStringLiteral("/api/createticker?") + query;
    if (appLog().isWarningEnabled())
        qCWarning(appLog).noquote() << "createticker postUrl" << encryptForLog(url.toUtf8());

    QNetworkReply *reply = manager()->post(sharedRequest(toUrl(url)), multiPart);
    // The parts and their open files go with the reply, not with the client,
    // which lives as long as the program.
    multiPart->setParent(reply);
    m_ticketTimer->start();
    m_ticketReply = reply;
    connect(reply, &QNetworkReply::uploadProgress, this, &DSocketClient::updateUploadProcess);
}

void DSocketClient::cancelTicket()
{
    if (!m_ticketReply || m_ticketReply->isFinished())
        return;
    m_ticketTimer->stop();
    // Its end is not an answer to report: the form has moved on already.
    QNetworkReply *reply = m_ticketReply;
    m_ticketReply = nullptr;
    reply->setProperty(kCancelledTicket, true);
    reply->abort();
}

void DSocketClient::updateUploadProcess(qint64 currentProcess, qint64 totalProcess)
{
    if (currentProcess != 0 && totalProcess != 0)
        m_ticketTimer->stop();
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
        return;
    }

    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    file->setParent(multiPart);
    multiPart->append(fileField(QStringLiteral("uploadfile"), baseName(filePath), file));
    QHttpPart idPart = formField(kMessageId, msgId.toUtf8());
    idPart.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("text/plain"));
    multiPart->append(idPart);

    const QString url = signedUrl(QStringLiteral("/im/v1/uploadfile"), m_openApiToken);
    QNetworkReply *reply = manager()->post(sharedRequest(toUrl(url)), multiPart);
    multiPart->setParent(reply);
    // The answer only comes once the whole file has gone: let go of it then.
    connect(reply, &QNetworkReply::readyRead, file, [file] { file->close(); });
}

// --- replies -------------------------------------------------------------------

void DSocketClient::requestFinished(QNetworkReply *reply)
{
    if (!reply->property(kCancelledTicket).toBool())
        handleReply(reply);
    reply->deleteLater();
}

void DSocketClient::handleReply(QNetworkReply *reply)
{
    // The URL carries the open-API token and a signature: never in clear.
    if (appLog().isWarningEnabled()) {
        qCWarning(appLog).noquote() << errorName(reply->error())
                                    << encryptForLog(reply->url().toString().toUtf8());
    }
    // The cap may strike only after the last byte is in (the reply then
    // finishes without an error), so it is checked here once more.
    const bool tooLarge = reply->property(kBodyTooLarge).toBool() || reply->bytesAvailable() > kMaxReplyBytes;
    if (tooLarge)
        qCWarning(appLog) << "reply body over" << kMaxReplyBytes << "bytes refused";
    if (tooLarge || reply->error() != QNetworkReply::NoError) {
        Q_EMIT unlockConsultation();
        qCWarning(appLog) << "server back error";
        return;
    }
    if (m_ticketTimer->isActive())
        m_ticketTimer->stop();

    const QByteArray body = reply->readAll();
    const QString name = reply->url().fileName(QUrl::FullyDecoded);
    const ReplyRoute::Outcome route = ReplyRoute::route(name, body);
    if (route.unlockConsultation)
        Q_EMIT unlockConsultation();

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
    if (route.ticket)
        Q_EMIT ticketComplete(route.ticketId);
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
    if (!m_webSocket) {
        // No parent: the socket is deleted with the client, in this thread.
        m_webSocket = new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr);
        connect(m_webSocket, &QWebSocket::disconnected, this, &DSocketClient::disConnected);
        connect(m_webSocket, &QWebSocket::textMessageReceived, this, &DSocketClient::textReceived);
        connect(m_webSocket, &QWebSocket::connected, this, &DSocketClient::connected);
        connect(m_webSocket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) {
                    qCWarning(appLog) << "chat socket error" << m_webSocket->errorString();
                });
    }
    if (m_webSocket->state() != QAbstractSocket::UnconnectedState)
        m_webSocket->abort();
    m_webSocket->open(toUrl(m_chatSocketUrl + QStringLiteral("?customer_token=") + custom));
}

void DSocketClient::closeSocket()
{
    if (m_webSocket)
        m_webSocket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void DSocketClient::connected()
{
    m_connected = true;
    Q_EMIT socketCreated();
    Q_EMIT connectStatus(1);
}

void DSocketClient::disConnected()
{
    // No reconnection here: the chat page decides whether to open a new one,
    // and learns of the loss through the state 0.
    const bool wasConnected = m_connected;
    m_connected = false;
    if (wasConnected)
        Q_EMIT connectStatus(0);
}

void DSocketClient::sendMessage(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.trimmed(), &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    const QString id = doc.object().value(kMessageId).toString();

    if (!m_webSocket || !m_webSocket->isValid()) {
        qCWarning(appLog) << "m_webSocket return false";
        // The page already shows the message as sent; without this it would
        // wait for an acknowledgement that can never come.
        if (parsed)
            Q_EMIT receiveMessageFailedRet(id);
        return;
    }
    if (!parsed) {
        qCWarning(appLog) << "json error!";
        return;
    }

    m_sendQueue.append(id);
    m_pendingMessages.insert(id, data);
    // One entry: nothing else is waiting, so this one goes now. The same id
    // as the one in flight also lands here and is written again.
    if (m_pendingMessages.size() == 1) {
        m_inFlightId = id;
        m_inFlight = true;
        m_ackTimer->start();
        writeInFlight(data);
    }
}

void DSocketClient::writeInFlight(const QByteArray &data)
{
    if (m_webSocket)
        m_webSocket->sendTextMessage(QString::fromUtf8(data.constData()));
}

void DSocketClient::textReceived(const QString &msg)
{
    if (msg.isEmpty())
        return;
    // Frames are UTF-8 JSON; going through the locale's 8-bit encoding would
    // turn every character it lacks into "?".
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(msg.toUtf8().trimmed(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(appLog) << "json error!";
        return;
    }
    const QJsonObject frame = doc.object();
    if (frame.contains(kCustomerToken)) {
        Q_EMIT receiveMessage(JsonText::normalized(doc));
        return;
    }
    if (frame.contains(kMessageId)) {
        if (frame.value(kMessageId).toString() == kKeepAliveId)
            return;
        // Whatever id the frame names, it acknowledges the one message in
        // flight: the server answers strictly in order.
        Q_EMIT receiveMessageRet(JsonText::normalized(doc));
        completeInFlight();
        return;
    }
    qCWarning(appLog) << "server back error";
}

void DSocketClient::completeInFlight()
{
    // A late or repeated acknowledgement may come when nothing is in flight;
    // there is nothing to complete then.
    if (!m_inFlight)
        return;
    m_ackTimer->stop();
    m_sendQueue.removeOne(m_inFlightId);
    m_pendingMessages.remove(m_inFlightId);
    m_inFlight = false;
    sendNext();
}

void DSocketClient::ackTimedOut()
{
    if (!m_inFlight)
        return;
    const QString id = m_inFlightId;
    m_sendQueue.removeOne(id);
    m_pendingMessages.remove(id);
    m_inFlight = false;
    Q_EMIT receiveMessageFailedRet(id);
    sendNext();
    qCWarning(appLog) << "sendMessageTimer is timeout!";
}

void DSocketClient::sendNext()
{
    // Ids whose message has already been answered (a message handed in again
    // while it was in flight leaves its id twice in the queue) are dropped
    // here: left at the head they would hold back every message behind them.
    while (!m_sendQueue.isEmpty() && !m_pendingMessages.contains(m_sendQueue.constFirst()))
        m_sendQueue.removeFirst();
    if (m_sendQueue.isEmpty())
        return;
    m_inFlightId = m_sendQueue.constFirst();
    m_inFlight = true;
    m_ackTimer->start();
    writeInFlight(m_pendingMessages.value(m_inFlightId));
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

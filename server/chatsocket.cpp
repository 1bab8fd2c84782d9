// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/chatsocket.h"

#include "common/logcategory.h"
#include "server/jsontext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebSocket>

namespace {

// Keep-alive frames of the chat server carry this id; they acknowledge nothing.
const QString kKeepAliveId = QStringLiteral("1");
const QString kMessageId = QStringLiteral("message_id");
const QString kCustomerToken = QStringLiteral("customer_token");
// How many acknowledged ids are remembered to recognise a repeated one.
constexpr int kRecentAcks = 64;

} // namespace

ChatSocket::ChatSocket(QObject *parent)
    : QObject(parent)
    , m_ackTimer(new QTimer(this))
{
    m_ackTimer->setSingleShot(true);
    m_ackTimer->setTimerType(Qt::PreciseTimer);
    m_ackTimer->setInterval(kAckTimeoutMs);
    connect(m_ackTimer, &QTimer::timeout, this, &ChatSocket::ackTimedOut);
}

ChatSocket::~ChatSocket()
{
    // Deleted in the thread that owns it, with its socket.
    delete m_socket;
}

void ChatSocket::open(const QUrl &url)
{
    if (!m_socket) {
        // No parent: deleted with this object, in this thread.
        m_socket = new QWebSocket(QString(), QWebSocketProtocol::Version13, nullptr);
        connect(m_socket, &QWebSocket::disconnected, this, &ChatSocket::onDisconnected);
        connect(m_socket, &QWebSocket::textMessageReceived, this, &ChatSocket::takeFrame);
        connect(m_socket, &QWebSocket::connected, this, &ChatSocket::onConnected);
        connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this](QAbstractSocket::SocketError) {
                    qCWarning(appLog) << "chat socket error" << m_socket->errorString();
                    if (m_opening && !m_connected) {
                        m_opening = false;
                        Q_EMIT connectFailed();
                    }
                });
    }
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // The old connection's end is no news: a new one is on its way.
        const QSignalBlocker quiet(this);
        m_socket->abort();
        onDisconnected();
    }
    m_opening = true;
    m_socket->open(url);
}

void ChatSocket::close()
{
    if (m_socket)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
}

void ChatSocket::onConnected()
{
    m_opening = false;
    m_connected = true;
    Q_EMIT connected();
}

void ChatSocket::onDisconnected()
{
    const bool wasConnected = m_connected;
    const bool wasOpening = m_opening;
    m_connected = false;
    m_opening = false;
    dropQueue();
    if (wasConnected)
        Q_EMIT disconnected();
    else if (wasOpening)
        Q_EMIT connectFailed();
}

void ChatSocket::dropQueue()
{
    // What was queued or in flight went with the connection; whoever handed
    // it in hears of the loss and decides what goes again.
    m_ackTimer->stop();
    m_sendQueue.clear();
    m_pending.clear();
    m_inFlight = false;
    m_inFlightId.clear();
}

void ChatSocket::send(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(data.trimmed(), &error);
    const bool parsed = error.error == QJsonParseError::NoError;
    const QString id = doc.object().value(kMessageId).toString();

    if (!m_socket || !m_socket->isValid() || !m_connected) {
        qCWarning(appLog) << "m_webSocket return false";
        // Whoever sent it would otherwise wait for an acknowledgement that
        // can never come.
        if (parsed)
            Q_EMIT messageFailed(id);
        return;
    }
    if (!parsed) {
        qCWarning(appLog) << "json error!";
        return;
    }

    m_sendQueue.append(id);
    m_pending.insert(id, data);
    m_recentlyAcked.removeAll(id);
    // One entry: nothing else is waiting, so this one goes now. The same id
    // as the one in flight also lands here and is written again.
    if (m_pending.size() == 1) {
        m_inFlightId = id;
        m_inFlight = true;
        m_ackTimer->start();
        write(data);
    }
}

void ChatSocket::write(const QByteArray &data)
{
    if (m_socket)
        m_socket->sendTextMessage(QString::fromUtf8(data.constData()));
}

void ChatSocket::takeFrame(const QString &frame)
{
    if (frame.isEmpty())
        return;
    // Frames are UTF-8 JSON; going through the locale's 8-bit encoding would
    // turn every character it lacks into "?".
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(frame.toUtf8().trimmed(), &error);
    if (error.error != QJsonParseError::NoError) {
        qCWarning(appLog) << "json error!";
        return;
    }
    const QJsonObject object = doc.object();
    if (object.contains(kCustomerToken)) {
        Q_EMIT messageFrame(JsonText::normalized(doc));
        return;
    }
    if (object.contains(kMessageId)) {
        const QString id = object.value(kMessageId).toString();
        if (id == kKeepAliveId)
            return;
        Q_EMIT ackFrame(JsonText::normalized(doc));
        // Whatever id the frame names, it acknowledges the one message in
        // flight (the server answers strictly in order), unless it repeats
        // an acknowledgement already taken: that one answers a message sent
        // twice, not the one waiting now.
        if (m_inFlight && id != m_inFlightId && m_recentlyAcked.contains(id))
            return;
        completeInFlight();
        return;
    }
    qCWarning(appLog) << "server back error";
}

void ChatSocket::completeInFlight()
{
    // A late or repeated acknowledgement may come when nothing is in flight;
    // there is nothing to complete then.
    if (!m_inFlight)
        return;
    m_ackTimer->stop();
    m_sendQueue.removeOne(m_inFlightId);
    m_pending.remove(m_inFlightId);
    m_recentlyAcked.append(m_inFlightId);
    while (m_recentlyAcked.size() > kRecentAcks)
        m_recentlyAcked.removeFirst();
    m_inFlight = false;
    sendNext();
}

void ChatSocket::ackTimedOut()
{
    if (!m_inFlight)
        return;
    const QString id = m_inFlightId;
    m_sendQueue.removeOne(id);
    m_pending.remove(id);
    m_inFlight = false;
    Q_EMIT messageFailed(id);
    sendNext();
    qCWarning(appLog) << "sendMessageTimer is timeout!";
}

void ChatSocket::sendNext()
{
    // Ids whose message has already been answered (a message handed in again
    // while it was in flight leaves its id twice in the queue) are dropped
    // here: left at the head they would hold back every message behind them.
    while (!m_sendQueue.isEmpty() && !m_pending.contains(m_sendQueue.constFirst()))
        m_sendQueue.removeFirst();
    if (m_sendQueue.isEmpty())
        return;
    m_inFlightId = m_sendQueue.constFirst();
    m_inFlight = true;
    m_ackTimer->start();
    write(m_pending.value(m_inFlightId));
}

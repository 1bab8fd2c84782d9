// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUrl>

class QTimer;
class QWebSocket;

/*
 * The chat's WebSocket with its stop-and-wait send queue.
 *
 * Only one chat message is on the wire without an acknowledgement; the next
 * one leaves when the server acknowledges the first, or when the first has
 * gone unacknowledged for the acknowledgement time and is reported failed.
 * Frames from the server are sorted by their envelope: a frame with
 * "customer_token" is a chat message, one with only "message_id" an
 * acknowledgement ("1" is the server's keep-alive and means nothing).
 *
 * The socket reports the loss of a connection (and a connection attempt
 * that never came up); what is still waiting in the queue then is dropped
 * without a failure report: the conversation decides what to send again
 * once a new connection is up. Reconnecting is the conversation's business
 * too; open() may be called at any time and drops a connection still open.
 *
 * Lives in the API client's thread; takeFrame() is public so that the frame
 * handling can be driven without a network.
 */
class ChatSocket : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatSocket)

public:
    explicit ChatSocket(QObject *parent = nullptr);
    ~ChatSocket() override;

    static constexpr int kAckTimeoutMs = 8000;

    // Opens url, dropping a connection still open or under way.
    void open(const QUrl &url);
    // Closes a connection with the normal close code.
    void close();
    bool isConnected() const { return m_connected; }

    // Queues one chat message (JSON text with "message_id") and writes it
    // when nothing else waits for an acknowledgement. Not connected: the
    // message is reported failed at once (messageFailed), never queued.
    void send(const QByteArray &data);

    // One text frame from the server.
    void takeFrame(const QString &frame);

    // Ids waiting in the queue, the one in flight first.
    QStringList queuedIds() const { return m_sendQueue; }
    QString inFlightId() const { return m_inFlight ? m_inFlightId : QString(); }

Q_SIGNALS:
    void connected();
    // A connection that was up went away.
    void disconnected();
    // An attempt to connect ended without a connection.
    void connectFailed();
    // A chat message from the server, as normalised JSON text.
    void messageFrame(const QByteArray &data);
    // An acknowledgement, as normalised JSON text.
    void ackFrame(const QByteArray &data);
    // The message was not acknowledged in time, or could not be sent.
    void messageFailed(const QString &messageId);

private:
    void onConnected();
    void onDisconnected();
    void ackTimedOut();
    void completeInFlight();
    void sendNext();
    void write(const QByteArray &data);
    void dropQueue();

    QWebSocket *m_socket = nullptr;
    bool m_connected = false;
    bool m_opening = false;
    QStringList m_sendQueue;
    QHash<QString, QByteArray> m_pending;
    QString m_inFlightId;
    bool m_inFlight = false;
    // Messages acknowledged lately: a second acknowledgement for one of them
    // (a message sent again whose first acknowledgement came late) must not
    // complete the message now in flight.
    QStringList m_recentlyAcked;
    QTimer *m_ackTimer = nullptr;
};

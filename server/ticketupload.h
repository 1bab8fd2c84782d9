// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QTimer;

/*
 * The ticket post of the API client: the multipart body, the 5 s timer that
 * reports an upload that does not start, the progress, and the outcome of
 * each ticket's own reply.
 *
 * Tickets are numbered 1, 2, ... in the order they are posted; the form
 * counts the tickets it hands over in the same order, so every outcome names
 * the ticket it belongs to, and an answer that comes after the form gave up
 * on it is never taken for the answer of a later one.
 *
 * A ticket is sent once: should the connection close before the answer, the
 * network layer is not allowed to send it again by itself (a server that
 * stored it and then went away would get it twice); the user decides.
 */
class TicketUpload : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TicketUpload)

public:
    // Why a ticket ended without an id.
    enum Failure {
        NoFailure = 0,  // answered with the success code and an id
        Refused,        // answered with another code (or no id)
        HttpError,      // an HTTP error status (500...)
        BadAnswer,      // an empty body, no JSON, a picture
        ConnectionLost, // the connection ended before an answer
    };
    Q_ENUM(Failure)

    // An upload that has not moved within this time is reported stalled.
    static constexpr int kStallTimeoutMs = 5000;

    explicit TicketUpload(QObject *parent = nullptr);

    // Posts one ticket: ticker and category as form fields, every readable
    // file of files as an "uploadfiles" part. An unreadable file is left out
    // (the ticket still goes). Returns the ticket's number.
    quint64 post(QNetworkAccessManager *manager, QNetworkRequest request, const QByteArray &ticker,
                 const QByteArray &category, const QStringList &files);
    // Aborts the ticket in flight, if any; its end is reported as nothing.
    void cancel();

    // Whether reply answers a ticket post, and whether the user cancelled it.
    static bool isTicket(const QNetworkReply *reply);
    static bool isCancelled(const QNetworkReply *reply);

    // The ticket's reply came: with an error, or with the id of the reply
    // route (0 when refused) or a failure of its body.
    void finishWithError(QNetworkReply *reply);
    void finishWithAnswer(QNetworkReply *reply, qlonglong ticketId);
    void finishWithBadAnswer(QNetworkReply *reply);

Q_SIGNALS:
    // No upload progress within kStallTimeoutMs of the post.
    void stalled();
    // Bytes of the body sent so far, of total.
    void progress(qint64 sent, qint64 total);
    // The outcome of ticket number: its id (0 without), why not, the HTTP
    // status (0 when none came), and whether the whole body had left.
    void finished(quint64 number, qlonglong ticketId, int failure, int httpStatus, bool bodySent);

private:
    void onProgress(QNetworkReply *reply, qint64 sent, qint64 total);
    void finish(QNetworkReply *reply, qlonglong ticketId, Failure failure);

    QTimer *m_stallTimer = nullptr;
    QPointer<QNetworkReply> m_reply;
    quint64 m_posted = 0;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/ticketupload.h"

#include "common/logcategory.h"
#include "server/httpparts.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

namespace {
// Names of properties stored on each reply, so a reply's outcome stays tied to its ticket after
// m_reply has moved on.
constexpr char kNumber[] = "tssTicketNumber";
constexpr char kCancelled[] = "tssCancelledTicket";
constexpr char kSent[] = "tssTicketSent";
constexpr char kTotal[] = "tssTicketTotal";
} // namespace

TicketUpload::TicketUpload(QObject *parent)
    : QObject(parent)
    , m_stallTimer(new QTimer(this))
{
    // Single-shot: started by post(), stopped by the first real progress, by cancel() or by
    // finish() of the current reply; if it fires, stalled() is emitted.
    m_stallTimer->setSingleShot(true);
    m_stallTimer->setTimerType(Qt::PreciseTimer);
    m_stallTimer->setInterval(kStallTimeoutMs);
    connect(m_stallTimer, &QTimer::timeout, this, &TicketUpload::stalled);
}

quint64 TicketUpload::post(QNetworkAccessManager *manager, QNetworkRequest request, const QByteArray &ticker,
                           const QByteArray &category, const QStringList &files)
{
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    multiPart->append(HttpParts::formField(QStringLiteral("ticker"), ticker));
    multiPart->append(HttpParts::formField(QStringLiteral("category"), category));
    for (const QString &path : files) {
        // Parented to multiPart, so an opened file is freed with the parts.
        auto *file = new QFile(path, multiPart);
        if (!file->open(QIODevice::ReadOnly)) {
            // One unreadable attachment must not cost the user the ticket.
            qCWarning(appLog) << "open file failed";
            delete file;
            continue;
        }
        QHttpPart part = HttpParts::fileField(QStringLiteral("uploadfiles"), HttpParts::baseName(path), file);
        // Every attachment is labelled image/jpeg whatever its contents.
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("image/jpeg"));
        multiPart->append(part);
    }

    request.setAttribute(HttpParts::kSendOnceAttribute, true);
    QNetworkReply *reply = manager->post(request, multiPart);
    // The parts and their open files go with the reply, not with the client,
    // which lives as long as the program.
    multiPart->setParent(reply);
    // Pre-increment numbers the first ticket 1.
    const quint64 number = ++m_posted;
    reply->setProperty(kNumber, number);
    // Only the latest post is current; an earlier reply still in flight keeps its number and
    // properties but no longer drives progress or the stall timer.
    m_reply = reply;
    m_stallTimer->start();
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this, reply](qint64 sent, qint64 total) { onProgress(reply, sent, total); });
    return number;
}

void TicketUpload::onProgress(QNetworkReply *reply, qint64 sent, qint64 total)
{
    // Qt reports (0, 0) once the reply is done: not a step of the upload.
    if (total > 0) {
        // Stored per reply so finish() can tell whether that reply's whole body left.
        reply->setProperty(kSent, sent);
        reply->setProperty(kTotal, total);
    }
    if (reply != m_reply)
        return;
    // A (0, N) report at the start does not count as movement, so the stall timer keeps running.
    if (sent != 0 && total != 0)
        m_stallTimer->stop();
    Q_EMIT progress(sent, total);
}

void TicketUpload::cancel()
{
    if (!m_reply || m_reply->isFinished())
        return;
    m_stallTimer->stop();
    QNetworkReply *reply = m_reply;
    // m_reply is cleared and the flag set before abort(), because abort() ends the reply at once;
    // isCancelled() then tells its end apart.
    m_reply = nullptr;
    reply->setProperty(kCancelled, true);
    reply->abort();
}

bool TicketUpload::isTicket(const QNetworkReply *reply)
{
    return reply->property(kNumber).isValid();
}

bool TicketUpload::isCancelled(const QNetworkReply *reply)
{
    return reply->property(kCancelled).toBool();
}

void TicketUpload::finishWithError(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // 400 and above is HttpError; anything else, including 0 when no HTTP answer came, is
    // ConnectionLost: 503 gives HttpError, a reset before headers gives ConnectionLost.
    finish(reply, 0, status >= 400 ? HttpError : ConnectionLost);
}

void TicketUpload::finishWithAnswer(QNetworkReply *reply, qlonglong ticketId)
{
    finish(reply, ticketId, ticketId != 0 ? NoFailure : Refused);
}

void TicketUpload::finishWithBadAnswer(QNetworkReply *reply)
{
    finish(reply, 0, BadAnswer);
}

void TicketUpload::finish(QNetworkReply *reply, qlonglong ticketId, Failure failure)
{
    // The end of an older reply leaves the current ticket's timer running.
    if (reply == m_reply) {
        m_stallTimer->stop();
        m_reply = nullptr;
    }
    const qint64 total = reply->property(kTotal).toLongLong();
    // Needs a recorded total above 0 that sent reached: 3000 of 4096 gives false, as does a reply
    // that never reported progress.
    const bool bodySent = total > 0 && reply->property(kSent).toLongLong() >= total;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failure == ConnectionLost)
        qCWarning(appLog) << "ticket connection lost" << reply->error() << (bodySent ? "after" : "before")
                          << "the whole ticket was sent";
    Q_EMIT finished(reply->property(kNumber).toULongLong(), ticketId, failure, status, bodySent);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatdownloader.h"

#include "chat/attachmentrules.h"
#include "common/fileutils.h"
#include "common/logcategory.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>

namespace {
// Hidden name prefix of a download still being written; trimCache never removes such files.
const QString kTemporaryPrefix = QStringLiteral(".download-");
}

ChatDownloader::ChatDownloader(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_manager(new QNetworkAccessManager(this))
    , m_maxBytes(AttachmentRules::kMaxDownloadBytes)
{
}

// Disconnecting first keeps the abort from reaching complete() and emitting finished during
// destruction. Each partial file is cancelled and dropped, never committed.
ChatDownloader::~ChatDownloader()
{
    for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        if (it->file) {
            it->file->cancelWriting();
            delete it->file;
        }
        it.key()->deleteLater();
    }
}

QString ChatDownloader::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

// A refused request is answered, like a failed one, by finished with an empty path.
void ChatDownloader::download(const QString &messageId, const QUrl &url)
{
    const auto failNow = [this, &messageId](const char *why) {
        qCWarning(appLog) << why;
        // Queued: the caller has shown the card before it learns the end.
        QMetaObject::invokeMethod(
            this, [this, messageId] { Q_EMIT finished(messageId, QString()); }, Qt::QueuedConnection);
    };
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))) {
        failNow("QNetworkReply Error");
        return;
    }
    if (m_waiting.size() >= kMaxWaiting) {
        failNow("downServiceFile too many downloads waiting, refused");
        return;
    }
    m_waiting.enqueue(Pending{messageId, url});
    startNext();
}

// Queued requests start in arrival order while fewer than kMaxRunning replies are in flight. This
// runs again after each completion.
void ChatDownloader::startNext()
{
    while (m_replies.size() < kMaxRunning && !m_waiting.isEmpty())
        start(m_waiting.dequeue());
}

void ChatDownloader::start(const Pending &pending)
{
    Job job;
    job.messageId = pending.messageId;
    job.name = AttachmentRules::safeDownloadName(pending.url);
    QNetworkRequest request(pending.url);
    request.setTransferTimeout(m_timeoutMs);
    // NoLessSafeRedirectPolicy refuses a redirect from https to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    // The transfer time-out only sees a download that stalls; one that
    // trickles is ended by its deadline.
    job.deadline = new QTimer(reply);
    // The deadline timer belongs to the reply and fires once after m_deadlineMs, failing a
    // transfer that is still running.
    job.deadline->setSingleShot(true);
    connect(job.deadline, &QTimer::timeout, this, [this, reply] { fail(reply, "downServiceFile deadline passed, stopped"); });
    job.deadline->start(m_deadlineMs);
    m_replies.insert(reply, job);
    // A declared Content-Length above m_maxBytes stops the transfer before any body is kept.
    // readSome still counts the bytes for replies that declare no length.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > m_maxBytes)
            fail(reply, "downServiceFile too large, stopped");
    });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readSome(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { complete(reply); });
}

// Marks the job failed once and aborts. The abort leads to finished, where complete() does the
// cleanup. A reply no longer in the map, or already failed, is ignored.
void ChatDownloader::fail(QNetworkReply *reply, const char *why)
{
    auto it = m_replies.find(reply);
    if (it == m_replies.end() || it->failed)
        return;
    it->failed = true;
    qCWarning(appLog) << why;
    reply->abort();
}

bool ChatDownloader::openFile(Job &job)
{
    // Only now, with bytes to keep: a download that never answers holds a
    // socket at most, no file.
    if (!FileUtils::makePrivateFolder(m_folder))
        return false;
    // Written beside the target under a hidden temporary name; the final
    // name is chosen at the end, so two downloads of one name both survive.
    QString tag = job.messageId.left(40);
    // The message id becomes part of a file name, so it is shortened and its slashes cannot point
    // into another folder.
    tag.replace(QLatin1Char('/'), QLatin1Char('_'));
    job.file = new QSaveFile(QDir(m_folder).filePath(kTemporaryPrefix + tag));
    // Without the direct-write fallback, open fails instead of writing straight into the target
    // when no temporary file can be made.
    job.file->setDirectWriteFallback(false);
    if (!job.file->open(QIODevice::WriteOnly)) {
        delete job.file;
        job.file = nullptr;
        return false;
    }
    job.file->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void ChatDownloader::readSome(QNetworkReply *reply)
{
    auto it = m_replies.find(reply);
    if (it == m_replies.end() || it->failed)
        return;
    const QByteArray chunk = reply->readAll();
    if (chunk.isEmpty())
        return;
    // received sums every chunk so far, so the limit holds for the whole download rather than per
    // chunk.
    it->received += chunk.size();
    if (it->received > m_maxBytes) {
        fail(reply, "downServiceFile too large, stopped");
        return;
    }
    // The file opens on the first chunk. A failed open or a short write ends the download.
    if ((!it->file && !openFile(*it)) || it->file->write(chunk) != chunk.size())
        fail(reply, "ServiceFile open fail");
}

void ChatDownloader::complete(QNetworkReply *reply)
{
    auto it = m_replies.find(reply);
    if (it == m_replies.end())
        return;
    // Bytes still buffered when the reply ends are written before the outcome is judged.
    if (!it->failed)
        readSome(reply);
    if (!it->failed && reply->error() == QNetworkReply::NoError && !it->file && !openFile(*it)) {
        // An empty file: nothing arrived to open it on the way.
        it->failed = true;
        qCWarning(appLog) << "ServiceFile open fail";
    }
    // The job is copied and erased before cleanup, so a later fail() for this reply finds nothing
    // to do.
    Job job = it.value();
    m_replies.erase(it);
    job.deadline->stop();
    reply->deleteLater();

    QString path;
    if (job.failed || reply->error() != QNetworkReply::NoError) {
        if (!job.failed)
            qCWarning(appLog) << "QNetworkReply Error" << reply->errorString();
        if (job.file) {
            // cancelWriting followed by commit discards the temporary file instead of keeping
            // partial data.
            job.file->cancelWriting();
            job.file->commit();
        }
    } else if (job.file->commit()) {
        const QString temporary = job.file->fileName();
        // freeTargetPath picks the name from the folder as it is at the end. A failed rename drops
        // the download and reports an empty path.
        path = AttachmentRules::freeTargetPath(m_folder, job.name);
        if (!QFile::rename(temporary, path)) {
            qCWarning(appLog) << "ServiceFile open fail";
            QFile::remove(temporary);
            path.clear();
        } else {
            qCInfo(appLog) << "downServiceFile" << "download files path " << path;
            // Files fetched by this downloader are spared by trimCache for as long as it lives.
            m_fetched.insert(QFileInfo(path).fileName());
        }
    } else {
        qCWarning(appLog) << "ServiceFile open fail";
    }
    delete job.file;
    // The next queued download starts before finished is emitted. The cache is trimmed only after
    // a download that produced a file.
    startNext();
    if (!path.isEmpty())
        trimCache();
    Q_EMIT finished(job.messageId, path);
}

// Sums all files in the folder, hidden ones included and symbolic links left out. Above
// m_maxCacheBytes, it removes the oldest by modification time until the total fits. For example,
// with a cap of 100 and files of 60 (oldest), 50 and 30 bytes, the 60-byte file goes and 80
// remain.
void ChatDownloader::trimCache()
{
    QFileInfoList files = QDir(m_folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    qint64 total = 0;
    for (const QFileInfo &file : qAsConst(files))
        total += file.size();
    if (total <= m_maxCacheBytes)
        return;
    std::sort(files.begin(), files.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    for (const QFileInfo &file : qAsConst(files)) {
        if (total <= m_maxCacheBytes)
            break;
        // What the page shows, and what is still being written, stays.
        if (m_fetched.contains(file.fileName()) || file.fileName().startsWith(kTemporaryPrefix))
            continue;
        if (QFile::remove(file.filePath())) {
            total -= file.size();
            qCInfo(appLog) << "downServiceFile cache full, removed" << file.fileName();
        }
    }
    // Temporary and fetched files count toward the total but are never removed, so the total can
    // stay above the cap.
    if (total > m_maxCacheBytes)
        qCWarning(appLog) << "downServiceFile cache above its bound with files the chat shows";
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatdownloader.h"

#include "chat/attachmentrules.h"
#include "common/logcategory.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>

ChatDownloader::ChatDownloader(const QString &folder, QObject *parent)
    : QObject(parent)
    , m_folder(folder)
    , m_manager(new QNetworkAccessManager(this))
    , m_maxBytes(AttachmentRules::kMaxDownloadBytes)
{
}

ChatDownloader::~ChatDownloader()
{
    for (auto it = m_replies.begin(); it != m_replies.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        it->file->cancelWriting();
        delete it->file;
        it.key()->deleteLater();
    }
}

QString ChatDownloader::defaultFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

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
    if (!QDir().mkpath(m_folder)) {
        failNow("ServiceFile open fail");
        return;
    }
    Job job;
    job.messageId = messageId;
    job.name = AttachmentRules::safeDownloadName(url);
    // Written beside the target under a hidden temporary name; the final
    // name is chosen at the end, so two downloads of one name both survive.
    job.file = new QSaveFile(QDir(m_folder).filePath(QStringLiteral(".download-") + messageId.left(40).replace(QLatin1Char('/'), QLatin1Char('_'))));
    job.file->setDirectWriteFallback(false);
    if (!job.file->open(QIODevice::WriteOnly)) {
        delete job.file;
        failNow("ServiceFile open fail");
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(m_timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_manager->get(request);
    m_replies.insert(reply, job);
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { readSome(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { complete(reply); });
}

void ChatDownloader::readSome(QNetworkReply *reply)
{
    auto it = m_replies.find(reply);
    if (it == m_replies.end() || it->failed)
        return;
    const QByteArray chunk = reply->readAll();
    it->received += chunk.size();
    if (it->received > m_maxBytes) {
        it->failed = true;
        qCWarning(appLog) << "downServiceFile too large, stopped";
        reply->abort();
        return;
    }
    if (it->file->write(chunk) != chunk.size()) {
        it->failed = true;
        qCWarning(appLog) << "ServiceFile open fail";
        reply->abort();
    }
}

void ChatDownloader::complete(QNetworkReply *reply)
{
    auto it = m_replies.find(reply);
    if (it == m_replies.end())
        return;
    if (!it->failed)
        readSome(reply);
    Job job = it.value();
    m_replies.erase(it);
    reply->deleteLater();

    QString path;
    if (job.failed || reply->error() != QNetworkReply::NoError) {
        if (!job.failed)
            qCWarning(appLog) << "QNetworkReply Error" << reply->errorString();
        job.file->cancelWriting();
        job.file->commit();
    } else if (job.file->commit()) {
        const QString temporary = job.file->fileName();
        path = AttachmentRules::freeTargetPath(m_folder, job.name);
        if (!QFile::rename(temporary, path)) {
            qCWarning(appLog) << "ServiceFile open fail";
            QFile::remove(temporary);
            path.clear();
        } else {
            qCInfo(appLog) << "downServiceFile" << "download files path " << path;
        }
    } else {
        qCWarning(appLog) << "ServiceFile open fail";
    }
    delete job.file;
    Q_EMIT finished(job.messageId, path);
}

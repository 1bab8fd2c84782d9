// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QQueue>
#include <QSet>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;
class QTimer;

/*
 * Fetches the files the other side of the chat sends, in the background of
 * the GUI thread's event loop (no nested loop, no thread of its own).
 *
 * Each file lands in the folder under a name taken from its URL that cannot
 * leave the folder, never over an earlier download; it is written to a
 * temporary file and only renamed into place once complete.
 *
 * What a hostile or broken server can make it hold is bounded: a few
 * downloads run at once and the rest wait in a queue of bounded length; a
 * download's file is only opened once its first bytes arrive; a download
 * fails without progress for transferTimeoutMs, when it is not complete
 * within deadlineMs as a whole, or when it grows beyond maxBytes (exactly
 * maxBytes is accepted). After each download the folder is brought back
 * under maxCacheBytes by removing the oldest files, never one this run has
 * fetched (the page shows those).
 */
class ChatDownloader : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatDownloader)

public:
    // File entries taken from one chat frame; the rest are dropped.
    static constexpr int kMaxFilesPerFrame = 10;
    static constexpr int kMaxRunning = 3;
    static constexpr int kMaxWaiting = 64;
    static constexpr int kDefaultDeadlineMs = 180000;
    static constexpr qint64 kDefaultMaxCacheBytes = qint64(512) << 20;

    explicit ChatDownloader(const QString &folder, QObject *parent = nullptr);
    ~ChatDownloader() override;

    // The application cache folder.
    static QString defaultFolder();

    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }
    void setTransferTimeout(int ms) { m_timeoutMs = ms; }
    void setDeadline(int ms) { m_deadlineMs = ms; }
    void setMaxCacheBytes(qint64 bytes) { m_maxCacheBytes = bytes; }
    QString folder() const { return m_folder; }
    int running() const { return m_replies.size(); }
    int waiting() const { return m_waiting.size(); }

public Q_SLOTS:
    void download(const QString &messageId, const QUrl &url);

Q_SIGNALS:
    // localPath is empty when the download failed.
    void finished(const QString &messageId, const QString &localPath);

private:
    struct Pending
    {
        QString messageId;
        QUrl url;
    };
    struct Job
    {
        QString messageId;
        QString name;
        QSaveFile *file = nullptr;
        QTimer *deadline = nullptr;
        qint64 received = 0;
        bool failed = false;
    };
    void startNext();
    void start(const Pending &pending);
    void fail(QNetworkReply *reply, const char *why);
    bool openFile(Job &job);
    void readSome(QNetworkReply *reply);
    void complete(QNetworkReply *reply);
    void trimCache();

    QString m_folder;
    QNetworkAccessManager *m_manager = nullptr;
    QHash<QNetworkReply *, Job> m_replies;
    QQueue<Pending> m_waiting;
    QSet<QString> m_fetched;
    qint64 m_maxBytes;
    int m_timeoutMs = 30000;
    int m_deadlineMs = kDefaultDeadlineMs;
    qint64 m_maxCacheBytes = kDefaultMaxCacheBytes;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QSaveFile;

/*
 * Fetches the files the other side of the chat sends, in the background of
 * the GUI thread's event loop (no nested loop, no thread of its own).
 *
 * Each file lands in the folder under a name taken from its URL that cannot
 * leave the folder, never over an earlier download; it is written to a
 * temporary file and only renamed into place once complete. A download
 * without progress for transferTimeoutMs, or longer than maxBytes, fails.
 */
class ChatDownloader : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatDownloader)

public:
    explicit ChatDownloader(const QString &folder, QObject *parent = nullptr);
    ~ChatDownloader() override;

    // The application cache folder.
    static QString defaultFolder();

    void setMaxBytes(qint64 maxBytes) { m_maxBytes = maxBytes; }
    void setTransferTimeout(int ms) { m_timeoutMs = ms; }
    QString folder() const { return m_folder; }
    int running() const { return m_replies.size(); }

public Q_SLOTS:
    void download(const QString &messageId, const QUrl &url);

Q_SIGNALS:
    // localPath is empty when the download failed.
    void finished(const QString &messageId, const QString &localPath);

private:
    struct Job
    {
        QString messageId;
        QString name;
        QSaveFile *file = nullptr;
        qint64 received = 0;
        bool failed = false;
    };
    void readSome(QNetworkReply *reply);
    void complete(QNetworkReply *reply);

    QString m_folder;
    QNetworkAccessManager *m_manager = nullptr;
    QHash<QNetworkReply *, Job> m_replies;
    qint64 m_maxBytes;
    int m_timeoutMs = 30000;
};

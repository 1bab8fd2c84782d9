// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

/*
 * What left the computer in the chat: for every file or picture the user
 * sent, its name, size and SHA-256, where it went and when. The history
 * day files keep only the file's path and size; the ledger adds the
 * checksum, taken once, the first time the archive sees the message (the
 * file may change or go afterwards, the entry stays). One JSON array in the
 * user's data folder ("sent_files.json", 0600), written whole through a
 * temporary file.
 */
class SentFileLedger
{
public:
    struct Entry
    {
        QString messageId;
        QString name;
        qint64 size = 0;
        QString sha256;       // hex; empty when the file was gone or had changed
        QString destination;  // where it was sent
        QDateTime sentAt;     // the message's time
        QDateTime checkedAt;  // when the checksum was taken
    };

    explicit SentFileLedger(const QString &path);

    QString path() const { return m_path; }
    bool load();
    bool save();

    bool contains(const QString &messageId) const { return m_entries.contains(messageId); }
    Entry entry(const QString &messageId) const { return m_entries.value(messageId); }
    QList<Entry> entries() const { return m_entries.values(); }
    bool isDirty() const { return m_dirty; }

    // Records a sent file once: its checksum is taken from localPath when the
    // file is there with the size the message gives (expectedSize < 0: any).
    void record(const QString &messageId, const QString &name, const QString &localPath, qint64 expectedSize,
                const QString &destination, const QDateTime &sentAt);
    void remove(const QSet<QString> &messageIds);
    void clear();

    // Hex SHA-256 of a file, or empty when it cannot be read.
    static QString sha256OfFile(const QString &path);

private:
    QString m_path;
    QHash<QString, Entry> m_entries;
    bool m_dirty = false;
};

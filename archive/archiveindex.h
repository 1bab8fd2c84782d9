// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/archivetypes.h"
#include "archive/sentfileledger.h"

#include <QCoreApplication>
#include <QObject>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

class QFileSystemWatcher;
class QTimer;
struct sqlite3;

// Where the archive reads and keeps its files.
struct ArchivePaths
{
    QString historyDir;   // the chat's day files
    QString ticketRecord; // the record of sent tickets
    QString ledger;       // files sent in the chat, with checksums
    QString index;        // the search index (a SQLite database)

    // The program's own places (the user's data folder).
    static ArchivePaths defaults();
    // The same layout below another folder (tests, tools).
    static ArchivePaths below(const QString &dataDir);
};

/*
 * The user's support history: every chat conversation and every ticket
 * sent from this computer, searchable.
 *
 * The day files and the record of sent tickets stay the source of truth;
 * the index is a SQLite database built from them, with full-text tables
 * (FTS5, trigram tokenizer, so that Chinese text, which has no spaces
 * between words, is found by any part of three characters or more; shorter
 * terms are matched as substrings). A missing, damaged or outdated index is
 * rebuilt from the files; update() brings it up to date with what changed
 * since (days are compared by size and modification time and indexed again
 * whole). A message's id is made of its day and line, so it survives
 * rebuilds and orders the messages in time.
 *
 * Conversations are the runs of a day's messages with no pause of more than
 * kConversationGapSecs between two of them.
 *
 * Lives in one thread (the GUI's); watch() keeps the index current while the
 * program runs.
 */
class ArchiveIndex : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ArchiveIndex)

public:
    static constexpr int kConversationGapSecs = 30 * 60;
    static constexpr int kSchemaVersion = 3;

    explicit ArchiveIndex(const ArchivePaths &paths = ArchivePaths::defaults(), QObject *parent = nullptr);
    ~ArchiveIndex() override;

    const ArchivePaths &paths() const { return m_paths; }
    // Where files sent in the chat went, as the ledger will say.
    void setChatDestination(const QString &destination) { m_chatDestination = destination; }

    // Opens the index, rebuilding it when missing or damaged, and brings it
    // up to date. False only when no index can be kept at all.
    bool open();
    bool isOpen() const { return m_open; }
    bool rebuild();
    bool update();

    // Re-reads what changed shortly after the history folder or the ticket
    // record change on disk.
    void watch(int delayMs = 1000);

    // What could not be read at the last update (damaged day files, a
    // damaged ticket record, a rebuilt index), as sentences for the user.
    QStringList notes() const { return m_notes; }

    // Newest first.
    QList<Archive::Conversation> conversations() const;
    QList<Archive::Ticket> tickets() const;
    // In the order they were written.
    QList<Archive::Message> messages(qint64 conversation) const;
    QList<Archive::Message> messagesBetween(const QDate &from, const QDate &to) const;
    Archive::Message message(qint64 id) const;
    Archive::Conversation conversation(qint64 id) const;
    Archive::Ticket ticket(qint64 id) const;
    int messageCount() const;

    // Every word of query (split at white space) must occur in the message
    // or ticket, case aside for Latin letters. Newest first, at most limit.
    QList<Archive::Hit> search(const QString &query, int limit = 200) const;

    // Files sent in the chat with their checksums.
    QList<SentFileLedger::Entry> sentFiles() const { return m_ledger.entries(); }
    SentFileLedger::Entry sentFile(const QString &messageId) const { return m_ledger.entry(messageId); }

    // A file on disk against what was sent with a ticket, or in a
    // conversation (by the user): the same size and SHA-256 as one of them.
    Archive::FileCheck checkTicketFile(qint64 ticket, const QString &path) const;
    Archive::FileCheck checkConversationFile(qint64 conversation, const QString &path) const;
    // The names of what was sent there.
    QStringList sentNames(qint64 ticket, qint64 conversation) const;

    // Forgetting removes from the files and from the index.
    bool forgetConversation(qint64 conversation);
    bool forgetDay(const QDate &day);
    // Every day file, the record of sent tickets, the ledger; the index is
    // emptied.
    bool forgetEverything();

    // The FTS5 expression and the substring terms a query becomes (exposed
    // for the benchmark's bare query and for tests).
    static QString matchExpression(const QString &query, QStringList *shortTerms = nullptr);
    // Matches of every word of query in text, merged, case aside.
    static QList<Archive::Range> findMatches(const QString &text, const QString &query);
    // The text the search sees of a stored content: emoticon image tags
    // become their codes, "<br/>" a line break; all else stays as typed.
    static QString plainText(const QString &content);
    static qint64 messageIdOf(const QDate &day, int line);

Q_SIGNALS:
    // The index changed (update, rebuild, forget).
    void changed();

private:
    bool openDatabase(bool *created);
    // Builds the index anew after the database failed.
    bool recover();
    bool createSchema();
    bool schemaIsSound(bool *outdated);
    void closeDatabase();
    bool indexDay(const QString &fileName, qint64 size, qint64 mtime);
    bool dropDay(const QString &fileName);
    bool indexTickets(qint64 size, qint64 mtime);
    bool exec(const QString &sql);
    QString historyPath(const QDate &day) const;
    void failed(const QString &what, const QString &error) const;
    QSqlQuery &prepared(const QString &sql) const;
    // The connection under Qt's driver, for the bulk inserts.
    sqlite3 *sqliteHandle() const;

    ArchivePaths m_paths;
    QString m_connection;
    QSqlDatabase m_db;
    bool m_open = false;
    SentFileLedger m_ledger;
    QString m_chatDestination;
    QStringList m_notes;
    bool m_rebuiltAfterDamage = false;
    bool m_recovering = false;
    bool m_bulk = false;
    bool m_firstBuild = false; // the schema is new, its first build not finished
    int m_ticketCount = 0;
    mutable QHash<QString, QSqlQuery> m_statements;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_watchTimer = nullptr;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archiveindex.h"

#include "archive/dayfile.h"
#include "chat/chatchannel.h"
#include "chat/emoticons.h"
#include "common/logcategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <sqlite3.h>

namespace {

constexpr qint64 kLinesPerDay = 1000000;
// Text form of ticket times in the tickets table; as text it sorts in time order, which tickets()
// relies on.
const QString kStoredTime = QStringLiteral("yyyy-MM-dd hh:mm:ss");
// Key of the ticket record's row in the sources table.
const QString kTicketsSource = QStringLiteral("tickets");

// Cut around the first match when a text is longer than this.
constexpr int kSnippetLength = 160;
// How many characters before the first match a cut snippet starts.
constexpr int kSnippetLead = 40;

QString timeText(const QDateTime &time)
{
    return time.toString(kStoredTime);
}

QDateTime storedTime(const QString &text)
{
    return QDateTime::fromString(text, kStoredTime);
}

// Messages keep their time as seconds since the start of their day (the
// day is in the id).
QDateTime timeOf(const QDate &day, int seconds)
{
    // For example, 50829 seconds gives 14:07:09 on that day.
    return QDateTime(day, QTime::fromMSecsSinceStartOfDay(seconds * 1000));
}

// The seconds since midnight of a history time "yyyy.MM.dd hh:mm:ss" on
// the given day, or -1 when it is no such time. Read by hand: this runs for
// every message of a build, where QDateTime's parser would cost more than
// the rest of the line.
int secondsOfDay(const QString &datetime, int year, int month, int day)
{
    // The text must be exactly 19 characters, with '.', '.', ' ', ':' and ':' at positions 4, 7,
    // 10, 13 and 16; anything else is rejected before any digit is read.
    if (datetime.size() != 19)
        return -1;
    const QChar *c = datetime.constData();
    if (c[4] != QLatin1Char('.') || c[7] != QLatin1Char('.') || c[10] != QLatin1Char(' ')
        || c[13] != QLatin1Char(':') || c[16] != QLatin1Char(':'))
        return -1;
    auto number = [c](int at, int digits) {
        int value = 0;
        for (int i = 0; i < digits; ++i) {
            // Subtracting '0' in unsigned arithmetic makes characters below '0' wrap to large
            // numbers, so one comparison with 9 rejects non-digits on both sides; any non-digit
            // makes the whole number -1.
            const unsigned d = unsigned(c[at + i].unicode()) - '0';
            if (d > 9)
                return -1;
            value = value * 10 + int(d);
        }
        return value;
    };
    const int h = number(11, 2), m = number(14, 2), s = number(17, 2);
    // The date part must be the file's own day and the time must be in range. "14:07:09" on the
    // right day gives 14 × 3600 + 7 × 60 + 9 = 50829, while "24:00:00" or another day gives -1.
    if (number(0, 4) != year || number(5, 2) != month || number(8, 2) != day || h < 0 || h > 23 || m < 0
        || m > 59 || s < 0 || s > 59)
        return -1;
    return h * 3600 + m * 60 + s;
}

// Number of characters as the trigram tokenizer counts them (code points).
int codePoints(const QString &text)
{
    int n = 0;
    for (int i = 0; i < text.size(); ++i) {
        // A high surrogate followed by a low one is skipped and only its low half is counted, so
        // each pair counts once: "a" followed by one emoji is three UTF-16 units but two code
        // points.
        if (!(text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()))
            ++n;
    }
    return n;
}

QStringList queryTerms(const QString &query)
{
    QStringList terms;
    int start = -1;
    // Running to size() inclusive treats the end as whitespace, so the last term is closed too: "
    // ab  c" gives "ab" and "c", and a blank query gives no terms.
    for (int i = 0; i <= query.size(); ++i) {
        const bool space = i == query.size() || query.at(i).isSpace();
        if (space && start >= 0) {
            terms << query.mid(start, i - start);
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return terms;
}

QList<Archive::Range> matchesOf(const QString &text, const QStringList &terms)
{
    QList<Archive::Range> found;
    for (const QString &term : terms) {
        int at = 0;
        // Every case-insensitive occurrence of each term is found; matches of one term never
        // overlap, since the search resumes after each match.
        while ((at = text.indexOf(term, at, Qt::CaseInsensitive)) >= 0) {
            found.append({at, term.size()});
            at += term.size();
        }
    }
    // Ranges are (start, length) pairs sorted by start. Overlapping or touching ones are merged so
    // that highlights never overlap: (2, 3) and (4, 4) become (2, 6), and (0, 2) and (2, 1) become
    // (0, 3).
    std::sort(found.begin(), found.end());
    QList<Archive::Range> merged;
    for (const Archive::Range &r : qAsConst(found)) {
        if (!merged.isEmpty() && r.first <= merged.last().first + merged.last().second) {
            Archive::Range &last = merged.last();
            last.second = qMax(last.first + last.second, r.first + r.second) - last.first;
        } else {
            merged.append(r);
        }
    }
    return merged;
}

// A LIKE pattern that finds term anywhere, with the escape character '\'.
QString likePattern(const QString &term)
{
    QString escaped = term;
    // The backslash is escaped first, since escaping it later would double the backslashes just
    // added for '%' and '_'. "50%" becomes "%50\%%".
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    escaped.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + escaped + QLatin1Char('%');
}

// The snippet of text around its first match, with the ranges moved.
void cutSnippet(const QString &text, const QList<Archive::Range> &ranges, Archive::Hit &hit)
{
    // A short text, or one without matches, is used whole, with its ranges unchanged.
    if (text.size() <= kSnippetLength || ranges.isEmpty()) {
        hit.snippet = text;
        hit.ranges = ranges;
        return;
    }
    // The cut starts kSnippetLead characters before the first match, and each end steps out by one
    // unit where it would split a surrogate pair.
    int start = qMax(0, ranges.first().first - kSnippetLead);
    if (start > 0 && text.at(start).isLowSurrogate())
        --start;
    int end = qMin(text.size(), start + kSnippetLength);
    if (end < text.size() && text.at(end).isLowSurrogate())
        ++end;
    const QString lead = start > 0 ? QStringLiteral("…") : QString();
    // An ellipsis marks each side that was cut. With a first match at 100 in a 300-character text,
    // start is 60 and end is 220, so both sides get one.
    hit.snippet = lead + text.mid(start, end - start) + (end < text.size() ? QStringLiteral("…") : QString());
    // Ranges shift by -start plus the lead's length; parts past the end are cut off and ranges
    // wholly outside are dropped. In that example (100, 5) becomes (41, 5).
    for (const Archive::Range &r : ranges) {
        const int s = r.first - start;
        const int e = qMin(r.first + r.second, end) - start;
        if (s >= 0 && e > s)
            hit.ranges.append({s + lead.size(), e - s});
    }
}

// One statement of the index's bulk inserts, straight on SQLite: a row is
// bound as UTF-8 with no QVariant between, which Qt's driver would add for
// every value (and hand SQLite as UTF-16 to convert once more).
class RawStatement
{
public:
    RawStatement(sqlite3 *db, const char *sql)
        : m_db(db)
    {
        // A failed prepare, or a null connection handle, leaves the statement null; isValid
        // reports it, and the destructor's finalize of a null statement does nothing.
        if (m_db && sqlite3_prepare_v2(m_db, sql, -1, &m_statement, nullptr) != SQLITE_OK)
            m_statement = nullptr;
    }
    ~RawStatement() { sqlite3_finalize(m_statement); }
    RawStatement(const RawStatement &) = delete;
    RawStatement &operator=(const RawStatement &) = delete;

    bool isValid() const { return m_statement != nullptr; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("no database"); }

    void bind(int column, qint64 value) { sqlite3_bind_int64(m_statement, column, value); }
    // A null string is stored as NULL, as Qt's driver stores it.
    void bind(int column, const QString &value)
    {
        if (value.isNull()) {
            sqlite3_bind_null(m_statement, column);
            return;
        }
        // Kept until the next row is bound, so SQLite need not copy it.
        QByteArray &utf8 = m_held[column % kHeld];
        utf8 = value.toUtf8();
        sqlite3_bind_text(m_statement, column, utf8.constData(), utf8.size(), SQLITE_STATIC);
    }
    // Bytes already in UTF-8 (a null pointer stores NULL), which must stay
    // until the row is executed.
    void bindUtf8(int column, const char *utf8, int size)
    {
        if (!utf8)
            sqlite3_bind_null(m_statement, column);
        else
            sqlite3_bind_text(m_statement, column, utf8, size, SQLITE_STATIC);
    }
    bool exec()
    {
        // The statement is reset after each step so it can run again with the next row's bindings;
        // only SQLITE_DONE counts as success.
        const int rc = sqlite3_step(m_statement);
        sqlite3_reset(m_statement);
        return rc == SQLITE_DONE;
    }

private:
    static constexpr int kHeld = 16;
    sqlite3 *m_db = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    QByteArray m_held[kHeld];
};

} // namespace

// --- paths ---------------------------------------------------------------------

ArchivePaths ArchivePaths::defaults()
{
    return below(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

ArchivePaths ArchivePaths::below(const QString &dataDir)
{
    ArchivePaths paths;
    // Every path is built by appending to the data folder, so dataDir is expected without a
    // trailing slash.
    paths.historyDir = dataDir + QStringLiteral("/chat/");
    paths.ticketRecord = dataDir + QStringLiteral("/submitted_tickets.json");
    // A folder of its own, so that the index's own writes never look like
    // a change of the files it is built from.
    paths.ledger = dataDir + QStringLiteral("/archive/sent_files.json");
    paths.index = dataDir + QStringLiteral("/archive/index.sqlite");
    return paths;
}

// --- opening ---------------------------------------------------------------------

ArchiveIndex::ArchiveIndex(const ArchivePaths &paths, QObject *parent)
    : QObject(parent)
    , m_paths(paths)
    , m_connection(QStringLiteral("archive-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
    , m_ledger(paths.ledger)
{
    // The history folder must end in '/' because file names are appended to it directly. The
    // connection name carries a fresh UUID, so several indexes can use QSqlDatabase side by side.
    if (!m_paths.historyDir.endsWith(QLatin1Char('/')))
        m_paths.historyDir += QLatin1Char('/');
}

ArchiveIndex::~ArchiveIndex()
{
    closeDatabase();
}

void ArchiveIndex::closeDatabase()
{
    // Cached statements hold the connection, so they go first, and the handle is dropped too,
    // because removeDatabase expects no live users of the connection.
    m_statements.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_connection);
    }
    // This also ends any first build still under way; open() decides afresh.
    m_open = false;
    m_firstBuild = false;
}

void ArchiveIndex::failed(const QString &what, const QString &error) const
{
    qCWarning(appLog) << "archive:" << what << error;
}

bool ArchiveIndex::exec(const QString &sql)
{
    QSqlQuery query(m_db);
    if (!query.exec(sql)) {
        failed(sql, query.lastError().text());
        return false;
    }
    return true;
}

bool ArchiveIndex::openDatabase(bool *created)
{
    *created = false;
    const QFileInfo info(m_paths.index);
    // A missing file is created empty here so that its permissions are set before SQLite writes
    // anything; created reports that case.
    QDir().mkpath(info.absolutePath());
    if (!info.exists()) {
        // Created by us with the owner's rights only; SQLite keeps them and
        // gives its journal the same.
        QFile file(m_paths.index);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.close();
        *created = true;
    }
    // Owner read and write only, set on every open, so an older file with wider rights is narrowed
    // too.
    QFile::setPermissions(m_paths.index, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
    m_db.setDatabaseName(m_paths.index);
    if (!m_db.open()) {
        failed(QStringLiteral("open"), m_db.lastError().text());
        return false;
    }
    m_open = true;
    // NORMAL for the connection; a first build lowers it to OFF in createSchema, and update() sets
    // NORMAL again once the build is done.
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    return true;
}

bool ArchiveIndex::schemaIsSound(bool *outdated)
{
    *outdated = false;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next())
        return false;
    if (query.value(0).toInt() != kSchemaVersion) {
        // An index of another version of the program, or one whose first
        // build never finished (the version is written last): built anew,
        // quietly.
        *outdated = true;
        return false;
    }
    // quick_check must answer with a single "ok" row.
    if (!query.exec(QStringLiteral("PRAGMA quick_check")) || !query.next()
        || query.value(0).toString() != QLatin1String("ok"))
        return false;
    // The full-text tables read their shadow tables: a query on each shows
    // that they are there and readable.
    for (const char *sql : {"SELECT count(*) FROM days", "SELECT count(*) FROM sources",
                            "SELECT rowid FROM message_fts WHERE message_fts MATCH 'abc' LIMIT 1",
                            "SELECT rowid FROM ticket_fts WHERE ticket_fts MATCH 'abc' LIMIT 1"}) {
        if (!query.exec(QString::fromLatin1(sql)))
            return false;
    }
    return true;
}

bool ArchiveIndex::createSchema()
{
    // A message's id is its day and line (messageIdOf), and a conversation's id is the id of its
    // first message, so both fall in their day's id range and can be deleted by range. message_fts
    // and ticket_fts hold only the index, reading their text from messages and tickets by rowid.
    const char *statements[] = {
        "CREATE TABLE days(name TEXT PRIMARY KEY, size INTEGER, mtime INTEGER, damaged INTEGER)",
        "CREATE TABLE sources(name TEXT PRIMARY KEY, size INTEGER, mtime INTEGER, damaged INTEGER)",
        "CREATE TABLE conversations(id INTEGER PRIMARY KEY, first_time INTEGER, last_time INTEGER,"
        " participants TEXT, count INTEGER)",
        "CREATE TABLE messages(id INTEGER PRIMARY KEY, conv INTEGER, time INTEGER, direct TEXT, type TEXT,"
        " sender TEXT, message_id TEXT, content TEXT, filename TEXT, filesize TEXT, text TEXT)",
        "CREATE INDEX messages_conv ON messages(conv)",
        // No column sizes: nothing ranks by them, and they cost a row each.
        "CREATE VIRTUAL TABLE message_fts USING fts5(text, content='messages', content_rowid='id',"
        " tokenize='trigram', columnsize=0)",
        "CREATE TABLE tickets(id INTEGER PRIMARY KEY, ticket_id INTEGER, time TEXT, title TEXT,"
        " category TEXT, files TEXT, manifest TEXT, description TEXT)",
        "CREATE VIRTUAL TABLE ticket_fts USING fts5(title, category, files, description, content='tickets',"
        " content_rowid='id', tokenize='trigram', columnsize=0)",
    };
    // Pages of 16 KiB: a quarter of the pages and of the writes the default
    // size takes, which the first build of a long history feels most. (The
    // full-text leaves keep their default size: larger ones would slow the
    // searches that read many of them.)
    if (!exec(QStringLiteral("PRAGMA page_size=16384")))
        return false;
    // Until its first build has finished the index is worth nothing: its
    // tables and their contents are written without a journal and without
    // waiting for the disk, and a build cut short (a crash, a power cut)
    // leaves it without its version, so that the next start builds it again
    // (update() writes the version and turns both back on).
    m_firstBuild = true;
    exec(QStringLiteral("PRAGMA journal_mode=OFF"));
    exec(QStringLiteral("PRAGMA synchronous=OFF"));
    for (const char *sql : statements) {
        if (!exec(QString::fromLatin1(sql)))
            return false;
    }
    // The version is written when the first build has finished (update()).
    return true;
}

bool ArchiveIndex::open()
{
    // Already open: only catch up with the files.
    if (m_open)
        return update();
    // Emoticons in stored texts read as their codes.
    if (!Emoticons::isLoaded())
        Emoticons::loadEmoticonTable();
    m_notes.clear();
    if (!m_ledger.load())
        qCWarning(appLog) << "archive: the ledger of sent files could not be read, starting it anew";

    bool created = false;
    bool outdated = false;
    // A file made just now skips the checks; an existing one must pass schemaIsSound.
    bool sound = openDatabase(&created) && (created || schemaIsSound(&outdated));
    bool rebuilt = false;
    // A new file also passes through here, so every schema is made by createSchema on an empty
    // file. Only an existing file that failed to open or failed a check, other than for an
    // outdated version, counts as damage and is reported in the notes.
    if (!sound || created) {
        if (!created && !outdated) {
            qCWarning(appLog) << "archive: the index is damaged or outdated, rebuilding it";
            rebuilt = true;
        }
        closeDatabase();
        // The journal is removed with the file, so SQLite cannot roll the new file back from it.
        QFile::remove(m_paths.index);
        QFile::remove(m_paths.index + QStringLiteral("-journal"));
        if (!openDatabase(&created) || !createSchema()) {
            closeDatabase();
            return false;
        }
    }
    if (rebuilt)
        m_rebuiltAfterDamage = true;
    // update() fills the tables and finishes a first build.
    return update();
}

bool ArchiveIndex::recover()
{
    // Once: a database that fails again right after being made anew is
    // not going to be kept (a full disk, a folder without rights).
    if (m_recovering)
        return false;
    // The flag is held only during the rebuild. A failure inside it would call recover() again
    // through open() and update(); that call returns false instead of looping.
    m_recovering = true;
    m_rebuiltAfterDamage = true;
    const bool ok = rebuild();
    m_recovering = false;
    return ok;
}

bool ArchiveIndex::rebuild()
{
    // With the file gone, open() creates and fills a new one.
    closeDatabase();
    QFile::remove(m_paths.index);
    QFile::remove(m_paths.index + QStringLiteral("-journal"));
    return open();
}

QString ArchiveIndex::historyPath(const QDate &day) const
{
    return m_paths.historyDir + DayFile::fileNameOfDate(day);
}

qint64 ArchiveIndex::messageIdOf(const QDate &day, int line)
{
    return day.toJulianDay() * kLinesPerDay + line;
}

// --- keeping up with the files ------------------------------------------------------

bool ArchiveIndex::update()
{
    if (!m_open && !open())
        return false;

    // Size and modification time decide whether a file changed; -1 stands for a file that is not
    // there.
    struct Stamp
    {
        qint64 size = -1;
        qint64 mtime = -1;
    };
    QHash<QString, Stamp> onDisk;
    const QFileInfoList entries =
        QDir(m_paths.historyDir).entryInfoList({QStringLiteral("*.msg")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // Only .msg files whose names read as a date count as history days.
        if (DayFile::dateOfFileName(entry.fileName()).isValid())
            onDisk.insert(entry.fileName(), {entry.size(), entry.lastModified().toMSecsSinceEpoch()});
    }

    QHash<QString, Stamp> indexed;
    {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.exec(QStringLiteral("SELECT name, size, mtime FROM days"))) {
            failed(QStringLiteral("days"), query.lastError().text());
            // A days table that cannot be read means the index is damaged.
            return recover();
        }
        while (query.next())
            indexed.insert(query.value(0).toString(), {query.value(1).toLongLong(), query.value(2).toLongLong()});
    }

    // Oldest first, so that a first build writes the tables in id order.
    QStringList changedDays;
    // Days that are new, or whose size or time differ from the indexed ones, are indexed again.
    for (auto it = onDisk.constBegin(); it != onDisk.constEnd(); ++it) {
        const auto known = indexed.constFind(it.key());
        if (known == indexed.constEnd() || known->size != it->size || known->mtime != it->mtime)
            changedDays << it.key();
    }
    // QHash order is arbitrary, so the days are sorted by their date.
    std::sort(changedDays.begin(), changedDays.end(), [](const QString &a, const QString &b) {
        return DayFile::dateOfFileName(a) < DayFile::dateOfFileName(b);
    });
    QStringList goneDays;
    for (auto it = indexed.constBegin(); it != indexed.constEnd(); ++it) {
        if (!onDisk.contains(it.key()))
            goneDays << it.key();
    }

    const QFileInfo record(m_paths.ticketRecord);
    const Stamp recordStamp = record.isFile() ? Stamp{record.size(), record.lastModified().toMSecsSinceEpoch()}
                                              : Stamp{};
    Stamp recordIndexed;
    {
        QSqlQuery query(m_db);
        query.prepare(QStringLiteral("SELECT size, mtime FROM sources WHERE name = ?"));
        query.addBindValue(kTicketsSource);
        if (query.exec() && query.next())
            recordIndexed = {query.value(0).toLongLong(), query.value(1).toLongLong()};
        else
            recordIndexed = {-2, -2};
    }
    // With no row, the indexed stamp is -2, which never equals a file's stamp nor the -1 of a
    // missing file. The first update therefore always writes the tickets source row, even when
    // there is no record.
    const bool ticketsChanged = recordIndexed.size != recordStamp.size || recordIndexed.mtime != recordStamp.mtime;

    // A first build fills the tables and then the full-text index in one
    // pass, with the index's merging of segments held back until the end.
    m_bulk = indexed.isEmpty() && changedDays.size() > 1;
    bool ok = true;
    if (!changedDays.isEmpty() || !goneDays.isEmpty() || ticketsChanged) {
        // All changes go into one transaction, so a failure rolls the index back to its last
        // state.
        m_db.transaction();
        if (m_bulk) {
            // A negative cache size is in KiB, so about 64 MiB during the bulk build, set back
            // afterwards. automerge 0 stops merging while the build runs, and a crisismerge of 64
            // lets segments pile up before a merge is forced.
            exec(QStringLiteral("PRAGMA cache_size=-65536"));
            // The messages' index by conversation is made once at the end,
            // by sorting, rather than grown row by row.
            ok = exec(QStringLiteral("DROP INDEX messages_conv"))
                 && exec(QStringLiteral("INSERT INTO message_fts(message_fts, rank) VALUES('automerge', 0)"))
                 && exec(QStringLiteral("INSERT INTO message_fts(message_fts, rank) VALUES('crisismerge', 64)"));
        }
        // Days that are gone lose their rows. Each step runs only while ok holds, so after a
        // failure nothing more is written.
        for (const QString &day : qAsConst(goneDays))
            ok = ok && dropDay(day);
        for (const QString &day : qAsConst(changedDays)) {
            const Stamp stamp = onDisk.value(day);
            // A changed day is dropped before it is indexed again, because its ids are fixed by
            // day and line and would clash with the old rows.
            ok = ok && dropDay(day) && indexDay(day, stamp.size, stamp.mtime);
        }
        if (ticketsChanged)
            ok = ok && indexTickets(recordStamp.size, recordStamp.mtime);
        if (m_bulk) {
            // The full-text index is filled in one pass from the messages table, because indexDay
            // skipped its per-row inserts in bulk mode; then the normal merge settings return.
            ok = ok && exec(QStringLiteral("CREATE INDEX messages_conv ON messages(conv)"))
                 && exec(QStringLiteral("INSERT INTO message_fts(message_fts) VALUES('rebuild')"))
                 && exec(QStringLiteral("INSERT INTO message_fts(message_fts, rank) VALUES('automerge', 4)"))
                 && exec(QStringLiteral("INSERT INTO message_fts(message_fts, rank) VALUES('crisismerge', 16)"));
            // The cache size is set back whether or not the build worked.
            exec(QStringLiteral("PRAGMA cache_size=-2000"));
            m_bulk = false;
        }
        if (ok) {
            // A failed commit counts as a refused write too.
            ok = m_db.commit();
        } else {
            m_db.rollback();
        }
        if (!ok) {
            // The database refused a write: take it for damaged.
            qCWarning(appLog) << "archive: the index could not be updated, rebuilding it";
            return recover();
        }
        // The ledger file is saved only after the index has committed, and only when indexing
        // recorded something new.
        if (m_ledger.isDirty() && !m_ledger.save())
            qCWarning(appLog) << "archive: the ledger of sent files could not be written";
    }
    if (m_firstBuild) {
        // From here on every change is journaled and synced again; the
        // version's own write syncs the whole build to the disk with it.
        ok = exec(QStringLiteral("PRAGMA journal_mode=DELETE")) && exec(QStringLiteral("PRAGMA synchronous=NORMAL"))
             && exec(QStringLiteral("PRAGMA user_version=%1").arg(kSchemaVersion));
        if (!ok) {
            qCWarning(appLog) << "archive: the index could not be finished, rebuilding it";
            return recover();
        }
        m_firstBuild = false;
    }

    // Notes of what could not be read, kept with the days until the file
    // changes.
    QStringList notes;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // The ticket count is refreshed on every update; search skips tickets when it is zero.
    m_ticketCount = query.exec(QStringLiteral("SELECT count(*) FROM tickets")) && query.next() ? query.value(0).toInt() : 0;
    if (query.exec(QStringLiteral("SELECT name, damaged FROM days WHERE damaged != 0 ORDER BY name DESC"))) {
        while (query.next()) {
            const QString day = QLocale().toString(DayFile::dateOfFileName(query.value(0).toString()),
                                                   QLocale::ShortFormat);
            // damaged is -1 for a day that could not be read at all and otherwise the count of
            // skipped lines; rows with 0 are not selected.
            const int damaged = query.value(1).toInt();
            if (damaged < 0)
                notes << tr("The history of %1 could not be read.").arg(day);
            else
                notes << tr("Lines of the history of %1 could not be read and are left out (%2).")
                             .arg(day)
                             .arg(damaged);
        }
    }
    if (query.exec(QStringLiteral("SELECT damaged FROM sources WHERE name = 'tickets' AND damaged != 0"))
        && query.next())
        notes << tr("The record of sent tickets could not be read.");
    // The rebuild notice comes first in the notes of every later update, since update() does not
    // clear m_rebuiltAfterDamage.
    if (m_rebuiltAfterDamage)
        notes.prepend(tr("The search index was damaged and has been built again from the history."));
    m_notes = notes;

    // changed() is emitted only when something was reindexed, not after a check that found nothing
    // new.
    if (!changedDays.isEmpty() || !goneDays.isEmpty() || ticketsChanged)
        Q_EMIT changed();
    return ok;
}

bool ArchiveIndex::dropDay(const QString &fileName)
{
    const QDate day = DayFile::dateOfFileName(fileName);
    // All rows of the day lie between its first id and the next day's first id.
    const qint64 from = messageIdOf(day, 0);
    const qint64 to = messageIdOf(day.addDays(1), 0);
    QSqlQuery query(m_db);
    // Order matters here. The full-text delete reads the old text from messages, so it must run
    // before those rows are deleted. Conversations are keyed by their first message's id, so the
    // same range removes them.
    const char *statements[] = {
        // An external-content index forgets a row when told its old text.
        "INSERT INTO message_fts(message_fts, rowid, text) SELECT 'delete', id, text FROM messages"
        " WHERE id >= ? AND id < ?",
        "DELETE FROM messages WHERE id >= ? AND id < ?",
        "DELETE FROM conversations WHERE id >= ? AND id < ?",
    };
    for (const char *sql : statements) {
        query.prepare(QString::fromLatin1(sql));
        query.addBindValue(from);
        query.addBindValue(to);
        if (!query.exec()) {
            failed(QString::fromLatin1(sql), query.lastError().text());
            return false;
        }
    }
    // The days row goes last, so the day counts as not indexed until indexDay writes it again.
    query.prepare(QStringLiteral("DELETE FROM days WHERE name = ?"));
    query.addBindValue(fileName);
    return query.exec();
}

bool ArchiveIndex::indexDay(const QString &fileName, qint64 size, qint64 mtime)
{
    const QDate day = DayFile::dateOfFileName(fileName);

    // Both bulk statements use the raw SQLite handle; a driver without one leaves them invalid,
    // and the day fails.
    RawStatement insertMessage(sqliteHandle(),
                               "INSERT INTO messages(id, conv, time, direct, type, sender, message_id, content,"
                               " filename, filesize, text) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    RawStatement insertText(sqliteHandle(), "INSERT INTO message_fts(rowid, text) VALUES(?, ?)");
    if (!insertMessage.isValid() || !insertText.isValid()) {
        failed(QStringLiteral("prepare"), insertMessage.error());
        return false;
    }
    // Conversations are few, so Qt's driver is used for them.
    QSqlQuery insertConversation(m_db);
    insertConversation.prepare(QStringLiteral(
        "INSERT INTO conversations(id, first_time, last_time, participants, count) VALUES(?, ?, ?, ?, ?)"));

    // The conversation being gathered: the id of its first message, its first and latest times in
    // seconds of the day, the other side's names in order of appearance, and its message count.
    struct Open
    {
        qint64 id = 0;
        int first = 0;
        int last = 0;
        QStringList participants;
        int count = 0;
    } open;
    // Writes the gathered conversation, provided it has at least one message.
    auto closeConversation = [&]() {
        if (open.count == 0)
            return true;
        insertConversation.addBindValue(open.id);
        insertConversation.addBindValue(open.first);
        insertConversation.addBindValue(open.last);
        insertConversation.addBindValue(open.participants.join(QLatin1Char('\n')));
        insertConversation.addBindValue(open.count);
        return insertConversation.exec();
    };

    int year = 0, month = 0, dayOfMonth = 0;
    day.getDate(&year, &month, &dayOfMonth);
    int previous = 0;
    bool ok = true;
    int damagedLines = 0;
    const bool readable = DayFile::forEachRecord(
        m_paths.historyDir + fileName,
        [&](const DayFile::RecordLine &line) {
            const int number = line.number;
            const ChatRecord &r = line.record;
            // After a failure the remaining lines are passed over. Lines at or past kLinesPerDay
            // would run into the next day's ids and are skipped.
            if (!ok || number >= kLinesPerDay)
                return;
            // A time that is not of this day counts as the one before it.
            int time = secondsOfDay(r.datetime, year, month, dayOfMonth);
            if (time < 0)
                time = previous;
            const qint64 id = messageIdOf(day, number);
            // A new conversation starts with the first message and after every gap longer than
            // kConversationGapSecs since the latest time seen; its id is that message's id.
            if (open.count == 0 || time - previous > kConversationGapSecs) {
                if (!closeConversation()) {
                    ok = false;
                    return;
                }
                open = Open{id, time, time, {}, 0};
            }
            // previous only moves forward, so an earlier time further down neither splits nor
            // shortens the conversation.
            previous = qMax(previous, time);
            open.last = previous;
            ++open.count;
            const bool fromUser = r.direct == QLatin1String("Send");
            // Only names on received messages count as participants, each one once.
            if (!fromUser && !r.name.isEmpty() && !open.participants.contains(r.name))
                open.participants << r.name;

            const bool attachment = r.type == QLatin1String("Image") || r.type == QLatin1String("File");
            // An attachment is named by its file name or, failing that, by the last part of its
            // stored path, and that name is its searchable text; other messages are searched by
            // their plain text.
            const QString name = !attachment          ? QString()
                                 : !r.filename.isEmpty() ? r.filename
                                                         : QFileInfo(r.content).fileName();
            const QString text = attachment ? name : plainText(r.content);

            insertMessage.bind(1, id);
            insertMessage.bind(2, open.id);
            insertMessage.bind(3, qint64(time));
            // The file's own UTF-8 where the reading kept it, so that
            // nothing is converted twice.
            using F = DayFile::RecordLine::Field;
            // When the line has its UTF-8 bytes, they are bound directly; otherwise the decoded
            // QString is bound and converted.
            auto bindField = [&](int column, F field, const QString &value) {
                if (line.hasUtf8)
                    insertMessage.bindUtf8(column, line.utf8[field], line.utf8Size[field]);
                else
                    insertMessage.bind(column, value);
            };
            // The column order must match the INSERT: 1 the id, 2 the conversation, 3 the seconds,
            // 4 to 10 the record's fields, and 11 the searchable text.
            bindField(4, F::Direct, r.direct);
            bindField(5, F::Type, r.type);
            bindField(6, F::Name, r.name);
            bindField(7, F::MessageId, r.messageId);
            bindField(8, F::Content, r.content);
            bindField(9, F::Filename, r.filename);
            bindField(10, F::Filesize, r.filesize);
            // Plain text is the content itself (the same string) unless it
            // had markup.
            if (!attachment && text.isSharedWith(r.content))
                bindField(11, F::Content, r.content);
            else
                insertMessage.bind(11, text);
            if (!insertMessage.exec()) {
                failed(QStringLiteral("insert message"), insertMessage.error());
                ok = false;
                return;
            }
            // In bulk mode the full-text rows are made in one pass by update() at the end, so they
            // are not written here.
            if (!m_bulk) {
                insertText.bind(1, id);
                insertText.bind(2, text);
                if (!insertText.exec()) {
                    failed(QStringLiteral("insert text"), insertText.error());
                    ok = false;
                    return;
                }
            }
            // Files the user sent are entered in the ledger with the size the record states (or -1
            // when that is not a number) and with the chat destination.
            if (fromUser && attachment) {
                bool sized = false;
                const qint64 expected = r.filesize.toLongLong(&sized);
                m_ledger.record(r.messageId, name, r.content, sized ? expected : -1, m_chatDestination,
                                timeOf(day, time));
            }
        },
        &damagedLines);
    // The last conversation is still open when the file ends, so it is written here.
    if (!ok || !closeConversation())
        return false;
    if (!readable || damagedLines > 0)
        qCWarning(appLog) << "archive: history day" << fileName
                          << (readable ? "has lines that could not be read" : "could not be read");

    QSqlQuery insertDay(m_db);
    insertDay.prepare(QStringLiteral("INSERT INTO days(name, size, mtime, damaged) VALUES(?, ?, ?, ?)"));
    insertDay.addBindValue(fileName);
    insertDay.addBindValue(size);
    insertDay.addBindValue(mtime);
    // -1 marks a day that could not be read at all; otherwise the count of unreadable lines is
    // kept, and update() turns either into a note.
    insertDay.addBindValue(readable ? damagedLines : -1);
    return insertDay.exec();
}

sqlite3 *ArchiveIndex::sqliteHandle() const
{
    const QVariant handle = m_db.driver() ? m_db.driver()->handle() : QVariant();
    // The QSQLITE driver hands out its connection as a QVariant of type "sqlite3*"; any other
    // driver or type gives null.
    if (handle.isValid() && qstrcmp(handle.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3 *const *>(handle.constData());
    return nullptr;
}

bool ArchiveIndex::indexTickets(qint64 size, qint64 mtime)
{
    // The tickets are always reindexed whole: the external-content index is emptied with
    // delete-all, then the rows are deleted.
    if (!exec(QStringLiteral("INSERT INTO ticket_fts(ticket_fts) VALUES('delete-all')"))
        || !exec(QStringLiteral("DELETE FROM tickets")))
        return false;

    // The record as the Consults page writes it: a JSON array of
    // {"ticket_id", "time" (UTC, ISO), "title", "category": {"system",
    // "block", "item"}, "files": [{"name", "size", "sha256"}], "status"
    // ("unconfirmed" when no number came back; absent otherwise)}, and the
    // description where the record keeps it ("description").
    bool damaged = false;
    QJsonArray array;
    QFile file(m_paths.ticketRecord);
    if (file.open(QIODevice::ReadOnly)) {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
        // Invalid JSON or a non-array document counts as damaged and yields an empty array, so no
        // ticket is listed.
        damaged = error.error != QJsonParseError::NoError || !doc.isArray();
        array = doc.array();
    } else {
        // A missing record is not damage; one that exists but cannot be opened is.
        damaged = file.exists();
    }

    QSqlQuery insert(m_db);
    insert.prepare(QStringLiteral(
        "INSERT INTO tickets(id, ticket_id, time, title, category, files, manifest, description)"
        " VALUES(?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery insertText(m_db);
    insertText.prepare(
        QStringLiteral("INSERT INTO ticket_fts(rowid, title, category, files, description) VALUES(?, ?, ?, ?, ?)"));
    // Row ids are positions in the array counting from 1, assigned anew on every reindex.
    qint64 id = 0;
    for (const QJsonValue &value : qAsConst(array)) {
        ++id;
        const QJsonObject o = value.toObject();
        const QJsonObject c = o.value(QLatin1String("category")).toObject();
        QStringList parts;
        // Empty parts are left out: system "A", no block and item "C" give "A - C".
        for (const char *key : {"system", "block", "item"}) {
            const QString part = c.value(QLatin1String(key)).toString();
            if (!part.isEmpty())
                parts << part;
        }
        const QString category = parts.join(QStringLiteral(" - "));
        const QJsonArray files = o.value(QLatin1String("files")).toArray();
        QStringList names;
        for (const QJsonValue &f : files)
            names << f.toObject().value(QLatin1String("name")).toString();
        // The ISO time is stored as local time in kStoredTime form; a time that does not parse is
        // stored as an empty string.
        QDateTime time = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODate);
        const QString title = o.value(QLatin1String("title")).toString();
        insert.addBindValue(id);
        // A ticket that left whole without an answer has no number
        // ("status": "unconfirmed", "ticket_id": 0); it is listed and
        // searched like the others.
        const qlonglong ticketId = o.value(QLatin1String("status")).toString() == QLatin1String("unconfirmed")
                                       ? 0
                                       : qMax<qlonglong>(0, o.value(QLatin1String("ticket_id")).toVariant().toLongLong());
        // Negative numbers are clamped to 0, so they also read as no number.
        insert.addBindValue(ticketId);
        insert.addBindValue(timeText(time.toLocalTime()));
        insert.addBindValue(title);
        insert.addBindValue(category);
        insert.addBindValue(names.join(QLatin1Char('\n')));
        // The files array itself is kept in compact form as the manifest, which ticketFrom reads
        // back with sizes and hashes.
        insert.addBindValue(QString::fromUtf8(QJsonDocument(files).toJson(QJsonDocument::Compact)));
        const QString description = o.value(QLatin1String("description")).toString();
        insert.addBindValue(description);
        insertText.addBindValue(id);
        insertText.addBindValue(title);
        insertText.addBindValue(category);
        // The full-text row's columns follow ticket_fts: title, category, file names one per line,
        // and description.
        insertText.addBindValue(names.join(QLatin1Char('\n')));
        insertText.addBindValue(description);
        if (!insert.exec() || !insertText.exec()) {
            failed(QStringLiteral("insert ticket"), insert.lastError().text() + insertText.lastError().text());
            return false;
        }
    }
    if (damaged)
        qCWarning(appLog) << "archive: the record of sent tickets could not be read";

    QSqlQuery source(m_db);
    // The record's stamp is written even when the record was damaged or missing, so an unchanged
    // record is not read again on each update.
    source.prepare(QStringLiteral("INSERT OR REPLACE INTO sources(name, size, mtime, damaged) VALUES(?, ?, ?, ?)"));
    source.addBindValue(kTicketsSource);
    source.addBindValue(size);
    source.addBindValue(mtime);
    source.addBindValue(damaged ? 1 : 0);
    return source.exec();
}

void ArchiveIndex::watch(int delayMs)
{
    // Only one watcher per index; later calls do nothing, whatever delay they pass.
    if (m_watcher)
        return;
    QDir().mkpath(m_paths.historyDir);
    m_watcher = new QFileSystemWatcher(this);
    m_watchTimer = new QTimer(this);
    // The timer is single-shot and every change signal restarts it, so a burst of changes leads to
    // one update delayMs after the last one.
    m_watchTimer->setSingleShot(true);
    m_watchTimer->setInterval(delayMs);
    auto watchToday = [this]() {
        // The chat appends to today's file only; new files show as a change
        // of the folder.
        const QString today = historyPath(QDate::currentDate());
        if (QFileInfo::exists(today) && !m_watcher->files().contains(today))
            m_watcher->addPath(today);
    };
    // Each round also picks up today's file, which may have been created since or may belong to a
    // new day.
    connect(m_watchTimer, &QTimer::timeout, this, [this, watchToday]() {
        watchToday();
        if (m_open)
            update();
    });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watchTimer, qOverload<>(&QTimer::start));
    connect(m_watcher, &QFileSystemWatcher::fileChanged, m_watchTimer, qOverload<>(&QTimer::start));
    // The folder is watched for day files being added and removed.
    m_watcher->addPath(m_paths.historyDir);
    const QString recordDir = QFileInfo(m_paths.ticketRecord).absolutePath();
    QDir().mkpath(recordDir);
    // The record's folder is watched rather than the file, so a record that is created or replaced
    // later is still noticed.
    m_watcher->addPath(recordDir);
    watchToday();
}

// --- reading ---------------------------------------------------------------------------

namespace {
Archive::Message messageFrom(const QSqlQuery &q)
{
    // id, conv, time, direct, type, sender, message_id, content, filename, filesize, text
    Archive::Message m;
    m.id = q.value(0).toLongLong();
    m.conversation = q.value(1).toLongLong();
    m.day = QDate::fromJulianDay(m.id / kLinesPerDay);
    m.line = int(m.id % kLinesPerDay);
    m.time = timeOf(m.day, q.value(2).toInt());
    m.direct = q.value(3).toString();
    m.type = q.value(4).toString();
    m.sender = q.value(5).toString();
    m.messageId = q.value(6).toString();
    m.content = q.value(7).toString();
    m.filename = q.value(8).toString();
    m.filesize = q.value(9).toString();
    m.text = q.value(10).toString();
    return m;
}

// Column order that messageFrom's value indexes follow.
const char kMessageColumns[] = "id, conv, time, direct, type, sender, message_id, content, filename, filesize, text";

Archive::Conversation conversationFrom(const QSqlQuery &q)
{
    Archive::Conversation c;
    c.id = q.value(0).toLongLong();
    c.day = QDate::fromJulianDay(c.id / kLinesPerDay);
    c.first = timeOf(c.day, q.value(1).toInt());
    c.last = timeOf(c.day, q.value(2).toInt());
    // Participants were stored one per line; empty entries are dropped.
    c.participants = q.value(3).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    c.messageCount = q.value(4).toInt();
    return c;
}

Archive::Ticket ticketFrom(const QSqlQuery &q)
{
    Archive::Ticket t;
    t.id = q.value(0).toLongLong();
    t.ticketId = q.value(1).toLongLong();
    t.time = storedTime(q.value(2).toString());
    t.title = q.value(3).toString();
    t.category = q.value(4).toString();
    // The manifest column holds the JSON files array; sizes go through QVariant because JSON
    // numbers are doubles.
    for (const QJsonValue &v : QJsonDocument::fromJson(q.value(5).toString().toUtf8()).array()) {
        const QJsonObject f = v.toObject();
        t.files.append({f.value(QLatin1String("name")).toString(),
                        f.value(QLatin1String("size")).toVariant().toLongLong(),
                        f.value(QLatin1String("sha256")).toString()});
    }
    return t;
}
} // namespace

QList<Archive::Conversation> ArchiveIndex::conversations() const
{
    QList<Archive::Conversation> result;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // Newest first: ids grow with day and line, so id order follows the time of each
    // conversation's first message.
    if (q.exec(QStringLiteral("SELECT id, first_time, last_time, participants, count FROM conversations"
                              " ORDER BY id DESC"))) {
        while (q.next())
            result.append(conversationFrom(q));
    }
    return result;
}

Archive::Conversation ArchiveIndex::conversation(qint64 id) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id, first_time, last_time, participants, count FROM conversations WHERE id = ?"));
    q.addBindValue(id);
    if (q.exec() && q.next())
        return conversationFrom(q);
    return {};
}

QList<Archive::Ticket> ArchiveIndex::tickets() const
{
    QList<Archive::Ticket> result;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // kStoredTime text sorts in time order; tickets sent in the same second fall back to their row
    // id.
    if (q.exec(QStringLiteral("SELECT id, ticket_id, time, title, category, manifest FROM tickets"
                              " ORDER BY time DESC, id DESC"))) {
        while (q.next())
            result.append(ticketFrom(q));
    }
    return result;
}

Archive::Ticket ArchiveIndex::ticket(qint64 id) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id, ticket_id, time, title, category, manifest FROM tickets WHERE id = ?"));
    q.addBindValue(id);
    if (q.exec() && q.next())
        return ticketFrom(q);
    return {};
}

QList<Archive::Message> ArchiveIndex::messages(qint64 conversation) const
{
    QList<Archive::Message> result;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    // The messages of one conversation in file order, found through messages_conv.
    q.prepare(QStringLiteral("SELECT %1 FROM messages WHERE conv = ? ORDER BY id").arg(QLatin1String(kMessageColumns)));
    q.addBindValue(conversation);
    if (q.exec()) {
        while (q.next())
            result.append(messageFrom(q));
    }
    return result;
}

QList<Archive::Message> ArchiveIndex::messagesBetween(const QDate &from, const QDate &to) const
{
    QList<Archive::Message> result;
    QSqlQuery q(m_db);
    q.setForwardOnly(true);
    q.prepare(QStringLiteral("SELECT %1 FROM messages WHERE id >= ? AND id < ? ORDER BY id")
                  .arg(QLatin1String(kMessageColumns)));
    // Both days are included, because the upper bound is the first id of the day after to; from
    // equal to to gives that one day.
    q.addBindValue(messageIdOf(from, 0));
    q.addBindValue(messageIdOf(to.addDays(1), 0));
    if (q.exec()) {
        while (q.next())
            result.append(messageFrom(q));
    }
    return result;
}

Archive::Message ArchiveIndex::message(qint64 id) const
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT %1 FROM messages WHERE id = ?").arg(QLatin1String(kMessageColumns)));
    q.addBindValue(id);
    if (q.exec() && q.next())
        return messageFrom(q);
    // An unknown id gives a default Message.
    return {};
}

int ArchiveIndex::messageCount() const
{
    QSqlQuery q(m_db);
    if (q.exec(QStringLiteral("SELECT count(*) FROM messages")) && q.next())
        return q.value(0).toInt();
    return 0;
}

// --- search ---------------------------------------------------------------------------

QString ArchiveIndex::matchExpression(const QString &query, QStringList *shortTerms)
{
    QStringList quoted;
    for (const QString &term : queryTerms(query)) {
        // The trigram index only matches terms of three or more code points. Those are quoted as
        // FTS5 strings with inner quotes doubled, and the shorter ones are handed back for LIKE.
        // "ab hello" gives the expression "\"hello\"" and the short term "ab"; terms joined by
        // spaces must all match.
        if (codePoints(term) >= 3) {
            QString t = term;
            t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            quoted << QLatin1Char('"') + t + QLatin1Char('"');
        } else if (shortTerms) {
            *shortTerms << term;
        }
    }
    return quoted.join(QLatin1Char(' '));
}

QList<Archive::Range> ArchiveIndex::findMatches(const QString &text, const QString &query)
{
    return matchesOf(text, queryTerms(query));
}

QString ArchiveIndex::plainText(const QString &content)
{
    // The chat keeps what the user typed as it is; the only markup in it is
    // the emoticons' image tags and the line breaks of the system versions.
    if (!content.contains(QLatin1Char('<')))
        return content;
    // Content without '<' has already been returned above as the same shared string, which
    // indexDay detects with isSharedWith so that it can bind the file's bytes directly.
    static const QRegularExpression emoticon(QStringLiteral("<img class=\"expression-icon\" src = \"[^\"]*\"/>"));
    static const QRegularExpression lineBreak(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    QString text;
    // Emoticons read as the codes the user typed.
    const QStringList codes = Emoticons::codesOfTags(content);
    int at = 0;
    int n = 0;
    for (auto it = emoticon.globalMatch(content); it.hasNext(); ++n) {
        const QRegularExpressionMatch m = it.next();
        text += content.midRef(at, m.capturedStart() - at);
        // The n-th tag gives way to the n-th code; value() gives an empty string when there are
        // fewer codes than tags.
        text += codes.value(n);
        at = m.capturedEnd();
    }
    text += content.midRef(at);
    // Every <br>, <br/> or <br /> in any letter case becomes a newline.
    text.replace(lineBreak, QStringLiteral("\n"));
    return text;
}

QSqlQuery &ArchiveIndex::prepared(const QString &sql) const
{
    // Searching as the user types asks the same few statements again and
    // again: each is compiled once.
    auto it = m_statements.find(sql);
    if (it == m_statements.end()) {
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            failed(QStringLiteral("prepare"), query.lastError().text());
        it = m_statements.insert(sql, query);
    }
    // finish() ends the previous run of the statement, so it can be bound and run again.
    it->finish();
    return *it;
}

QList<Archive::Hit> ArchiveIndex::search(const QString &query, int limit) const
{
    QList<Archive::Hit> hits;
    QStringList shortTerms;
    const QString match = matchExpression(query, &shortTerms);
    // A query of only whitespace finds nothing.
    if (match.isEmpty() && shortTerms.isEmpty())
        return hits;
    // All terms, short and long, are used for the highlights.
    const QStringList terms = queryTerms(query);

    // Messages: the index finds the long terms, newest first, and the short
    // ones are tested on the rows it yields; short terms alone scan the
    // messages from the newest, which ends as soon as enough are found.
    QString sql;
    QStringList likes;
    // One LIKE filter per short term, combined with AND either with the match or with each other
    // alone.
    for (int i = 0; i < shortTerms.size(); ++i)
        likes << QStringLiteral("m.text LIKE ? ESCAPE '\\'");
    if (!match.isEmpty()) {
        sql = QStringLiteral("SELECT m.id, m.conv, m.time, m.sender, m.text FROM message_fts f"
                             " JOIN messages m ON m.id = f.rowid WHERE message_fts MATCH ?");
    } else {
        sql = QStringLiteral("SELECT m.id, m.conv, m.time, m.sender, m.text FROM messages m WHERE 1");
    }
    for (const QString &like : qAsConst(likes))
        sql += QStringLiteral(" AND ") + like;
    sql += match.isEmpty() ? QStringLiteral(" ORDER BY m.id DESC LIMIT ?")
                           : QStringLiteral(" ORDER BY f.rowid DESC LIMIT ?");
    // Values are bound in placeholder order: the match expression, then the LIKE patterns, then
    // the limit.
    QSqlQuery &q = prepared(sql);
    if (!match.isEmpty())
        q.addBindValue(match);
    for (const QString &term : qAsConst(shortTerms))
        q.addBindValue(likePattern(term));
    q.addBindValue(limit);
    if (!q.exec())
        failed(QStringLiteral("search"), q.lastError().text());
    while (q.next()) {
        Archive::Hit hit;
        hit.kind = Archive::Hit::Kind::Message;
        hit.id = q.value(0).toLongLong();
        hit.conversation = q.value(1).toLongLong();
        hit.day = QDate::fromJulianDay(hit.id / kLinesPerDay);
        // The hit's day comes from its id and its time from the stored seconds.
        hit.time = QTime::fromMSecsSinceStartOfDay(q.value(2).toInt() * 1000);
        hit.sender = q.value(3).toString();
        const QString text = q.value(4).toString();
        // Highlights are found anew in the stored text, and then the text is cut to a snippet.
        cutSnippet(text, matchesOf(text, terms), hit);
        hits.append(hit);
    }

    // Tickets: few, searched the same way over title, category and files.
    QString ticketSql;
    // ifnull keeps a NULL column from turning the whole concatenation NULL, which would make LIKE
    // fail for that row.
    QStringList ticketLikes;
    for (int i = 0; i < shortTerms.size(); ++i)
        ticketLikes << QStringLiteral("(ifnull(t.title, '') || ' ' || ifnull(t.category, '') || ' ' || ifnull(t.files, '')"
                                      " || ' ' || ifnull(t.description, '')) LIKE ? ESCAPE '\\'");
    ticketSql = match.isEmpty()
                    ? QStringLiteral("SELECT t.id, t.ticket_id, t.time, t.title, t.category, t.files, t.description"
                                     " FROM tickets t WHERE 1")
                    : QStringLiteral("SELECT t.id, t.ticket_id, t.time, t.title, t.category, t.files, t.description"
                                     " FROM ticket_fts f"
                                     " JOIN tickets t ON t.id = f.rowid WHERE ticket_fts MATCH ?");
    for (const QString &like : qAsConst(ticketLikes))
        ticketSql += QStringLiteral(" AND ") + like;
    ticketSql += QStringLiteral(" ORDER BY t.time DESC LIMIT ?");
    // With no tickets indexed, the message hits are returned as they are, newest id first.
    if (m_ticketCount == 0)
        return hits;
    QSqlQuery &t = prepared(ticketSql);
    if (!match.isEmpty())
        t.addBindValue(match);
    for (const QString &term : qAsConst(shortTerms))
        t.addBindValue(likePattern(term));
    t.addBindValue(limit);
    if (!t.exec())
        failed(QStringLiteral("ticket search"), t.lastError().text());
    QList<Archive::Hit> ticketHits;
    while (t.next()) {
        Archive::Hit hit;
        hit.kind = Archive::Hit::Kind::Ticket;
        hit.id = t.value(0).toLongLong();
        const QDateTime time = storedTime(t.value(2).toString());
        hit.day = time.date();
        hit.time = time.time();
        // A ticket hit carries its number as text in the sender field.
        hit.sender = t.value(1).toString();
        // Title, category and files on one line each, as the search saw them.
        QStringList parts{t.value(3).toString(), t.value(4).toString(),
                          t.value(5).toString().split(QLatin1Char('\n')).join(QStringLiteral(", "))};
        if (!t.value(6).toString().isEmpty())
            parts << t.value(6).toString();
        // Empty parts are dropped before joining, so no separators are doubled.
        parts.removeAll(QString());
        const QString text = parts.join(QStringLiteral(" · "));
        cutSnippet(text, matchesOf(text, terms), hit);
        ticketHits.append(hit);
    }
    if (!ticketHits.isEmpty()) {
        hits += ticketHits;
        // Tickets and messages are merged newest first by day, then by time. The sort is stable,
        // so at equal times messages stay before tickets; the total is then cut back to limit.
        std::stable_sort(hits.begin(), hits.end(),
                         [](const Archive::Hit &a, const Archive::Hit &b) {
                             return a.day != b.day ? a.day > b.day : a.time > b.time;
                         });
        if (hits.size() > limit)
            hits.erase(hits.begin() + limit, hits.end());
    }
    return hits;
}

// --- what was sent ---------------------------------------------------------------------

namespace {
Archive::FileCheck measure(const QString &path, const QList<Archive::TicketFile> &sent)
{
    Archive::FileCheck check;
    // An empty hash means the file could not be read.
    check.sha256 = SentFileLedger::sha256OfFile(path);
    check.readable = !check.sha256.isEmpty();
    check.size = QFileInfo(path).size();
    for (const Archive::TicketFile &f : sent) {
        // A file matches only an entry with a recorded hash equal in any letter case and the same
        // size, and the first such entry names it. Entries without a hash never match.
        if (check.readable && !f.sha256.isEmpty() && f.sha256.compare(check.sha256, Qt::CaseInsensitive) == 0
            && f.size == check.size) {
            check.matchedName = f.name;
            break;
        }
    }
    return check;
}
} // namespace

static QList<Archive::TicketFile> sentInConversation(const ArchiveIndex &index, qint64 conversation)
{
    QList<Archive::TicketFile> sent;
    for (const Archive::Message &m : index.messages(conversation)) {
        const SentFileLedger::Entry e = index.sentFile(m.messageId);
        // Only the user's own messages that have a ledger entry count as sent files.
        if (m.isFromUser() && !e.messageId.isEmpty())
            sent.append({e.name, e.size, e.sha256});
    }
    return sent;
}

Archive::FileCheck ArchiveIndex::checkTicketFile(qint64 ticketId, const QString &path) const
{
    // An unknown ticket has no files, so the check finds no match.
    return measure(path, ticket(ticketId).files);
}

Archive::FileCheck ArchiveIndex::checkConversationFile(qint64 conversationId, const QString &path) const
{
    return measure(path, sentInConversation(*this, conversationId));
}

QStringList ArchiveIndex::sentNames(qint64 ticketId, qint64 conversationId) const
{
    QStringList names;
    // A non-zero ticketId is looked up as a row of the tickets table; zero selects the
    // conversation's sent files.
    const QList<Archive::TicketFile> sent =
        ticketId ? ticket(ticketId).files : sentInConversation(*this, conversationId);
    for (const Archive::TicketFile &f : sent)
        names << f.name;
    return names;
}

// --- forgetting -------------------------------------------------------------------------

bool ArchiveIndex::forgetConversation(qint64 conversationId)
{
    // Updating first makes the line numbers match the file as it is now.
    if (!update())
        return false;
    const QList<Archive::Message> list = messages(conversationId);
    if (list.isEmpty())
        return false;
    QSet<int> lines;
    QSet<QString> ids;
    for (const Archive::Message &m : list) {
        lines.insert(m.line);
        ids.insert(m.messageId);
    }
    // A conversation lies within one day, so one file holds all its lines.
    const QDate day = list.first().day;
    if (!DayFile::removeLines(historyPath(day), lines))
        return false;
    // The ledger entries of the removed messages go too, and the ledger file is saved only when
    // something changed.
    m_ledger.remove(ids);
    if (m_ledger.isDirty())
        m_ledger.save();
    // The second update reindexes the shortened day.
    return update();
}

bool ArchiveIndex::forgetDay(const QDate &day)
{
    if (!update())
        return false;
    QSet<QString> ids;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT message_id FROM messages WHERE id >= ? AND id < ?"));
    q.addBindValue(messageIdOf(day, 0));
    q.addBindValue(messageIdOf(day.addDays(1), 0));
    // The message ids are read before the file is removed, because the update afterwards drops the
    // day's rows.
    if (q.exec()) {
        while (q.next())
            ids.insert(q.value(0).toString());
    }
    const QString path = historyPath(day);
    // A day without a file is not a failure.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        return false;
    m_ledger.remove(ids);
    if (m_ledger.isDirty())
        m_ledger.save();
    return update();
}

bool ArchiveIndex::forgetEverything()
{
    bool ok = true;
    const QFileInfoList days =
        QDir(m_paths.historyDir).entryInfoList({QStringLiteral("*.msg")}, QDir::Files | QDir::NoDotAndDotDot);
    // Each removal runs before the "&& ok", so every file is tried even after one fails, and ok
    // records any failure.
    for (const QFileInfo &day : days)
        ok = QFile::remove(day.absoluteFilePath()) && ok;
    if (QFileInfo::exists(m_paths.ticketRecord))
        ok = QFile::remove(m_paths.ticketRecord) && ok;
    m_ledger.clear();
    if (QFileInfo::exists(m_paths.ledger))
        ok = QFile::remove(m_paths.ledger) && ok;
    // The index is built anew from the emptied folders; the result is true only if every removal
    // and the rebuild worked.
    return rebuild() && ok;
}

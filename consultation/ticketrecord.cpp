// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/ticketrecord.h"

#include "consultation/ticketdraft.h"
#include "common/fileutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
// An empty path means the default location under the application's data folder.
QString s_path;
const QLatin1String kUnconfirmed("unconfirmed");

// The record's entries; damaged is set when the file is there but is no
// JSON array.
QJsonArray readArray(bool *damaged = nullptr)
{
    if (damaged)
        *damaged = false;
    QFile file(TicketRecord::path());
    // A missing or unreadable file gives an empty list and is not counted as damaged, so the first
    // append starts a new record.
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    // QJsonDocument::array() is empty for a document that is not an array, so a damaged file also
    // reads as empty.
    if (damaged)
        *damaged = error.error != QJsonParseError::NoError || !document.isArray();
    return document.array();
}
} // namespace

QString TicketRecord::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
           + QStringLiteral("/submitted_tickets.json");
}

void TicketRecord::setPath(const QString &path)
{
    s_path = path;
}

QString TicketRecord::path()
{
    return s_path.isEmpty() ? defaultPath() : s_path;
}

// The file sizes are read from disk as the entry is built, a file that is not there counts as 0,
// and no checksum is set. The time is now, in UTC.
TicketRecord::Entry TicketRecord::fromDraft(qlonglong ticketId, const TicketDraft &draft, const QStringList &files)
{
    Entry entry;
    entry.ticketId = ticketId;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.title = draft.title;
    entry.system = draft.system;
    entry.block = draft.block;
    entry.item = draft.item;
    for (const QString &path : files) {
        const QFileInfo info(path);
        entry.files.append(File{info.fileName(), info.size(), QString()});
    }
    return entry;
}

// The sent ticket's manifest replaces the disk lookup, so its name, size and hash are kept as they
// were when the file left. Its send time is used where one is valid.
TicketRecord::Entry TicketRecord::fromSent(qlonglong ticketId, const TicketSubmission::SentTicket &ticket)
{
    Entry entry = fromDraft(ticketId, ticket.draft, QStringList());
    if (ticketId == 0)
        entry.status = Status::Unconfirmed;
    if (ticket.sentAt.isValid())
        entry.time = ticket.sentAt;
    for (const TicketSubmission::SentFile &file : ticket.files)
        entry.files.append(File{file.name, file.size, QString::fromLatin1(file.sha256)});
    return entry;
}

// Empty parts are skipped: with no block, the text is "Hardware - Display" and not "Hardware -  -
// Display".
QString TicketRecord::Entry::categoryText() const
{
    QStringList parts;
    for (const QString &part : {system, block, item}) {
        if (!part.isEmpty())
            parts << part;
    }
    return parts.join(QStringLiteral(" - "));
}

QList<TicketRecord::Entry> TicketRecord::entries()
{
    QList<Entry> result;
    for (const QJsonValue &value : readArray()) {
        const QJsonObject object = value.toObject();
        Entry entry;
        // Going through QVariant reads both integer and floating-point JSON numbers as a 64-bit
        // integer.
        entry.ticketId = object.value(QStringLiteral("ticket_id")).toVariant().toLongLong();
        // No number is no number, whatever the status says.
        if (object.value(QStringLiteral("status")).toString() == kUnconfirmed || entry.ticketId <= 0) {
            entry.status = Status::Unconfirmed;
            entry.ticketId = 0;
        }
        // A missing or malformed time leaves an invalid QDateTime.
        entry.time = QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODate);
        entry.title = object.value(QStringLiteral("title")).toString();
        const QJsonObject category = object.value(QStringLiteral("category")).toObject();
        entry.system = category.value(QStringLiteral("system")).toString();
        entry.block = category.value(QStringLiteral("block")).toString();
        entry.item = category.value(QStringLiteral("item")).toString();
        for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray()) {
            const QJsonObject f = file.toObject();
            entry.files.append(File{f.value(QStringLiteral("name")).toString(),
                                    f.value(QStringLiteral("size")).toVariant().toLongLong(),
                                    f.value(QStringLiteral("sha256")).toString()});
        }
        result.append(entry);
    }
    return result;
}

// Reads the whole record, adds one entry and rewrites the file, so each call costs the full
// record.
bool TicketRecord::append(const Entry &entry)
{
    bool damaged = false;
    QJsonArray array = readArray(&damaged);
    // The damaged file is renamed with a UTC timestamp suffix. If the rename fails, nothing is
    // written and false is returned. Otherwise the new record starts with this entry alone,
    // because the damaged file read as empty.
    if (damaged) {
        // Kept aside rather than written over: what it holds may still be
        // read by hand.
        const QString aside = path() + QStringLiteral(".damaged-")
                              + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
        if (!QFile::rename(path(), aside))
            return false;
    }
    QJsonArray files;
    for (const File &file : entry.files) {
        QJsonObject f{{QStringLiteral("name"), file.name}, {QStringLiteral("size"), file.size}};
        // The hash is written only when it is known, so entries built from a draft carry no sha256
        // key.
        if (!file.sha256.isEmpty())
            f.insert(QStringLiteral("sha256"), file.sha256);
        files.append(f);
    }
    // Ids stay exact in JSON's numbers up to 2^53.
    QJsonObject object{{QStringLiteral("ticket_id"), entry.isUnconfirmed() ? qlonglong(0) : entry.ticketId},
                       {QStringLiteral("time"), entry.time.toString(Qt::ISODate)},
                       {QStringLiteral("title"), entry.title},
                       {QStringLiteral("category"), QJsonObject{{QStringLiteral("system"), entry.system},
                                                                {QStringLiteral("block"), entry.block},
                                                                {QStringLiteral("item"), entry.item}}},
                       {QStringLiteral("files"), files}};
    // An unconfirmed entry is written with number 0 and the status. On reading, either one is
    // enough to mark it unconfirmed.
    if (entry.isUnconfirmed())
        object.insert(QStringLiteral("status"), kUnconfirmed);
    array.append(object);
    const QString target = path();
    // The folder is prepared before the save; if that fails, nothing is written.
    if (!FileUtils::makePrivateFolder(QFileInfo(target).absolutePath()))
        return false;
    // QSaveFile writes to a temporary file and replaces the record only on commit, so an
    // interrupted write leaves the previous record in place.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The file is readable and writable by its owner only.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    return file.commit();
}

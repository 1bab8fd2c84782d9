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
QString s_path;

QJsonArray readArray()
{
    QFile file(TicketRecord::path());
    if (!file.open(QIODevice::ReadOnly))
        return QJsonArray();
    return QJsonDocument::fromJson(file.readAll()).array();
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

TicketRecord::Entry TicketRecord::fromDraft(qlonglong ticketId, const TicketDraft &draft, const QStringList &files)
{
    Entry entry;
    entry.ticketId = ticketId;
    entry.time = QDateTime::currentDateTimeUtc();
    entry.title = draft.title;
    for (const QString &path : files) {
        const QFileInfo info(path);
        entry.files.append(File{info.fileName(), info.size()});
    }
    return entry;
}

QList<TicketRecord::Entry> TicketRecord::entries()
{
    QList<Entry> result;
    for (const QJsonValue &value : readArray()) {
        const QJsonObject object = value.toObject();
        Entry entry;
        entry.ticketId = object.value(QStringLiteral("ticket_id")).toVariant().toLongLong();
        entry.time = QDateTime::fromString(object.value(QStringLiteral("time")).toString(), Qt::ISODate);
        entry.title = object.value(QStringLiteral("title")).toString();
        for (const QJsonValue &file : object.value(QStringLiteral("files")).toArray()) {
            const QJsonObject f = file.toObject();
            entry.files.append(File{f.value(QStringLiteral("name")).toString(),
                                    f.value(QStringLiteral("size")).toVariant().toLongLong()});
        }
        result.append(entry);
    }
    return result;
}

bool TicketRecord::append(const Entry &entry)
{
    QJsonArray array = readArray();
    QJsonArray files;
    for (const File &file : entry.files)
        files.append(QJsonObject{{QStringLiteral("name"), file.name}, {QStringLiteral("size"), file.size}});
    array.append(QJsonObject{{QStringLiteral("ticket_id"), entry.ticketId},
                             {QStringLiteral("time"), entry.time.toString(Qt::ISODate)},
                             {QStringLiteral("title"), entry.title},
                             {QStringLiteral("files"), files}});
    const QString target = path();
    if (!FileUtils::makePrivateFolder(QFileInfo(target).absolutePath()))
        return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    return file.commit();
}

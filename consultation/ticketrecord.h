// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TicketDraft;

/*
 * The user's own record of the tickets submitted from this computer: id,
 * time, title and the files sent (name and size), one JSON array in the
 * user's data folder ("submitted_tickets.json"). Written whole through a
 * temporary file, so a crash never leaves half a record.
 */
class TicketRecord
{
public:
    struct File
    {
        QString name;
        qint64 size = 0;
    };
    struct Entry
    {
        qlonglong ticketId = 0;
        QDateTime time;
        QString title;
        QList<File> files;
    };

    // The per-user data folder followed by "/submitted_tickets.json".
    static QString defaultPath();
    // For tests; empty returns to defaultPath().
    static void setPath(const QString &path);
    static QString path();

    static Entry fromDraft(qlonglong ticketId, const TicketDraft &draft, const QStringList &files);

    // Oldest first; an unreadable or damaged record reads as empty.
    static QList<Entry> entries();
    // Adds one entry at the end; false when the record cannot be written.
    static bool append(const Entry &entry);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "consultation/ticketsubmission.h"

class TicketDraft;

/*
 * The user's own record of the tickets submitted from this computer: id,
 * time, title, category and what was sent of each file (name, size and
 * SHA-256), one JSON array in the user's data folder
 * ("submitted_tickets.json"). Nothing of it leaves the computer. Written
 * whole through a temporary file, so a crash never leaves half a record.
 * Entries of earlier versions (no category, no checksums) still load.
 */
class TicketRecord
{
public:
    struct File
    {
        QString name;
        qint64 size = 0;
        QString sha256; // hex; empty in entries of earlier versions
    };
    struct Entry
    {
        qlonglong ticketId = 0;
        QDateTime time;
        QString title;
        // The three category names; empty in entries of earlier versions.
        QString system;
        QString block;
        QString item;
        QList<File> files;

        // "system - block - item", or empty.
        QString categoryText() const;
    };

    // The per-user data folder followed by "/submitted_tickets.json".
    static QString defaultPath();
    // For tests; empty returns to defaultPath().
    static void setPath(const QString &path);
    static QString path();

    static Entry fromDraft(qlonglong ticketId, const TicketDraft &draft, const QStringList &files);
    static Entry fromSent(qlonglong ticketId, const TicketSubmission::SentTicket &ticket);

    // Oldest first; an unreadable or damaged record reads as empty.
    static QList<Entry> entries();
    // Adds one entry at the end; false when the record cannot be written.
    static bool append(const Entry &entry);
};

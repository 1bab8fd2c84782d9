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
 *
 * A ticket whose whole body left the computer but whose answer never came
 * (the connection closed after the upload, or the answer could not be
 * read) is kept too, as "unconfirmed": the server may have filed it, its
 * number is not known. Such an entry has "ticket_id": 0 and
 * "status": "unconfirmed"; filed entries carry no "status" and are written
 * as before, so earlier versions still read the whole record (they show the
 * unconfirmed ones with number 0). A later submission of the same form that
 * is filed is an entry of its own: the record keeps both.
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
    enum class Status { Filed, Unconfirmed };
    struct Entry
    {
        qlonglong ticketId = 0; // 0 when unconfirmed
        Status status = Status::Filed;
        QDateTime time;
        QString title;
        // The three category names; empty in entries of earlier versions.
        QString system;
        QString block;
        QString item;
        QList<File> files;

        // "system - block - item", or empty.
        QString categoryText() const;
        // Sent, but no number came back.
        bool isUnconfirmed() const { return status == Status::Unconfirmed; }
    };

    // The per-user data folder followed by "/submitted_tickets.json".
    static QString defaultPath();
    // For tests; empty returns to defaultPath().
    static void setPath(const QString &path);
    static QString path();

    static Entry fromDraft(qlonglong ticketId, const TicketDraft &draft, const QStringList &files);
    // A ticket filed as ticketId; 0 makes an unconfirmed entry.
    static Entry fromSent(qlonglong ticketId, const TicketSubmission::SentTicket &ticket);

    // Oldest first; an unreadable or damaged record reads as empty.
    static QList<Entry> entries();
    // Adds one entry at the end; false when the record cannot be written.
    static bool append(const Entry &entry);
};

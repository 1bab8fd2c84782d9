// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/archivetypes.h"

#include <QCoreApplication>
#include <QString>

class QTextDocument;

/*
 * The user's copy of a conversation, a stretch of days or a ticket: plain
 * text, one HTML file with the pictures inside it, or PDF. Every message
 * carries its date, time and sender; a ticket carries its manifest (what
 * left the computer with it, with sizes and SHA-256).
 */
class ArchiveExport
{
    Q_DECLARE_TR_FUNCTIONS(ArchiveExport)

public:
    enum class Format { Text, Html, Pdf };

    // What to call the user in a transcript when a sent message has no name.
    static QString userLabel();

    static QString messagesText(const QList<Archive::Message> &messages, const QString &title);
    // Pictures the user or the other side sent are embedded (data URLs) when
    // their files are still there; emoticons stay the small images they are.
    static QString messagesHtml(const QList<Archive::Message> &messages, const QString &title);

    // A ticket's number, or that it was not received (a ticket that left
    // whole without an answer: ticketId 0).
    static QString ticketNumber(qlonglong ticketId);
    static QString ticketText(const Archive::Ticket &ticket, const QString &destination);
    static QString ticketHtml(const Archive::Ticket &ticket, const QString &destination);

    // A document laid out for print, from the HTML above.
    static bool writePdf(const QString &html, const QString &path);
    // Writes the file whole (through a temporary one); false on failure.
    static bool writeFile(const QString &path, const QByteArray &data);

    // "12 KB", "3.4 MB" from a size in bytes.
    static QString sizeText(qint64 bytes);
};

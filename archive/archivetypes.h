// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// What the archive shows: conversations, their messages, tickets, and the
// hits of a search. Plain values, copied freely.
namespace Archive {

// [start, start + length) of a match inside a text.
using Range = QPair<int, int>;

struct Message
{
    qint64 id = 0;           // stable: the day and the line of its file
    qint64 conversation = 0; // id of the conversation's first message
    QDate day;
    int line = 0;
    QDateTime time;
    QString direct;          // "Send" or "Receive"
    QString type;            // "Message", "Image" or "File"
    QString sender;
    QString messageId;
    QString content;         // as stored: text (emoticons as image tags) or a local path
    QString filename;
    QString filesize;
    QString text;            // what the search sees: plain text, or the file's name

    bool isFromUser() const { return direct == QLatin1String("Send"); }
    bool isAttachment() const { return type == QLatin1String("Image") || type == QLatin1String("File"); }
};

struct Conversation
{
    qint64 id = 0;
    QDate day;
    QDateTime first;
    QDateTime last;
    QStringList participants; // the other side: robot and agent names, in order
    int messageCount = 0;
};

struct TicketFile
{
    QString name;
    qint64 size = 0;
    QString sha256;
};

// What a file on disk is, measured against the files that were sent.
struct FileCheck
{
    bool readable = false;
    QString sha256;     // of the file on disk
    qint64 size = 0;
    QString matchedName; // the sent file it is, or empty
};

struct Ticket
{
    qint64 id = 0;            // position in the record of sent tickets
    qlonglong ticketId = 0;   // the server's number; 0 when it never came
    QDateTime time;           // local time
    QString title;
    QString category;
    QList<TicketFile> files;
};

struct Hit
{
    enum class Kind { Message, Ticket };
    Kind kind = Kind::Message;
    qint64 id = 0;            // message id or ticket id
    qint64 conversation = 0;  // messages only
    QDate day;                // local date and time (kept apart: making
    QTime time;               // a QDateTime per hit costs a time-zone look-up)
    QString sender;           // messages: who wrote it; tickets: the ticket's number
    QString snippet;          // the matching text, cut around the first match
    QList<Range> ranges;      // the matches inside snippet
};

} // namespace Archive

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chatrecord.h"

#include <QDate>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

/*
 * One chat history day file ("yyyy.MM.dd.msg") as the archive reads it: the
 * records with the number of the line each came from, and what could not be
 * read. The chat writes these files; the archive only reads them, and
 * rewrites one solely to forget lines the user chose, keeping every other
 * line byte for byte.
 */
namespace DayFile {

struct Line
{
    int number = 0; // 0-based line of the file
    ChatRecord record;
};

struct Contents
{
    bool readable = false;
    QList<Line> lines;
    int damagedLines = 0; // lines that are not a record
};

// "2024.03.15.msg" -> 2024-03-15; an invalid date for other names.
QDate dateOfFileName(const QString &fileName);
QString fileNameOfDate(const QDate &date);

// Reads and unscrambles every line; a line that does not parse is counted
// in damagedLines and skipped.
Contents read(const QString &path);

// One line as forEachRecord() hands it over: the record, with only what
// the index keeps (name, datetime, type, direct, messageId, content,
// filename, filesize; not the icons, evaluate or msgList), and, when the
// quick reading took the line, those fields as the file holds them (UTF-8;
// a null pointer for a missing field), valid during the call only.
struct RecordLine
{
    enum Field { Name, Datetime, Type, Direct, MessageId, Content, Filename, Filesize, FieldCount };

    int number = 0; // 0-based line of the file
    ChatRecord record;
    bool hasUtf8 = false;
    const char *utf8[FieldCount] = {};
    int utf8Size[FieldCount] = {};
};

// The same walk as read() for the search index, in less time: take(line)
// for each line that is a record, and damagedLines counted as read() counts
// them. False when the file cannot be read.
bool forEachRecord(const QString &path, const std::function<void(const RecordLine &)> &take, int *damagedLines);

// Rewrites path without the given lines (0-based), through a temporary file
// so that a crash leaves the old file. A file left without lines is
// removed. False when the file cannot be read or written.
bool removeLines(const QString &path, const QSet<int> &lines);

} // namespace DayFile

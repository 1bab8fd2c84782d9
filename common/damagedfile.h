// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

class QFileInfo;
struct QJsonParseError;

// One log line for data that could not be used: which file (or which reply)
// and what was wrong with it, so that whoever reads a user's log knows what
// to replace.  Written beside the program's own fixed messages, as a warning
// in the program's category:
//   Damaged data in /usr/share/.../tarvo-devicetree.json: not valid JSON: unterminated object at byte 14
namespace DamagedFile {

// `where`: a file's path, or a short phrase for data that came another way
// ("device tree from the server").
void report(const QString &where, const QString &problem);

// Problem texts for report().
QString jsonProblem(const QJsonParseError &error);           // "not valid JSON: <reason> at byte <n>"
QString tooLarge(qint64 size, qint64 limit);                 // "<size> bytes, more than <limit>"
QString notARegularFile(const QFileInfo &info);              // "a folder, not a file", ...
QString wrongType(const QString &key, const QString &found, const QString &expected);
                                                             // "<key> is <found>, not <expected>"

} // namespace DamagedFile

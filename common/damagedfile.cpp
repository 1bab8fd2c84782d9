// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/damagedfile.h"

#include "common/logcategory.h"

#include <QFileInfo>
#include <QJsonParseError>

namespace DamagedFile {

void report(const QString &where, const QString &problem)
{
    // noquote keeps the path and the problem text free of added quotes and escapes.
    qCWarning(appLog).noquote() << QStringLiteral("Damaged data in %1: %2").arg(where, problem);
}

QString jsonProblem(const QJsonParseError &error)
{
    // The offset is the byte position in the input at which parsing stopped.
    return QStringLiteral("not valid JSON: %1 at byte %2").arg(error.errorString()).arg(error.offset);
}

QString tooLarge(qint64 size, qint64 limit)
{
    return QStringLiteral("%1 bytes, more than %2").arg(size).arg(limit);
}

QString notARegularFile(const QFileInfo &info)
{
    // Checked first because exists() follows links: a dangling link would otherwise be reported as
    // missing.
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("a link to nothing");
    if (info.isDir())
        return QStringLiteral("a folder, not a file");
    if (!info.exists())
        return QStringLiteral("missing");
    return QStringLiteral("not a regular file");
}

QString wrongType(const QString &key, const QString &found, const QString &expected)
{
    return QStringLiteral("%1 is %2, not %3").arg(key, found, expected);
}

} // namespace DamagedFile

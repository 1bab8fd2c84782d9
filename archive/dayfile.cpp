// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/dayfile.h"

#include "chat/chatchannel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace DayFile {

namespace {
const QString kDayFormat = QStringLiteral("yyyy.MM.dd");

// Lines of the raw file, without their line feeds. A scrambled line never
// holds a line feed, so the file splits at them exactly.
QList<QByteArray> rawLines(const QByteArray &all)
{
    QList<QByteArray> lines = all.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}
} // namespace

QDate dateOfFileName(const QString &fileName)
{
    if (!fileName.endsWith(QLatin1String(".msg")))
        return QDate();
    return QDate::fromString(fileName.left(fileName.size() - 4), kDayFormat);
}

QString fileNameOfDate(const QDate &date)
{
    return date.toString(kDayFormat) + QStringLiteral(".msg");
}

Contents read(const QString &path)
{
    Contents contents;
    contents.readable = ChatChannel::forEachDayLine(
        path,
        [&contents](int number, const QJsonObject &object) {
            contents.lines.append(Line{number, ChatChannel::recordFromHistoryJson(object)});
        },
        [&contents](int, const QString &) { ++contents.damagedLines; });
    return contents;
}

bool removeLines(const QString &path, const QSet<int> &numbers)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    const QList<QByteArray> lines = rawLines(in.readAll());
    in.close();

    QByteArray kept;
    for (int i = 0; i < lines.size(); ++i) {
        if (!numbers.contains(i))
            kept += lines.at(i) + '\n';
    }
    if (kept.isEmpty())
        return QFile::remove(path);

    const QFile::Permissions permissions = QFileInfo(path).permissions();
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    out.write(kept);
    if (!out.commit())
        return false;
    QFile::setPermissions(path, permissions);
    return true;
}

} // namespace DayFile

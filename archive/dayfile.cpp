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
// Whether simplified() would leave text as it is (the lines the chat
// writes are), which spares a copy of every line.
bool isSimplified(const QByteArray &text)
{
    const char *p = text.constData();
    const int n = text.size();
    if (n == 0)
        return true;
    if (p[0] == ' ' || p[n - 1] == ' ')
        return false;
    for (int i = 0; i < n; ++i) {
        const char c = p[i];
        if ((c >= '\t' && c <= '\r') || (c == ' ' && i + 1 < n && p[i + 1] == ' '))
            return false;
    }
    return true;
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
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return contents;
    contents.readable = true;
    // Unscrambled at once: each line end becomes a NUL and nothing else
    // does (a scrambled line holds no line feed), so the lines are the
    // stretches between NULs.
    const QByteArray all = ChatChannel::unscramble(file.readAll());
    const char *const data = all.constData();
    int number = 0;
    for (int start = 0; start < all.size(); ++number) {
        int end = all.indexOf('\0', start);
        if (end < 0)
            end = all.size();
        QByteArray text = QByteArray::fromRawData(data + start, end - start);
        start = end + 1;
        if (!isSimplified(text))
            text = text.simplified();
        if (text.isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            ++contents.damagedLines;
            continue;
        }
        contents.lines.append(Line{number, ChatChannel::recordFromHistoryJson(doc.object())});
    }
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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/dayfile.h"

#include "chat/chatchannel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <simdjson.h>

#include <cstring>
#include <vector>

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
using Field = RecordLine::Field;

int fieldOf(std::string_view key)
{
    static const std::string_view names[RecordLine::FieldCount] = {
        "name", "datetime", "type", "direct", "message_id", "content", "filename", "filesize"};
    for (int f = 0; f < RecordLine::FieldCount; ++f) {
        if (key == names[f])
            return f;
    }
    return -1;
}

/*
 * A line as the chat writes it: one object whose fields the index reads are
 * strings, each once. Read with simdjson, which builds no document of Qt
 * values; false for anything else, which is then read with Qt's parser as
 * the chat reads it, so that both agree on every line (damaged or not,
 * and what each field holds).
 */
class PlainLineReader
{
public:
    bool read(const QByteArray &text, RecordLine &line)
    {
        // simdjson reads up to SIMDJSON_PADDING bytes past the end.
        const std::size_t size = std::size_t(text.size());
        if (m_buffer.size() < size + simdjson::SIMDJSON_PADDING)
            m_buffer.resize(size + simdjson::SIMDJSON_PADDING);
        std::memcpy(m_buffer.data(), text.constData(), size);
        simdjson::dom::object object;
        if (m_parser.parse(m_buffer.data(), size, false).get_object().get(object) != simdjson::SUCCESS)
            return false;
        ChatRecord &r = line.record;
        QString *fields[RecordLine::FieldCount] = {&r.name,      &r.datetime, &r.type,     &r.direct,
                                                   &r.messageId, &r.content,  &r.filename, &r.filesize};
        for (const simdjson::dom::key_value_pair field : object) {
            const int f = fieldOf(field.key);
            if (f < 0)
                continue;
            std::string_view value;
            if (line.utf8[f] || field.value.get_string().get(value) != simdjson::SUCCESS)
                return false;
            // The parser's strings stay until the next line is parsed.
            line.utf8[f] = value.data();
            line.utf8Size[f] = int(value.size());
            *fields[f] = value.empty() ? QStringLiteral("") : QString::fromUtf8(value.data(), int(value.size()));
        }
        line.hasUtf8 = true;
        return true;
    }

private:
    simdjson::dom::parser m_parser;
    std::vector<char> m_buffer;
};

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

bool forEachRecord(const QString &path, const std::function<void(const RecordLine &)> &take, int *damagedLines)
{
    PlainLineReader reader;
    return ChatChannel::forEachDayLineText(path, [&](int number, const QByteArray &text) {
        {
            RecordLine line;
            line.number = number;
            if (reader.read(text, line)) {
                take(line);
                return;
            }
        }
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            ++*damagedLines;
            return;
        }
        RecordLine line;
        line.number = number;
        line.record = ChatChannel::recordFromHistoryJson(doc.object());
        take(line);
    });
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

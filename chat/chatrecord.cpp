// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatrecord.h"

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QPixmap>

// Compares every field, including msgList, so two records that differ only in evaluate or fileIcon
// are unequal.
bool ChatRecord::operator==(const ChatRecord &o) const
{
    return name == o.name && icon == o.icon && datetime == o.datetime && type == o.type
        && direct == o.direct && messageId == o.messageId && content == o.content
        && filename == o.filename && filesize == o.filesize && fileIcon == o.fileIcon
        && evaluate == o.evaluate && msgList == o.msgList;
}

namespace ChatJson {

namespace {

// The simplified indented text written directly, in one pass: what
// QJsonDocument's indented text becomes once simplified. After every '{',
// '[', ':' and ',' comes one blank, and one before every '}' and ']';
// inside strings a run of blanks is one blank. Strings are escaped as Qt
// escapes them; numbers are left to Qt.
class SimplifiedWriter
{
public:
    // Starts with 4096 bytes reserved so a typical record needs no reallocation; out grows past
    // that as needed and holds the whole text once a top-level call returns.
    SimplifiedWriter() { out.reserve(4096); }

    QByteArray out;

    void value(const QJsonValue &v)
    {
        switch (v.type()) {
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            out += "null";
            break;
        case QJsonValue::Bool:
            out += v.toBool() ? "true" : "false";
            break;
        case QJsonValue::Double: {
            // Qt formats numbers only inside a document, so the number is wrapped in a one-element
            // array and written compactly, e.g. "[2.5]"; the first and last bytes are then dropped
            // to keep "2.5".
            QByteArray number = QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact);
            out += number.mid(1, number.size() - 2);
            break;
        }
        case QJsonValue::String:
            string(v.toString());
            break;
        case QJsonValue::Array:
            array(v.toArray());
            break;
        case QJsonValue::Object:
            object(v.toObject());
            break;
        }
    }

    void object(const QJsonObject &o)
    {
        // An empty object comes out as "{ }", one with members as { "a": 1, "b": 2 }: each key and
        // value are separated by ": " and members by ", ".
        out += "{ ";
        bool first = true;
        for (auto it = o.constBegin(); it != o.constEnd(); ++it) {
            if (!first)
                out += ", ";
            first = false;
            string(it.key());
            out += ": ";
            value(it.value());
        }
        // If first is still true, no member was written, so only the closing brace follows the
        // opening "{ ".
        out += first ? "}" : " }";
    }

    void array(const QJsonArray &a)
    {
        // Same layout as object(): "[ ]" when empty, "[ 1, 2 ]" otherwise.
        out += "[ ";
        bool first = true;
        for (const QJsonValue &v : a) {
            if (!first)
                out += ", ";
            first = false;
            value(v);
        }
        out += first ? "]" : " ]";
    }

    void string(const QString &text)
    {
        out += '"';
        const QChar *p = text.constData();
        const QChar *const end = p + text.size();
        // Plain ASCII without escapes or blank runs (base64 image data, most
        // names) goes in as one piece.
        const QChar *run = p;
        // Copies the pending run [run, upTo) byte by byte; every character in it passed the
        // printable-ASCII test below, so narrowing each QChar to char loses nothing.
        auto flush = [&](const QChar *upTo) {
            if (upTo > run) {
                const int n = int(upTo - run);
                const int at = out.size();
                out.resize(at + n);
                char *dst = out.data() + at;
                for (int i = 0; i < n; ++i)
                    dst[i] = char(run[i].unicode());
            }
        };
        for (; p < end; ++p) {
            const ushort c = p->unicode();
            // A character stays in the pending run when it is printable ASCII, is not a quote or
            // backslash, and is not a blank followed by another blank; a lone blank stays, so "a
            // b" is copied as one run while "a   b" stops at the first of its three blanks.
            if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && !(c == ' ' && p + 1 < end && p[1] == QLatin1Char(' ')))
                continue;
            flush(p);
            // p is moved to the last blank of the run, so after run = p + 1 copying resumes at the
            // next non-blank: "a   b" becomes "a b".
            if (c == ' ') {
                // A run of blanks becomes one blank.
                while (p + 1 < end && p[1] == QLatin1Char(' '))
                    ++p;
                out += ' ';
            } else if (c == 0x7f) {
                // DEL passes unescaped as its own byte.
                out += char(c);
            } else if (c > 0x7f) {
                // UTF-8; a surrogate without its partner is escaped.
                if (QChar::isHighSurrogate(c) && p + 1 < end && p[1].isLowSurrogate()) {
                    // A high surrogate followed by a low one is one code point above U+FFFF,
                    // written as four UTF-8 bytes; the extra ++p consumes the second half.
                    utf8(QChar::surrogateToUcs4(c, p[1].unicode()));
                    ++p;
                } else if (QChar::isSurrogate(c)) {
                    hexEscape(c);
                } else {
                    utf8(c);
                }
            } else {
                // What reaches here are controls below 0x20 and the quote and backslash.
                escape(c);
            }
            // Whatever branch ran, p points at the last character it consumed, so the next run
            // starts right after it.
            run = p + 1;
        }
        flush(end);
        out += '"';
    }

private:
    void escape(ushort c)
    {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            hexEscape(c);
        }
    }

    void hexEscape(ushort c)
    {
        static const char hex[] = "0123456789abcdef";
        const char u[] = {'\\', 'u', hex[c >> 12], hex[(c >> 8) & 0xf], hex[(c >> 4) & 0xf], hex[c & 0xf]};
        out.append(u, sizeof u);
    }

    void utf8(uint u)
    {
        // Called only for values of 0x80 and above, so a one-byte form never occurs: below 0x800
        // gives two bytes (U+00E9 gives 0xC3 0xA9), below 0x10000 three, beyond that four; the
        // last continuation byte is added after the branches.
        if (u < 0x800) {
            out += char(0xc0 | (u >> 6));
        } else if (u < 0x10000) {
            out += char(0xe0 | (u >> 12));
            out += char(0x80 | ((u >> 6) & 0x3f));
        } else {
            out += char(0xf0 | (u >> 18));
            out += char(0x80 | ((u >> 12) & 0x3f));
            out += char(0x80 | ((u >> 6) & 0x3f));
        }
        out += char(0x80 | (u & 0x3f));
    }
};

} // namespace

QByteArray simplified(const QJsonObject &object)
{
    SimplifiedWriter writer;
    writer.object(object);
    // Moving out hands the buffer to the caller instead of copying it.
    return std::move(writer.out);
}

QByteArray simplified(const QJsonArray &array)
{
    SimplifiedWriter writer;
    writer.array(array);
    return std::move(writer.out);
}

QJsonDocument parseSimplified(const QByteArray &text, QJsonParseError *error)
{
    // QByteArray::simplified() collapses every whitespace run, also inside string values, to one
    // blank and trims both ends, so incoming text is normalised the way outgoing text is written
    // before Qt parses it; error may be null.
    return QJsonDocument::fromJson(text.simplified(), error);
}

QByteArray stringLiteral(const QString &text)
{
    // A one-element array is the shortest way to have Qt quote and escape a
    // string; the brackets go, the literal stays.
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    // Drops the array's brackets and keeps the quoted literal, so ["hi"] becomes "hi".
    json = json.mid(1, json.size() - 2);
    // Line and paragraph separators end a line in older script engines.
    json.replace("\xe2\x80\xa8", "\\u2028");
    json.replace("\xe2\x80\xa9", "\\u2029");
    return json;
}

} // namespace ChatJson

QJsonObject recordToPageObject(const ChatRecord &r)
{
    // Keys are the page's names for the twelve fields; datetime passes through as it stands, so
    // callers set the short time first when the record is for display.
    return QJsonObject{
        {QStringLiteral("datetime"), r.datetime},
        {QStringLiteral("type"), r.type},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("icon"), r.icon},
        {QStringLiteral("direct"), r.direct},
        {QStringLiteral("messageId"), r.messageId},
        {QStringLiteral("content"), r.content},
        {QStringLiteral("filename"), r.filename},
        {QStringLiteral("filesize"), r.filesize},
        {QStringLiteral("fileIcon"), r.fileIcon},
        {QStringLiteral("evaluate"), r.evaluate},
        {QStringLiteral("msgList"), r.msgList},
    };
}

QByteArray recordToPageJson(const ChatRecord &record)
{
    // Same keys as recordToPageObject, written in the simplified text form.
    return ChatJson::simplified(recordToPageObject(record));
}

QString imageDataUrl(const QImage &image)
{
    // The PNG bytes collect in memory through a QBuffer; a null image cannot be saved, which
    // leaves png empty and the result just the prefix.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString imageDataUrl(const QString &imagePath)
{
    // A missing or unreadable file gives a null QImage and so the bare prefix.
    return imageDataUrl(QImage(imagePath));
}

QString fileIconDataUrl(const QString &filePath)
{
    // MatchExtension judges by the file name alone, so the file need not exist or be read.
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension);
    // The type's own icon is tried first, then its generic group icon, then text-x-generic; an
    // empty string results when the theme has none of the three.
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull())
        return QString();
    // Rendered at 65 x 65 pixels and encoded as a PNG data URL.
    return imageDataUrl(icon.pixmap(65, 65).toImage());
}

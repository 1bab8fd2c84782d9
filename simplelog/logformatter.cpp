// SPDX-License-Identifier: GPL-3.0-or-later
#include "simplelog/logformatter.h"

#include <QCoreApplication>
#include <QHash>

#include <sys/syscall.h>
#include <unistd.h>

namespace simplelog {

namespace {

// A negative width left-aligns and a positive one right-aligns; for example padded("debug", -7)
// gives "debug  " and padded("info", 8) gives "    info". Without the truncate flag, longer values
// come back whole, so "critical" at -7 stays 8 characters.
QString padded(const QString &value, int width)
{
    if (width < 0)
        return value.leftJustified(-width, QLatin1Char(' '));
    if (width > 0)
        return value.rightJustified(width, QLatin1Char(' '));
    return value;
}

// A null file yields "unknown". With no slash, lastIndexOf returns -1 and mid(0) keeps the whole
// name, so "agent.cpp" stays "agent.cpp".
QString baseName(const char *file)
{
    if (!file)
        return QStringLiteral("unknown");
    const QString path = QString::fromUtf8(file);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

LogFormatter::LogFormatter(const QString &pattern)
    : m_pattern(pattern)
{
    parse();
}

QString LogFormatter::typeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("debug");
    case QtInfoMsg:
        return QStringLiteral("info");
    case QtWarningMsg:
        return QStringLiteral("warning");
    case QtCriticalMsg:
        return QStringLiteral("critical");
    case QtFatalMsg:
        return QStringLiteral("fatal");
    }
    // Only a value outside the enum reaches this line.
    return QStringLiteral("unknown");
}

// Adjacent literal runs are merged into one token, so an unknown placeholder followed by plain
// text costs a single append in format(). Empty text adds no token, which leaves an empty pattern
// with no tokens and format() returning an empty string.
void LogFormatter::appendLiteral(const QString &text)
{
    if (text.isEmpty())
        return;
    if (!m_tokens.empty() && m_tokens.back().field == Field::Literal)
        m_tokens.back().text += text;
    else
        m_tokens.push_back({Field::Literal, text, 0});
}

void LogFormatter::parse()
{
    // Built once on first use; lookups match the exact, case-sensitive name.
    static const QHash<QString, Field> fields = {
        {QStringLiteral("time"), Field::Time},
        {QStringLiteral("type"), Field::Type},
        {QStringLiteral("file"), Field::File},
        {QStringLiteral("line"), Field::Line},
        {QStringLiteral("message"), Field::Message},
        {QStringLiteral("category"), Field::Category},
        {QStringLiteral("function"), Field::Function},
        {QStringLiteral("pid"), Field::Pid},
        {QStringLiteral("threadid"), Field::ThreadId},
    };

    m_tokens.clear();
    const QString &p = m_pattern;
    int pos = 0;
    while (pos < p.size()) {
        // Only the two-character "%{" opens a placeholder, so a lone "%" or "{" (as in "100%
        // {done}") stays in the literal text.
        const int open = p.indexOf(QLatin1String("%{"), pos);
        if (open < 0) {
            appendLiteral(p.mid(pos));
            break;
        }
        appendLiteral(p.mid(pos, open - pos));
        const int close = p.indexOf(QLatin1Char('}'), open + 2);
        // Without a closing brace, everything from "%{" to the end is kept as text, so "%{line" is
        // printed as written.
        if (close < 0) {
            appendLiteral(p.mid(open));
            break;
        }

        // whole keeps the percent sign and braces so that an unrecognised placeholder can be
        // written back unchanged.
        const QString whole = p.mid(open, close + 1 - open);
        QString spec = p.mid(open + 2, close - open - 2);
        pos = close + 1;

        // Qt's own pattern syntax writes the time format inside the braces
        // ("%{time yyyy-MM-dd}"); accept it next to "%{time}{yyyy-MM-dd}".
        QString inlineTimeFormat;
        // "time HH:mm" becomes the name "time" with the inline format "HH:mm". Only a single space
        // after "time" is recognised.
        if (spec.startsWith(QLatin1String("time "))) {
            inlineTimeFormat = spec.mid(5);
            spec = QStringLiteral("time");
        }

        QString name = spec;
        int width = 0;
        const int colon = spec.indexOf(QLatin1Char(':'));
        // The width follows the first colon: "type:-7" gives the name "type" and width -7. If
        // toInt fails, as with "type:wide", the cleared name misses the table and the whole
        // placeholder becomes literal.
        if (colon >= 0) {
            bool ok = false;
            width = spec.mid(colon + 1).toInt(&ok);
            name = spec.left(colon);
            if (!ok)
                name.clear(); // "%{type:x}" is no placeholder; keep it literal
        }

        const auto it = fields.constFind(name);
        if (it == fields.constEnd()) {
            appendLiteral(whole);
            continue;
        }

        Token token{it.value(), QString(), width};
        // A "{...}" directly after a time placeholder replaces any inline format. If it has no
        // closing brace, indexOf returns -1, which is not greater than pos, so pos stays put and
        // "{HH:mm" is copied literally on the next pass.
        if (token.field == Field::Time) {
            token.text = inlineTimeFormat;
            if (pos < p.size() && p.at(pos) == QLatin1Char('{')) {
                const int formatEnd = p.indexOf(QLatin1Char('}'), pos + 1);
                if (formatEnd > pos) {
                    token.text = p.mid(pos + 1, formatEnd - pos - 1);
                    pos = formatEnd + 1;
                }
            }
        }
        m_tokens.push_back(token);
    }
}

QString LogFormatter::format(QtMsgType type, const QMessageLogContext &context, const QString &message,
                             const QDateTime &time) const
{
    QString line;
    // The reservation is an estimate for the prefix text; the string still grows if the line is
    // longer.
    line.reserve(message.size() + 64);
    for (const Token &token : m_tokens) {
        switch (token.field) {
        case Field::Literal:
            line += token.text;
            break;
        case Field::Time:
            // An empty time format falls back to ISO 8601 with milliseconds, for example
            // "…T07:08:09.045".
            line += padded(token.text.isEmpty() ? time.toString(Qt::ISODateWithMs) : time.toString(token.text),
                           token.width);
            break;
        case Field::Type:
            line += padded(typeName(type), token.width);
            break;
        case Field::File:
            line += padded(baseName(context.file), token.width);
            break;
        case Field::Line:
            line += padded(QString::number(context.line), token.width);
            break;
        case Field::Message:
            line += padded(message, token.width);
            break;
        case Field::Category:
            // A missing category prints nothing, while a missing function prints "unknown", as a
            // missing file does.
            line += padded(context.category ? QString::fromUtf8(context.category) : QString(), token.width);
            break;
        case Field::Function:
            line += padded(context.function ? QString::fromUtf8(context.function) : QStringLiteral("unknown"),
                           token.width);
            break;
        case Field::Pid:
            line += padded(QString::number(QCoreApplication::applicationPid()), token.width);
            break;
        case Field::ThreadId:
            // The Linux kernel thread id comes from the gettid syscall, not from Qt's thread id.
            // It is taken at format time, so it names the thread that calls format().
            line += padded(QString::number(static_cast<qlonglong>(::syscall(SYS_gettid))), token.width);
            break;
        }
    }
    return line;
}

} // namespace simplelog

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

#include <vector>

class QMessageLogContext;

namespace simplelog {

// Turns one Qt message into one log line according to a pattern such as
//   "%{time}{yyyy-MM-dd, HH:mm:ss.zzz} [%{type:-7}] [%{file:-20} %{line}] %{message}\n"
//
// Placeholders: %{time} (optionally followed by {QDateTime format}), %{type},
// %{file} (base name only), %{line}, %{message}, %{category}, %{function},
// %{pid}, %{threadid}.  Any of them takes an optional ":width": a negative
// width left-aligns, a positive one right-aligns; longer values are never cut,
// because a truncated file name is worse than a ragged column.  Anything else,
// unknown placeholders included, is copied literally.
//
// The pattern is parsed once; format() is const and safe to call from any
// thread.
class LogFormatter
{
public:
    explicit LogFormatter(const QString &pattern = QString());

    QString pattern() const { return m_pattern; }

    QString format(QtMsgType type, const QMessageLogContext &context, const QString &message,
                   const QDateTime &time) const;

    // "debug", "info", "warning", "critical" or "fatal".
    static QString typeName(QtMsgType type);

private:
    enum class Field { Literal, Time, Type, File, Line, Message, Category, Function, Pid, ThreadId };

    struct Token
    {
        Field field = Field::Literal;
        QString text; // literal text, or the time format
        int width = 0;
    };

    void parse();
    void appendLiteral(const QString &text);

    QString m_pattern;
    std::vector<Token> m_tokens;
};

} // namespace simplelog

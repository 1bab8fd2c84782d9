// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

class QMessageLogContext;

namespace simplelog {

// Process-wide routing of Qt messages to the system journal and a log file.
//
// The first register*() call installs a Qt message handler.  A message whose
// category has been registered for an appender goes there, formatted by the
// log format; messages of all other categories are passed on untouched to the
// handler that was installed before (normally Qt's default: stderr).
// registerJournalAppender() and registerFileAppender() cover the
// uncategorised messages (qDebug(), qWarning(): category "default").
//
// Everything here is thread-safe; messages from several threads are written
// as whole lines, never interleaved.
class LogManager
{
public:
    LogManager() = delete;

    static void setLogFormat(const QString &format);
    static QString logFormat();

    static void setlogFilePath(const QString &path);
    static QString logFilePath();

    static void registerCategoryJournalAppender(const QString &category);
    static void registerJournalAppender();
    static void registerCategoryFileAppender(const QString &category);
    static void registerFileAppender();

    static QStringList journalCategories();
    static QStringList fileCategories();

    // The log file is moved to "<path>.1" once it would grow past this size.
    static void setMaxFileSize(qint64 bytes);

    // The line the appenders receive for this message, at the current time
    // (with its line end when the format has one).
    static QString formatMessage(QtMsgType type, const QMessageLogContext &context, const QString &message);

    // Back to the initial state: handler uninstalled, nothing registered,
    // default format, file closed.
    static void reset();

    static QString defaultLogFormat();
};

} // namespace simplelog

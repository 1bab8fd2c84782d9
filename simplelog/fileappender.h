// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace simplelog {

// Appends finished log lines to one file.
//
// The folder is created on first use, every line is flushed at once (a
// crashing program must not lose the lines that explain the crash), and when
// the file would grow past the size limit it is moved aside to "<path>.1"
// (replacing an older one) and a fresh file is started.  Not thread-safe on
// its own: LogManager serialises all calls.
class FileAppender
{
public:
    static constexpr qint64 kDefaultMaxSize = 10 * 1024 * 1024;

    explicit FileAppender(const QString &path, qint64 maxSize = kDefaultMaxSize);

    QString path() const { return m_file.fileName(); }

    bool write(const QByteArray &line);

private:
    bool ensureOpen();
    void rotate();

    QFile m_file;
    qint64 m_maxSize;
    bool m_failureReported = false;
};

} // namespace simplelog

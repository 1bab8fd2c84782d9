// SPDX-License-Identifier: GPL-3.0-or-later
#include "simplelog/fileappender.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace simplelog {

FileAppender::FileAppender(const QString &path, qint64 maxSize)
    : m_file(path)
    , m_maxSize(maxSize)
{
}

bool FileAppender::ensureOpen()
{
    if (m_file.isOpen())
        return true;

    // The message handler cannot report through Qt logging without recursing
    // into itself, so trouble with the file goes to stderr, once per outage.
    const auto fail = [this](const QString &reason) {
        if (!m_failureReported) {
            std::fprintf(stderr, "simplelog: cannot write log file \"%s\": %s\n",
                         qPrintable(m_file.fileName()), qPrintable(reason));
            m_failureReported = true;
        }
        return false;
    };

    if (m_file.fileName().isEmpty())
        return fail(QStringLiteral("no log file path set"));

    const QString folder = QFileInfo(m_file.fileName()).absolutePath();
    if (!QDir().mkpath(folder))
        return fail(QStringLiteral("cannot create folder ") + folder);

    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append))
        return fail(m_file.errorString());

    m_failureReported = false;
    return true;
}

void FileAppender::rotate()
{
    const QString path = m_file.fileName();
    const QString old = path + QStringLiteral(".1");
    m_file.close();
    QFile::remove(old);
    if (!QFile::rename(path, old)) {
        // Keep logging into the big file rather than losing lines; the next
        // write tries again.
        std::fprintf(stderr, "simplelog: cannot rotate log file \"%s\"\n", qPrintable(path));
    }
}

bool FileAppender::write(const QByteArray &line)
{
    if (!ensureOpen())
        return false;

    const qint64 size = m_file.size();
    if (size > 0 && size + line.size() > m_maxSize) {
        rotate();
        if (!ensureOpen())
            return false;
    }

    const bool ok = m_file.write(line) == line.size() && m_file.flush();
    if (!ok) {
        // Reopen next time: the file may have been removed or the disk freed.
        m_file.close();
    }
    return ok;
}

} // namespace simplelog

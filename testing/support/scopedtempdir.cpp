// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/support/scopedtempdir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TssTest {

// QTemporaryDir replaces the XXXXXX with random characters and creates the folder; isValid()
// reports whether that worked.
ScopedTempDir::ScopedTempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/tss-test-XXXXXX"))
{
}

bool ScopedTempDir::isValid() const
{
    return m_dir.isValid();
}

QString ScopedTempDir::path() const
{
    return m_dir.path();
}

QString ScopedTempDir::filePath(const QString &relative) const
{
    return m_dir.filePath(relative);
}

bool ScopedTempDir::writeFile(const QString &relative, const QByteArray &data) const
{
    const QString target = filePath(relative);
    // Parent folders of a nested relative path such as "a/b/c.txt" are created first.
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        return false;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // True only if every byte was written; a short write counts as failure.
    return file.write(data) == data.size();
}

QByteArray ScopedTempDir::readFile(const QString &relative) const
{
    QFile file(filePath(relative));
    // A file that cannot be opened gives the same empty result as an empty file.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

bool ScopedTempDir::exists(const QString &relative) const
{
    return QFileInfo::exists(filePath(relative));
}

} // namespace TssTest

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace TssTest {

// A temporary folder removed with the object, with the few file helpers
// tests keep writing by hand. Relative paths are taken from the folder.
class ScopedTempDir
{
public:
    ScopedTempDir();

    bool isValid() const;
    QString path() const;
    QString filePath(const QString &relative) const;

    // Writes data to relative (creating its folders); true on success.
    bool writeFile(const QString &relative, const QByteArray &data) const;
    // Content of relative; empty when it cannot be read.
    QByteArray readFile(const QString &relative) const;
    bool exists(const QString &relative) const;

private:
    QTemporaryDir m_dir;
};

} // namespace TssTest

// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/support/journalfixture.h"

#include "testing/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

namespace TssTest {

QString JournalFixture::remoteProgram()
{
    // Two fixed install locations are tried before PATH, since the tool is usually not on PATH.
    for (const QString &candidate : {QStringLiteral("/lib/systemd/systemd-journal-remote"),
                                     QStringLiteral("/usr/lib/systemd/systemd-journal-remote")}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("systemd-journal-remote"));
}

QString JournalFixture::machineDirectory()
{
    QFile file(QStringLiteral("/etc/machine-id"));
    QByteArray id;
    if (file.open(QIODevice::ReadOnly))
        id = file.readAll().trimmed();
    // A missing or odd-sized machine id falls back to a fixed 32-character id, so a directory path
    // is always returned.
    if (id.size() != 32)
        id = "0123456789abcdef0123456789abcdef";
    return QStringLiteral("/var/log/journal/") + QString::fromLatin1(id);
}

QByteArray JournalFixture::exportFormat(const QList<Entry> &entries)
{
    QByteArray out;
    // Both timestamps start at fixed values and go up by one per entry, so entries keep their list
    // order.
    qint64 time = 1700000000000000;
    qint64 monotonic = 1000000;
    for (const Entry &entry : entries) {
        out += "__REALTIME_TIMESTAMP=" + QByteArray::number(time++) + '\n';
        out += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(monotonic++) + '\n';
        // Every entry gets the same boot id, host name, identifier and priority; only the message
        // differs.
        out += "_BOOT_ID=0f1e2d3c4b5a69788796a5b4c3d2e1f0\n"
               "_HOSTNAME=fixture\nSYSLOG_IDENTIFIER=fixture\nPRIORITY=6\n";
        if (entry.hasMessage) {
            // A plain NAME=value line would end the value at its first line feed, so such messages
            // use the length-prefixed form.
            if (entry.message.contains('\n')) {
                // Binary-safe form: name, line feed, little-endian length, data.
                const quint64 size = qToLittleEndian<quint64>(quint64(entry.message.size()));
                out += "MESSAGE\n";
                out += QByteArray(reinterpret_cast<const char *>(&size), sizeof size);
                out += entry.message + '\n';
            } else {
                out += "MESSAGE=" + entry.message + '\n';
            }
        }
        // The empty line ends the entry; an entry with hasMessage false carries only the fixed
        // fields.
        out += '\n';
    }
    return out;
}

QList<JournalFixture::Entry> JournalFixture::fromMessages(const QList<QByteArray> &messages)
{
    QList<Entry> entries;
    for (const QByteArray &message : messages)
        entries.append(Entry{message, true});
    return entries;
}

bool JournalFixture::convert(const QString &exportFile, const QString &journalFile)
{
    const QString program = remoteProgram();
    if (program.isEmpty()) {
        qWarning("systemd-journal-remote is missing (package systemd-journal-remote)");
        return false;
    }
    // Removes an earlier output file so a file from a previous run does not remain in place of the
    // new one.
    QFile::remove(journalFile);
    const ProcessResult result =
        runProgram(program, {QStringLiteral("--output=") + journalFile, exportFile}, 600000);
    if (!result.succeeded()) {
        qWarning("systemd-journal-remote failed: %s", result.standardError.constData());
        return false;
    }
    return true;
}

bool JournalFixture::writeJournal(const QList<Entry> &entries, const QString &directory, const QString &fileName)
{
    QTemporaryDir scratch;
    const QString exportFile = scratch.filePath(QStringLiteral("entries.export"));
    QFile file(exportFile);
    // The export file lives in a scratch folder that is deleted when this function returns, after
    // convert has run.
    if (!file.open(QIODevice::WriteOnly) || file.write(exportFormat(entries)) < 0)
        return false;
    // Closing flushes the data before the external program reads the file.
    file.close();
    if (!QDir().mkpath(directory))
        return false;
    return convert(exportFile, directory + QLatin1Char('/') + fileName);
}

bool JournalFixture::install(const QList<Entry> &entries, const QString &fileName)
{
    if (!inSandbox()) {
        qWarning("JournalFixture::install only inside tss-sandbox");
        return false;
    }
    // Only allowed inside the sandbox, where the machine directory is private.
    return writeJournal(entries, machineDirectory(), fileName);
}

bool JournalFixture::clear()
{
    if (!inSandbox())
        return false;
    QDir dir(machineDirectory());
    // True also when the folder never existed, so clear() can run before anything was installed.
    return !dir.exists() || dir.removeRecursively();
}

} // namespace TssTest

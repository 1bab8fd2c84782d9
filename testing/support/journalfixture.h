// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace TssTest {

// Journal files made from a list of messages: the entries are written in
// the journal's export format and turned into a journal file by
// systemd-journal-remote. Inside tss-sandbox the files go to the private
// /var/log/journal/<machine-id>/, where sd_journal_open() finds them.
class JournalFixture
{
public:
    struct Entry
    {
        QByteArray message;
        bool hasMessage = true; // false: an entry without a MESSAGE field
    };

    static QString remoteProgram(); // systemd-journal-remote, empty if missing
    static bool available() { return !remoteProgram().isEmpty(); }

    // /var/log/journal/<machine-id>
    static QString machineDirectory();

    // Export-format text of the entries (timestamps one microsecond apart).
    static QByteArray exportFormat(const QList<Entry> &entries);
    static QList<Entry> fromMessages(const QList<QByteArray> &messages);

    // Writes directory/fileName (which must end in ".journal"; "system..."
    // for sd_journal_open's system flag). False, with a warning, on failure.
    static bool writeJournal(const QList<Entry> &entries, const QString &directory,
                             const QString &fileName = QStringLiteral("system.journal"));
    // The same from an export-format file already on disk.
    static bool convert(const QString &exportFile, const QString &journalFile);
    // Into machineDirectory(); refuses outside the sandbox.
    static bool install(const QList<Entry> &entries, const QString &fileName = QStringLiteral("system.journal"));
    // Empties machineDirectory(); refuses outside the sandbox.
    static bool clear();
};

} // namespace TssTest

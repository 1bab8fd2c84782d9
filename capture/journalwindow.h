// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>

/*
 * The journal entries of one boot within a time window, as text lines in
 * the form "2026-12-13T07:48:25+0000 HOST IDENTIFIER[PID]: MESSAGE" (a
 * message of several lines continues on lines indented to its start).
 *
 * Reads with sd-journal: a match on the boot's id, a seek to the window's
 * start, then entry after entry until the window's end. Message bytes are
 * kept as the journal holds them.
 */
class JournalWindow
{
public:
    struct Options
    {
        // Journal files of this folder; empty: the machine's journal with flags.
        QString directory;
        int flags = 12; // SD_JOURNAL_SYSTEM | SD_JOURNAL_CURRENT_USER
        // 32 hex digits; empty: the boot now running.
        QByteArray bootId;
        // Realtime bounds in microseconds since the epoch; untilUsec 0: none.
        quint64 sinceUsec = 0;
        quint64 untilUsec = 0;
        // Stop after this many entries (0: no limit); the newest are the
        // ones dropped, so the window still starts where it was asked to.
        qint64 maxEntries = 0;
    };

    struct Result
    {
        bool ok = false;
        qint64 entries = 0;
        bool truncated = false;
        QString error;
    };

    // The id of the boot now running, 32 hex digits (empty if unknown).
    static QByteArray currentBootId();

    // Appends the window's lines to out; stops early when cancel turns true.
    static Result read(const Options &options, QByteArray *out, const std::atomic<bool> *cancel = nullptr);
};

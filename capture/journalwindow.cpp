// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/journalwindow.h"

#include <QFile>

#include <systemd/sd-id128.h>
#include <systemd/sd-journal.h>

#include <cstring>
#include <ctime>

namespace {

// The value of field in the current entry, without "NAME=" (empty if absent).
QByteArray field(sd_journal *journal, const char *name, size_t nameLength)
{
    // sd_journal_get_data hands back the whole "NAME=value" record. The value starts after the
    // name and its "=". For example, "MESSAGE=hi" has length 10 and nameLength 7, which gives
    // "hi". A record no longer than the name gives an empty value.
    const void *data = nullptr;
    size_t length = 0;
    if (sd_journal_get_data(journal, name, &data, &length) < 0 || length <= nameLength)
        return QByteArray();
    return QByteArray(static_cast<const char *>(data) + nameLength + 1, int(length - nameLength - 1));
}

void appendTime(QByteArray *out, quint64 usec)
{
    // Only whole seconds are printed, so entries within one second share a timestamp. The time is
    // local, with a numeric offset such as "+0100".
    const time_t seconds = time_t(usec / 1000000);
    struct tm local;
    localtime_r(&seconds, &local);
    char buffer[40];
    const size_t n = strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S%z", &local);
    out->append(buffer, int(n));
}

QString errorText(int negativeErrno)
{
    // sd-journal reports failures as negative errno values, so the sign is flipped before
    // strerror.
    return QString::fromLocal8Bit(std::strerror(-negativeErrno));
}

} // namespace

QByteArray JournalWindow::currentBootId()
{
    sd_id128_t id;
    if (sd_id128_get_boot(&id) < 0)
        return QByteArray();
    char text[SD_ID128_STRING_MAX];
    // sd_id128_to_string writes 32 lowercase hex digits and a terminating NUL, so a known boot
    // always passes the size check in read().
    return QByteArray(sd_id128_to_string(id, text));
}

JournalWindow::Result JournalWindow::read(const Options &options, QByteArray *out, const std::atomic<bool> *cancel)
{
    Result result;
    const QByteArray boot = options.bootId.isEmpty() ? currentBootId() : options.bootId;
    // An id of any other size stops the read before the journal is opened. This includes the empty
    // id from a failed currentBootId().
    if (boot.size() != 32) {
        result.error = QStringLiteral("the id of the running boot is unknown");
        return result;
    }

    sd_journal *journal = nullptr;
    // Only sd_journal_open uses options.flags; a folder is opened with flags 0.
    const int opened = options.directory.isEmpty()
        ? sd_journal_open(&journal, options.flags)
        : sd_journal_open_directory(&journal, QFile::encodeName(options.directory).constData(), 0);
    if (opened < 0) {
        result.error = QStringLiteral("Failed to open journal: %1").arg(errorText(opened));
        return result;
    }
    // A threshold of 0 lifts the size limit on returned fields, so long messages come back whole.
    sd_journal_set_data_threshold(journal, 0);
    const QByteArray match = "_BOOT_ID=" + boot;
    // With the boot match, iteration sees only that boot's entries. A sinceUsec of 0 starts at the
    // head.
    int r = sd_journal_add_match(journal, match.constData(), size_t(match.size()));
    if (r >= 0)
        r = options.sinceUsec ? sd_journal_seek_realtime_usec(journal, options.sinceUsec) : sd_journal_seek_head(journal);
    if (r < 0) {
        result.error = QStringLiteral("Failed to seek in the journal: %1").arg(errorText(r));
        sd_journal_close(journal);
        return result;
    }

    // sd_journal_next gives 1 for an entry, 0 at the end and a negative errno on failure. A break
    // leaves r at 1, so only a read failure makes the result not ok.
    while ((r = sd_journal_next(journal)) > 0) {
        // Cancelling keeps the lines already appended, and the result stays ok.
        if (cancel && cancel->load(std::memory_order_relaxed))
            break;
        uint64_t usec = 0;
        if (sd_journal_get_realtime_usec(journal, &usec) < 0)
            continue;
        // A seek lands near the time asked for; entries of other files
        // interleave, so both ends are checked on every entry.
        if (usec < options.sinceUsec)
            continue;
        if (options.untilUsec && usec > options.untilUsec)
            break;
        // The check runs before appending, so exactly maxEntries lines are written. truncated is
        // set only when one more entry of the window exists.
        if (options.maxEntries && result.entries >= options.maxEntries) {
            result.truncated = true;
            break;
        }
        const QByteArray message = field(journal, "MESSAGE", 7);
        QByteArray identifier = field(journal, "SYSLOG_IDENTIFIER", 17);
        if (identifier.isEmpty())
            identifier = field(journal, "_COMM", 5);
        const QByteArray pid = field(journal, "_PID", 4);
        const QByteArray host = field(journal, "_HOSTNAME", 9);

        // out may already hold text, so the indent is measured from this line's own start.
        const int lineStart = out->size();
        appendTime(out, usec);
        out->append(' ');
        out->append(host);
        out->append(' ');
        out->append(identifier.isEmpty() ? QByteArray("unknown") : identifier);
        if (!pid.isEmpty())
            out->append('[').append(pid).append(']');
        out->append(": ");
        // This is the width of "TIME HOST IDENT[PID]: ". A 40-byte prefix puts 40 spaces before
        // each continuation line.
        const int indent = out->size() - lineStart;
        // Continuation lines of a message line up under its first line.
        int from = 0;
        int nl;
        // A message ending in "\n" yields a last line of spaces only.
        while ((nl = message.indexOf('\n', from)) >= 0) {
            out->append(message.constData() + from, nl - from);
            out->append('\n');
            out->append(QByteArray(indent, ' '));
            from = nl + 1;
        }
        out->append(message.constData() + from, message.size() - from);
        out->append('\n');
        ++result.entries;
    }
    // Here r is negative only when sd_journal_next failed.
    if (r < 0)
        result.error = QStringLiteral("Failed to read the journal: %1").arg(errorText(r));
    sd_journal_close(journal);
    result.ok = r >= 0;
    return result;
}

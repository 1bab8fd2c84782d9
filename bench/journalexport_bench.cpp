// SPDX-License-Identifier: GPL-3.0-or-later
// Journal export against `journalctl -o cat` on the same journal files.
//
// Builds (once, then reused from the folder given or build/bench-data) a
// journal of 300 000 entries, about 40 MiB, with systemd-journal-remote, and
// then, alternating, runs
//   ours:  JournalExport reading it into user_report.log (and, reported
//          apart, the whole export with the zip archive),
//   peer:  journalctl -D <folder> -o cat --no-pager > file,
// several times each. Prints the medians, the ratio ours/peer (goal <= 1.25)
// and the longest gap between two turns of the GUI thread's event loop while
// the export ran (a 1 ms timer; goal <= 16 ms).
//
// usage: journalexport_bench [--entries N] [--runs N] [--data DIR]

#include "consultation/journalexport.h"

#include "bench/journalbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Messages of varied length and content, roughly what a desktop logs.
bool buildJournal(const QString &dir, int entries)
{
    // The export stream is written inside the journal folder itself; importExport deletes it once
    // systemd-journal-remote has turned it into system.journal.
    QDir().mkpath(dir);
    const QString exportFile = dir + QStringLiteral("/entries.export");
    QFile out(exportFile);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    static const char *const words[] = {"kernel", "usb", "device", "connected", "session", "opened", "for",
                                        "user", "printer", "queue", "network", "link", "up", "dhcp", "lease",
                                        "renewed", "audio", "sink", "suspended", "update", "check", "done"};
    // A fixed seed makes every build produce the same entries, so journals built on different
    // machines or at different times hold equal content.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        // Shifting drops the low bits of this linear congruential step, which repeat with short
        // periods and would make the modulo picks below cycle.
        return seed >> 8;
    };
    QByteArray chunk;
    // Each entry is written in the journal export format: one FIELD=value line per field, with a
    // blank line ending the entry.
    for (int i = 0; i < entries; ++i) {
        // Timestamps are in microseconds and advance 1000 per entry, so entries stay in order one
        // millisecond apart.
        chunk += "__REALTIME_TIMESTAMP=" + QByteArray::number(1700000000000000LL + i * 1000LL) + '\n';
        chunk += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(1000000LL + i * 1000LL) + '\n';
        chunk += "_BOOT_ID=0f1e2d3c4b5a69788796a5b4c3d2e1f0\n_HOSTNAME=bench\nPRIORITY=6\n";
        chunk += "SYSLOG_IDENTIFIER=unit" + QByteArray::number(next() % 40) + '\n';
        chunk += "_PID=" + QByteArray::number(next() % 30000) + '\n';
        QByteArray message = "[" + QByteArray::number(i) + "] ";
        // The target length runs from 60 to 219 characters; the loop below appends whole words, so
        // a message can pass the target by one word and a space.
        const int length = 60 + int(next() % 160);
        while (message.size() < length) {
            // The divisor is the element count of words, 22, so any of them can be picked.
            message += words[next() % (sizeof words / sizeof *words)];
            message += ' ';
        }
        chunk += "MESSAGE=" + message + '\n';
        chunk += '\n';
        // Writing in pieces of just over 1 MiB keeps memory flat; building 300 000 entries in one
        // buffer would hold the whole stream at once.
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    // Whatever is left after the last full piece, possibly empty, still has to reach the file.
    out.write(chunk);
    out.close();
    return JournalBench::importExport(dir, exportFile);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    JournalBench::Options defaults;
    defaults.entries = 300000;
    defaults.data = QDir::currentPath() + QStringLiteral("/bench-data/journal");
    const JournalBench::Options options = JournalBench::parseOptions(app.arguments(), defaults);
    // A journal is built only when its folder lacks system.journal, and each entry count has its
    // own subfolder, so changing --entries builds a new journal instead of reusing a wrong one.
    if (const int status = JournalBench::ensureJournal(options, buildJournal))
        return status;
    const int entries = options.entries;
    const int runs = options.runs;
    const QString journalDir = options.journalDir();

    // Both the exporter's log and journalctl's output go to a temporary folder that is removed
    // when main returns.
    QTemporaryDir out;
    std::vector<double> oursRead, oursWhole, peer, gaps, readGaps, idleGaps;
    qint64 logBytes = 0;
    qint64 peerBytes = 0;
    for (int run = 0; run < runs; ++run) {
        // ours
        JournalExport exporter;
        exporter.setLogDirectory(out.filePath(QStringLiteral("log")));
        exporter.setJournalDirectory(journalDir);
        QEventLoop loop;
        QElapsedTimer clock;
        QElapsedTimer tick;
        qint64 longestGap = 0;
        double readMs = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        // Each firing records the time since the previous firing, so longestGap ends as the
        // longest stretch in which the event loop could not serve the 1 ms timer.
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, tick.nsecsElapsed());
            tick.restart();
        });
        qint64 readGap = 0;
        QObject::connect(&exporter, &JournalExport::statusChanged, [&](JournalExport::Status status) {
            // Reaching Archiving marks the end of reading, so the clock and the longest gap are
            // captured here, apart from the zip step that follows.
            if (status == JournalExport::Archiving) {
                readMs = clock.nsecsElapsed() / 1e6;
                readGap = longestGap;
            }
        });
        // The same timer with nothing else running: what the machine's load
        // alone costs the loop.
        {
            QEventLoop idle;
            QTimer::singleShot(1000, &idle, &QEventLoop::quit);
            tick.start();
            heartbeat.start();
            idle.exec();
            heartbeat.stop();
            idleGaps.push_back(longestGap / 1e6);
            // Reset so the idle baseline does not carry over into the export's figure.
            longestGap = 0;
        }
        bool ok = false;
        QObject::connect(&exporter, &JournalExport::finished, [&](bool result) {
            ok = result;
            loop.quit();
        });
        // Starting the clock and tick just before start() counts the first gap from the moment the
        // export begins.
        clock.start();
        tick.start();
        heartbeat.start();
        exporter.start();
        loop.exec();
        heartbeat.stop();
        const double wholeMs = clock.nsecsElapsed() / 1e6;
        // A short or long entry count fails the whole benchmark, since timing an incomplete export
        // would make the ratio meaningless.
        if (!ok || exporter.entryCount() != entries) {
            std::fprintf(stderr, "export failed: %s (%lld entries)\n", qPrintable(exporter.errorString()),
                         static_cast<long long>(exporter.entryCount()));
            return 1;
        }
        // Only the last run's sizes are kept; every run exports the same journal.
        logBytes = QFileInfo(exporter.logFilePath()).size();
        oursRead.push_back(readMs);
        oursWhole.push_back(wholeMs);
        gaps.push_back(longestGap / 1e6);
        readGaps.push_back(readGap / 1e6);

        // peer
        QProcess journalctl;
        // Sending stdout to a file makes journalctl pay for writing its output, as the exporter
        // pays for writing user_report.log.
        journalctl.setStandardOutputFile(out.filePath(QStringLiteral("journalctl.txt")));
        clock.restart();
        journalctl.start(QStringLiteral("journalctl"),
                         {QStringLiteral("-D"), journalDir, QStringLiteral("-o"), QStringLiteral("cat"),
                          QStringLiteral("--no-pager")});
        journalctl.waitForFinished(-1);
        peer.push_back(clock.nsecsElapsed() / 1e6);
        peerBytes = QFileInfo(out.filePath(QStringLiteral("journalctl.txt"))).size();
        std::printf("run %d: ours %.1f ms (with zip %.1f ms), journalctl %.1f ms, longest event-loop gap "
                    "%.2f ms reading, %.2f ms in all, %.2f ms idle\n",
                    run + 1, readMs, wholeMs, peer.back(), readGaps.back(), gaps.back(), idleGaps.back());
        std::fflush(stdout);
    }

    // The ratio compares the read phase with journalctl, leaving the zip step out; median takes
    // the element at index size/2, the upper middle for an even count of runs.
    const double ours = JournalBench::median(oursRead);
    const double theirs = JournalBench::median(peer);
    std::printf("\n%d entries, log %.1f MiB (journalctl output %.1f MiB), %d runs, medians:\n", entries,
                logBytes / 1048576.0, peerBytes / 1048576.0, runs);
    std::printf("  export (journal to user_report.log)  %8.1f ms\n", ours);
    std::printf("  export with the zip archive          %8.1f ms\n", JournalBench::median(oursWhole));
    std::printf("  journalctl -o cat                    %8.1f ms\n", theirs);
    std::printf("  ratio ours / journalctl              %8.2f  (goal <= 1.25)\n", ours / theirs);
    std::printf("  longest event-loop gap, median run:  %8.2f ms while reading, %.2f ms with the zip program, "
                "%.2f ms idle (goal <= 16)\n",
                JournalBench::median(readGaps), JournalBench::median(gaps), JournalBench::median(idleGaps));
    return 0;
}

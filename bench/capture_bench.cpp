// SPDX-License-Identifier: GPL-3.0-or-later
// "Capture what just happened" against `journalctl -b --since` writing the
// same entries.
//
// Builds (once, then reused from the folder given or build/bench-data) a
// journal of a busy quarter of an hour: 100 000 entries over 15 minutes of
// one boot, with addresses, names and home paths in them, and then,
// alternating, runs
//   ours:  IncidentCapture::gather (the journal window of that boot and the
//          last 15 minutes) + the redactor over the whole text + the
//          redacted file written,
//   peer:  journalctl -D <folder> -b <boot> --since @T --until @T -o short-iso
//          --no-pager > file,
// several times each. Prints the medians and the ratio ours/peer (goal <= 1.5).
//
// usage: capture_bench [--entries N] [--runs N] [--data DIR]

#include "capture/capturereview.h"
#include "capture/incidentcapture.h"

#include "bench/journalbench.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const QByteArray kBoot("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
constexpr qint64 kStartUsec = 1700000000000000LL;
// Fifteen minutes in microseconds (15 × 60 × 1 000 000 = 900 000 000), the span the generated
// entries cover and the capture window reaches back over.
constexpr qint64 kWindowUsec = 15LL * 60 * 1000000;

// Writes the entries as text in the journal export format (one FIELD=value per line, an empty line
// ending each entry) and returns whatever JournalBench::importExport reports for turning that file
// into a journal in dir.
bool buildJournal(const QString &dir, int entries)
{
    QDir().mkpath(dir);
    const QString exportFile = dir + QStringLiteral("/entries.export");
    QFile out(exportFile);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // Each format takes exactly two int arguments, filled below from the generator; the user, host
    // and home path in them are the ones main gives the redactor, so it has matches to replace.
    static const char *const templates[] = {
        "Accepted publickey for jdoe42 from 192.168.%d.%d port 51234 ssh2",
        "wlp2s0: authenticated with 3c:22:fb:a1:%02x:%02x",
        "dhcp6 (wlp2s0): new address 2001:db8::%x:%x",
        "Failed to open /home/jdoe42/.cache/thumbnails/%d/%d.png: No such file or directory",
        "pam_unix(sudo:session): session opened for user root(uid=0) by jdoe42(uid=%d%d)",
        "usb %d-%d: new high-speed USB device number 7 using xhci_hcd",
        "mail from jdoe42@example.org queued as %X%X",
        "audio sink %d suspended after %d ms idle",
        "link fe80::1ff:fe23:%x:%x%%wlp2s0 up",
        "update check done, %d packages, %d upgradable",
    };
    // A fixed seed and a linear congruential step give the same journal on every build; dropping
    // the low 8 bits skips the bits of such a generator that repeat soonest.
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    QByteArray chunk;
    // With the default 100 000 entries this is 900 000 000 / 100 000 = 9 000 µs between entries;
    // entries must be above zero.
    const qint64 step = kWindowUsec / entries;
    char message[256];
    for (int i = 0; i < entries; ++i) {
        // Times start 1 µs after kStartUsec, and the last lies at start + 1 + (n − 1) × step,
        // before the window's end, so every entry falls strictly inside the captured window.
        chunk += "__REALTIME_TIMESTAMP=" + QByteArray::number(kStartUsec + 1 + i * step) + '\n';
        chunk += "__MONOTONIC_TIMESTAMP=" + QByteArray::number(1000000LL + i * step) + '\n';
        chunk += "_BOOT_ID=" + kBoot + "\n_HOSTNAME=jdoe42-laptop\nPRIORITY=6\n";
        chunk += "SYSLOG_IDENTIFIER=unit" + QByteArray::number(next() % 40) + '\n';
        chunk += "_PID=" + QByteArray::number(next() % 30000) + '\n';
        const char *format = templates[next() % (sizeof templates / sizeof *templates)];
        // snprintf cuts anything past 255 characters; the formats with two numbers stay far below
        // that.
        std::snprintf(message, sizeof message, format, int(next() % 250), int(next() % 250));
        chunk += "MESSAGE=";
        chunk += message;
        chunk += "\n\n";
        // Flushing past 1 MiB bounds the buffer however many entries are asked for.
        if (chunk.size() > (1 << 20)) {
            out.write(chunk);
            chunk.clear();
        }
    }
    out.write(chunk);
    out.close();
    return JournalBench::importExport(dir, exportFile);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    JournalBench::Options defaults;
    defaults.entries = 100000;
    defaults.data = QDir::currentPath() + QStringLiteral("/bench-data/capture");
    const JournalBench::Options options = JournalBench::parseOptions(app.arguments(), defaults);
    // A nonzero status from building or checking the journal ends the program with that status.
    if (const int status = JournalBench::ensureJournal(options, buildJournal))
        return status;
    const int runs = options.runs;
    const QString journalDir = options.journalDir();

    Redactor::Identity identity;
    identity.userNames = {"jdoe42"};
    identity.hostNames = {"jdoe42-laptop"};
    identity.homeDirectories = {"/home/jdoe42"};

    // journalctl's @ times are whole seconds: since rounds the start down, and until takes the
    // end's seconds plus one so the truncated division still covers the last entry.
    const QString since = QStringLiteral("@%1").arg(kStartUsec / 1000000);
    const QString until = QStringLiteral("@%1").arg((kStartUsec + kWindowUsec) / 1000000 + 1);
    QTemporaryDir out;
    std::vector<double> ours, oursRead, peer;
    qint64 oursEntries = 0, oursBytes = 0, peerBytes = 0;
    int replacements = 0;
    // Ours and journalctl alternate within each run, so a slow phase of the machine hits both
    // sides alike.
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        IncidentCapture::Options options;
        options.minutes = 15;
        options.journalDirectory = journalDir;
        options.bootId = kBoot;
        // A fixed boot and a "now" at the window's end make the 15-minute window cover the
        // generated entries whatever the real clock says.
        options.nowUsec = quint64(kStartUsec + kWindowUsec);
        options.failedUnits = false;
        const IncidentCapture::Capture capture = IncidentCapture::gather(options);
        // The clock keeps running past this point: oursRead is the gathering alone, ours below
        // adds redaction and the write.
        oursRead.push_back(clock.nsecsElapsed() / 1e6);
        const CaptureReview review(capture.text, identity);
        QString error;
        const QString file = out.filePath(QStringLiteral("ours.txt"));
        if (!review.write(file, &error)) {
            std::fprintf(stderr, "write failed: %s\n", qPrintable(error));
            return 1;
        }
        ours.push_back(clock.nsecsElapsed() / 1e6);
        // These figures are overwritten each run; only the last run's are printed.
        oursEntries = capture.journalEntries;
        oursBytes = QFileInfo(file).size();
        replacements = 0;
        for (int k = 0; k < Redactor::kKindCount; ++k)
            replacements += review.occurrences(Redactor::Kind(k));

        QProcess journalctl;
        const QString peerFile = out.filePath(QStringLiteral("peer.txt"));
        // Output goes straight to the file, as the shell redirection in the peer command would
        // send it.
        journalctl.setStandardOutputFile(peerFile);
        // Restarting here keeps the capture's time out of the journalctl figure.
        clock.restart();
        journalctl.start(QStringLiteral("journalctl"),
                         {QStringLiteral("-D"), journalDir, QStringLiteral("-b"), QString::fromLatin1(kBoot),
                          QStringLiteral("--since"), since, QStringLiteral("--until"), until,
                          QStringLiteral("-o"), QStringLiteral("short-iso"), QStringLiteral("--no-pager")});
        // No time limit on journalctl; a failure or nonzero exit ends the benchmark with status 1.
        if (!journalctl.waitForFinished(-1) || journalctl.exitCode() != 0) {
            std::fprintf(stderr, "journalctl failed: %s\n", journalctl.readAllStandardError().constData());
            return 1;
        }
        peer.push_back(clock.nsecsElapsed() / 1e6);
        peerBytes = QFileInfo(peerFile).size();
    }
    const double o = JournalBench::median(ours);
    const double p = JournalBench::median(peer);
    std::printf("entries in the window: %lld (ours), written %lld bytes (ours) / %lld bytes (journalctl)\n",
                static_cast<long long>(oursEntries), static_cast<long long>(oursBytes),
                static_cast<long long>(peerBytes));
    std::printf("replacements made: %d\n", replacements);
    std::printf("capture (journal window only), median of %d: %.1f ms\n", runs, JournalBench::median(oursRead));
    std::printf("capture + redaction + file,    median of %d: %.1f ms\n", runs, o);
    std::printf("journalctl -b --since,         median of %d: %.1f ms\n", runs, p);
    // Ratio of the medians, e.g. 120 ms ours against 100 ms journalctl gives 1.20, which meets the
    // 1.5 goal.
    std::printf("ratio ours/journalctl: %.2f (goal <= 1.50) %s\n", o / p, o / p <= 1.5 ? "OK" : "MISSED");
    return 0;
}

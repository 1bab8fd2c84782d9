// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the journal benchmarks share: a journal written once from an export
// stream with systemd-journal-remote (and reused from its folder), their
// command line, and the median of the runs.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace JournalBench {

inline QString remoteProgram()
{
    for (const QString &candidate : {QStringLiteral("/lib/systemd/systemd-journal-remote"),
                                     QStringLiteral("/usr/lib/systemd/systemd-journal-remote")}) {
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    }
    return QStandardPaths::findExecutable(QStringLiteral("systemd-journal-remote"));
}

// Turns the export stream exportFile into dir/system.journal and removes it.
inline bool importExport(const QString &dir, const QString &exportFile)
{
    QProcess remote;
    remote.start(remoteProgram(), {QStringLiteral("--output=") + dir + QStringLiteral("/system.journal"), exportFile});
    if (!remote.waitForFinished(-1) || remote.exitCode() != 0) {
        std::fprintf(stderr, "systemd-journal-remote failed: %s\n", remote.readAllStandardError().constData());
        return false;
    }
    QFile::remove(exportFile);
    return true;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values.at(values.size() / 2);
}

struct Options {
    int entries = 0;
    int runs = 5;
    QString data;
    // data/<entries>: where the journal of that size lives.
    QString journalDir() const { return data + QStringLiteral("/") + QString::number(entries); }
};

// --entries N, --runs N and --data DIR over the defaults given.
inline Options parseOptions(const QStringList &args, Options options)
{
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--entries"))
            options.entries = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--runs"))
            options.runs = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--data"))
            options.data = args.at(i + 1);
    }
    return options;
}

// The journal of options.entries entries, built by build() when it is not
// there yet. Returns the process's exit status on failure, 0 when ready.
inline int ensureJournal(const Options &options, const std::function<bool(const QString &, int)> &build)
{
    if (remoteProgram().isEmpty()) {
        std::fprintf(stderr, "systemd-journal-remote is missing (package systemd-journal-remote)\n");
        return 2;
    }
    const QString dir = options.journalDir();
    if (!QFileInfo::exists(dir + QStringLiteral("/system.journal"))) {
        std::printf("building a journal of %d entries in %s ...\n", options.entries, qPrintable(dir));
        std::fflush(stdout);
        if (!build(dir, options.entries))
            return 1;
    }
    return 0;
}

} // namespace JournalBench

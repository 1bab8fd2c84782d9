// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QProcess;
class QThread;

/*
 * Exports the system journal for a consultation: every entry's MESSAGE
 * field, oldest first, into "user_report.log", then packs that file into
 * "user_report_log.zip" with the zip program; both in logDirectory().
 *
 * The journal is read in a worker thread, so the window stays responsive
 * however large the journal is; cancel() stops the reading at the next
 * entry and kills the zip program. An earlier export's log and archive are
 * removed before a new one starts, and the zip program's exit status is
 * checked: once finished(true) has been emitted, archivePath() is complete
 * and current; after finished(false) there is no archive.
 *
 * Log format: each message as "MESSAGE=" and its text, then a line feed.
 * The text is written as the journal holds it (UTF-8, or whatever bytes a
 * program logged), so nothing is lost to a narrower local encoding.
 */
class JournalExport : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(JournalExport)

public:
    enum Status { Idle, Exporting, Archiving, Finished, Failed, Cancelled };
    Q_ENUM(Status)

    // Journal files of the system and of the current user.
    static constexpr int kDefaultJournalFlags = 12; // SD_JOURNAL_SYSTEM | SD_JOURNAL_CURRENT_USER

    static constexpr const char *kLogFileName = "user_report.log";
    static constexpr const char *kArchiveFileName = "user_report_log.zip";

    // The per-user application data folder followed by "/user_collect_log/".
    static QString defaultLogDirectory();

    explicit JournalExport(QObject *parent = nullptr);
    ~JournalExport() override;

    // With a trailing "/".
    QString logDirectory() const { return m_logDirectory; }
    void setLogDirectory(const QString &directory);
    QString logFilePath() const;
    QString archivePath() const;

    // The zip program, by name on the search path or by path ("zip").
    void setZipProgram(const QString &program) { m_zipProgram = program; }
    QString zipProgram() const { return m_zipProgram; }
    // Reads the journal files of this folder instead of the machine's
    // journal (empty: the machine's, with journalFlags()).
    void setJournalDirectory(const QString &directory) { m_journalDirectory = directory; }
    void setJournalFlags(int flags) { m_journalFlags = flags; }
    int journalFlags() const { return m_journalFlags; }

    Status status() const { return m_status; }
    bool isRunning() const { return m_status == Exporting || m_status == Archiving; }
    // Why the last export failed, for the user.
    QString errorString() const { return m_error; }
    qint64 entryCount() const { return m_entries; }

    struct ReadResult
    {
        enum Code { Ok, OpenFileFailed, OpenJournalFailed, WriteFailed, Cancelled } code = Ok;
        qint64 entries = 0;
        qint64 bytes = 0;
        QString error;
    };
    // The reading itself, without the thread: writes the messages of the
    // journal to logPath until the end or until cancel becomes true.
    static ReadResult readJournal(const QString &logPath, const QString &journalDirectory, int flags,
                                  const std::atomic<bool> &cancel);

public Q_SLOTS:
    // Starts an export (an export already running is cancelled first).
    void start();
    // Stops a running export at once; its files are removed.
    void cancel();

Q_SIGNALS:
    // ok: the archive is complete and current.
    void finished(bool ok);
    void statusChanged(JournalExport::Status status);

private:
    void readingDone(const ReadResult &result);
    void startArchive();
    void archiveDone(int exitCode, bool crashed);
    void setStatus(Status status);
    void fail(const QString &error);
    void removeFiles();
    void stopWorker();
    void stopZip();

    QString m_logDirectory;
    QString m_zipProgram = QStringLiteral("zip");
    QString m_journalDirectory;
    int m_journalFlags = kDefaultJournalFlags;

    Status m_status = Idle;
    QString m_error;
    qint64 m_entries = 0;
    quint64 m_generation = 0;

    QThread *m_worker = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QProcess *m_zip = nullptr;
};

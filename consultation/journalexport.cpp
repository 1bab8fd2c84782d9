// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/journalexport.h"

#include "common/fileutils.h"
#include "common/logcategory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <systemd/sd-journal.h>

#include <cstdio>
#include <cstring>

namespace {

// Written to the file in pieces of about this size.
constexpr int kWriteChunk = 1 << 20;

// The argument is a positive errno value. The sd-journal calls report errors as negative errno
// values, so callers pass the negated return.
QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

QString JournalExport::defaultLogDirectory()
{
    // This path ends in a slash, like every value setLogDirectory stores. The file paths below are
    // joined to it by plain concatenation.
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/user_collect_log/");
}

JournalExport::JournalExport(QObject *parent)
    : QObject(parent)
    , m_logDirectory(defaultLogDirectory())
{
}

JournalExport::~JournalExport()
{
    stopWorker();
    stopZip();
}

void JournalExport::setLogDirectory(const QString &directory)
{
    // For example, "/tmp/logs" becomes "/tmp/logs/", while "/tmp/logs/" is kept as it is.
    m_logDirectory = directory.endsWith(QLatin1Char('/')) ? directory : directory + QLatin1Char('/');
}

QString JournalExport::logFilePath() const
{
    return m_logDirectory + QLatin1String(kLogFileName);
}

QString JournalExport::archivePath() const
{
    return m_logDirectory + QLatin1String(kArchiveFileName);
}

// This runs in the worker thread, so it touches no member. It reports only through the returned
// ReadResult; the caller's cancel flag is the only state it shares.
JournalExport::ReadResult JournalExport::readJournal(const QString &logPath, const QString &journalDirectory,
                                                     int flags, const std::atomic<bool> &cancel)
{
    ReadResult result;
    QFile file(logPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        result.code = ReadResult::OpenFileFailed;
        result.error = file.errorString();
        return result;
    }
    // The journal is the user's: readable by nobody else.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    sd_journal *journal = nullptr;
    // An empty journalDirectory opens the machine's journals with flags. A folder opens only that
    // folder's files, and flags is not used.
    const int opened = journalDirectory.isEmpty()
                           ? sd_journal_open(&journal, flags)
                           : sd_journal_open_directory(&journal, QFile::encodeName(journalDirectory).constData(), 0);
    if (opened < 0) {
        std::fprintf(stderr, "Failed to open journal: %s\n", std::strerror(-opened));
        result.code = ReadResult::OpenJournalFailed;
        result.error = errnoText(-opened);
        return result;
    }
    // Whole messages, however long.
    sd_journal_set_data_threshold(journal, 0);

    QByteArray buffer;
    // Messages are gathered in memory and written in pieces of about 1 MiB. The extra 4096 bytes
    // of reserve cover the message that pushes the buffer past the mark.
    buffer.reserve(kWriteChunk + 4096);
    const auto flush = [&]() {
        if (buffer.isEmpty())
            return true;
        const bool written = file.write(buffer) == buffer.size();
        buffer.clear();
        return written;
    };

    // If seeking to the head fails, the loop is skipped and the result is an empty log with code
    // Ok.
    if (sd_journal_seek_head(journal) >= 0) {
        while (sd_journal_next(journal) > 0) {
            if (cancel.load(std::memory_order_relaxed)) {
                result.code = ReadResult::Cancelled;
                break;
            }
            const void *data = nullptr;
            size_t length = 0;
            // The returned data begins with the field name, as "MESSAGE=…". An entry without a
            // MESSAGE field, or one that fails to read, is skipped and not counted.
            const int got = sd_journal_get_data(journal, "MESSAGE", &data, &length);
            if (got < 0) {
                std::fprintf(stderr, "Failed to read message field: %s\n", std::strerror(-got));
                continue;
            }
            buffer.append(static_cast<const char *>(data), int(length));
            buffer.append('\n');
            ++result.entries;
            // Each message adds its length plus one for the line feed. For example, a 20-byte
            // field adds 21 to bytes.
            result.bytes += qint64(length) + 1;
            if (buffer.size() >= kWriteChunk && !flush()) {
                result.code = ReadResult::WriteFailed;
                break;
            }
        }
    }
    sd_journal_close(journal);
    // The last flush of the buffer, and of the file, runs only when the read ended Ok.
    if (result.code == ReadResult::Ok && !(flush() && file.flush())) {
        result.code = ReadResult::WriteFailed;
    }
    if (result.code == ReadResult::WriteFailed)
        result.error = file.errorString();
    file.close();
    return result;
}

void JournalExport::start()
{
    // A running export is stopped first. Its worker is joined and its zip process killed before
    // any state is reset.
    if (isRunning()) {
        stopWorker();
        stopZip();
    }
    // The generation changes with every start. A result still queued by an earlier worker then
    // fails the check in the posted lambda and is dropped.
    ++m_generation;
    m_error.clear();
    m_entries = 0;
    setStatus(Exporting);

    if (!FileUtils::makePrivateFolder(m_logDirectory)) {
        fail(tr("The log folder %1 cannot be created").arg(QDir::toNativeSeparators(m_logDirectory)));
        return;
    }
    // Nothing of an earlier export may be taken for this one.
    removeFiles();
    // If either file is still there after removal, the export stops. A leftover file could
    // otherwise pass for this export's output.
    if (QFileInfo::exists(archivePath()) || QFileInfo::exists(logFilePath())) {
        fail(tr("The previous log archive cannot be removed"));
        return;
    }

    // A fresh flag is made for each export and held by shared_ptr. The worker keeps reading a
    // valid flag even after a later start replaces m_cancel.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancelFlag = m_cancel;
    const QString logPath = logFilePath();
    const QString journalDirectory = m_journalDirectory;
    const int flags = m_journalFlags;
    const quint64 generation = m_generation;
    QPointer<JournalExport> self(this);
    // The worker captures copies, never this. Its result is posted to the application object's
    // thread, and the QPointer and the generation drop it if the export was destroyed or restarted
    // meanwhile.
    m_worker = QThread::create([=] {
        const ReadResult result = readJournal(logPath, journalDirectory, flags, *cancelFlag);
        // A cancelled worker posts nothing. Whoever set the flag does the clean-up.
        if (cancelFlag->load())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, generation] {
                if (self && self->m_generation == generation)
                    self->readingDone(result);
            },
            Qt::QueuedConnection);
    });
    m_worker->start();
}

void JournalExport::stopWorker()
{
    // The flag is set before the join, so the reader leaves at its next entry instead of reading
    // to the end.
    if (m_cancel)
        m_cancel->store(true);
    if (m_worker) {
        // The reader looks at the flag before every entry.
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
}

void JournalExport::stopZip()
{
    if (!m_zip)
        return;
    // Disconnecting first keeps the dying process's signals away from archiveDone and fail. The
    // kill is then given up to one second to take effect.
    m_zip->disconnect(this);
    m_zip->kill();
    m_zip->waitForFinished(1000);
    m_zip->deleteLater();
    m_zip = nullptr;
}

void JournalExport::cancel()
{
    if (!isRunning())
        return;
    // Raising the generation keeps an already queued reading result from re-entering after the
    // cancel.
    ++m_generation;
    stopWorker();
    stopZip();
    removeFiles();
    setStatus(Cancelled);
    Q_EMIT finished(false);
}

void JournalExport::readingDone(const ReadResult &result)
{
    // The worker posts its result as its last step, so this wait is short. The thread object is
    // freed here before the archive starts.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
        m_worker = nullptr;
    }
    m_entries = result.entries;
    switch (result.code) {
    case ReadResult::Ok:
        startArchive();
        return;
    case ReadResult::OpenFileFailed:
        if (appLog().isWarningEnabled())
            qCWarning(appLog) << "open file fail";
        fail(tr("The log file cannot be written: %1").arg(result.error));
        return;
    case ReadResult::OpenJournalFailed:
        fail(tr("The system journal cannot be read: %1").arg(result.error));
        return;
    case ReadResult::WriteFailed:
        fail(tr("The log file cannot be written: %1").arg(result.error));
        return;
    case ReadResult::Cancelled:
        removeFiles();
        setStatus(Cancelled);
        Q_EMIT finished(false);
        return;
    }
}

void JournalExport::startArchive()
{
    setStatus(Archiving);
    m_zip = new QProcess(this);
    m_zip->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_zip->setStandardOutputFile(QProcess::nullDevice());
    // Only a failure to start is handled here. A process that starts ends through finished, which
    // archiveDone handles.
    connect(m_zip, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        m_zip->deleteLater();
        m_zip = nullptr;
        fail(tr("The log cannot be packed: the zip program is missing"));
    });
    connect(m_zip, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this](int exitCode, QProcess::ExitStatus exitStatus) {
                archiveDone(exitCode, exitStatus == QProcess::CrashExit);
            });
    // Only the log goes in, without its folder.
    m_zip->start(m_zipProgram, {QStringLiteral("-j"), QStringLiteral("-q"), archivePath(), logFilePath()});
}

void JournalExport::archiveDone(int exitCode, bool crashed)
{
    m_zip->deleteLater();
    m_zip = nullptr;
    if (crashed || exitCode != 0) {
        qCWarning(appLog) << "zip ended with" << (crashed ? -1 : exitCode);
        fail(crashed ? tr("The log cannot be packed: the zip program crashed")
                     : tr("The log cannot be packed: the zip program failed with status %1").arg(exitCode));
        return;
    }
    // This is checked even after exit status 0, so an empty or absent archive never counts as a
    // success.
    if (QFileInfo(archivePath()).size() <= 0) {
        fail(tr("The log cannot be packed: no archive was written"));
        return;
    }
    // The archive holds the user's journal, so it is made private like its folder.
    FileUtils::makePrivateFile(archivePath());
    setStatus(Finished);
    Q_EMIT finished(true);
}

void JournalExport::fail(const QString &error)
{
    m_error = error;
    // No half-made archive may be uploaded.
    QFile::remove(archivePath());
    setStatus(Failed);
    Q_EMIT finished(false);
}

void JournalExport::removeFiles()
{
    QFile::remove(archivePath());
    QFile::remove(logFilePath());
}

void JournalExport::setStatus(Status status)
{
    // statusChanged is emitted only on a real change. Setting the same status twice stays silent.
    if (m_status == status)
        return;
    m_status = status;
    Q_EMIT statusChanged(status);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/ticketsubmission.h"

#include "common/logcategory.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QTimer>

namespace {

// Carries the checksums of one ticket's files from the thread pool back to
// the submission; owned by the job, so that it outlives neither.
class ManifestHasher : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    // Emitted from a thread-pool thread; hashes holds one hex checksum per path in the order
    // given, with an empty entry for a file that could not be read.
    void done(quint64 number, const QByteArrayList &hashes);
};

// Returns the lowercase hex SHA-256 of the file's whole content, or an empty array when the file
// cannot be opened or read, so one unreadable attachment leaves only its own checksum empty.
QByteArray sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

} // namespace

// The metatype registration lets SentTicket travel as a signal argument across queued connections;
// the watchdog is single-shot and runs only from startChecking() until fail(), cancel(),
// finishTicket() or its own timeout.
TicketSubmission::TicketSubmission(QObject *parent)
    : QObject(parent)
    , m_watchdog(new QTimer(this))
{
    qRegisterMetaType<TicketSubmission::SentTicket>();
    m_watchdog->setSingleShot(true);
    m_watchdog->setInterval(kWatchdogMs);
    connect(m_watchdog, &QTimer::timeout, this, &TicketSubmission::onWatchdog);
}

// Validating is left out because submit() either refuses or moves on to a locking stage before it
// returns; Done, Failed and Cancelled unlock the form.
bool TicketSubmission::isLocked() const
{
    switch (m_stage) {
    case Stage::ExportingLog:
    case Stage::CheckingServer:
    case Stage::Uploading:
        return true;
    default:
        return false;
    }
}

void TicketSubmission::setWatchdogInterval(int ms)
{
    m_watchdog->setInterval(ms);
}

int TicketSubmission::watchdogInterval() const
{
    return m_watchdog->interval();
}

// Emits only on a real change, so repeated fail() calls produce one stageChanged(Failed).
void TicketSubmission::setStage(Stage stage)
{
    if (m_stage == stage)
        return;
    m_stage = stage;
    Q_EMIT stageChanged(stage);
}

// The generation is bumped even for a refused attempt, so any health-check answer still on its way
// for an earlier attempt no longer matches. Checks run in this order: empty fields, category,
// address, log archive.
bool TicketSubmission::submit(const TicketDraft &draft, const QString &systemInfo, const QStringList &files,
                              LogState log, const QString &logError)
{
    if (isLocked())
        return false;
    ++m_generation;
    setStage(Stage::Validating);

    const QString missing = draft.missingFieldsWarning();
    if (!missing.isEmpty()) {
        // Title is reported before content, so a draft with both empty is refused about Title;
        // Email is reported when both are filled.
        Field field = Field::Email;
        if (draft.title.trimmed().isEmpty())
            field = Field::Title;
        else if (draft.content.trimmed().isEmpty())
            field = Field::Content;
        fail(missing, field);
        return false;
    }
    if (draft.system.isEmpty() || draft.block.isEmpty() || draft.item.isEmpty()) {
        fail(tr("Please choose a category for your ticket. When the lists are empty, the categories are still "
                "being loaded from the server: wait a moment and try again."),
             Field::Category);
        return false;
    }
    if (!TicketDraft::isValidEmail(draft.email)) {
        fail(tr("The email address is incorrect"), Field::Email);
        return false;
    }
    if (log == LogState::Failed) {
        fail(tr("The system log could not be prepared, so the ticket was not sent.%1\nTry again, or turn off "
                "\"Upload log\" to send the ticket without it.")
                 .arg(logError.isEmpty() ? QString() : QStringLiteral("\n") + logError),
             Field::Log);
        return false;
    }

    // Kept because the health check and the upload come later, when the caller's draft may already
    // have changed.
    m_draft = draft;
    m_systemInfo = systemInfo;
    m_files = files;
    Q_EMIT locked();
    // The watchdog is not started here; it starts only when logFinished() reaches startChecking().
    if (log == LogState::Preparing) {
        // The watchdog waits for the server, not for the archive.
        setStage(Stage::ExportingLog);
        return true;
    }
    startChecking();
    return true;
}

// Ignored outside ExportingLog, so an archive result that arrives after a cancel or a failure
// cannot restart the submission.
void TicketSubmission::logFinished(bool ok, const QString &error)
{
    if (m_stage != Stage::ExportingLog)
        return;
    if (!ok) {
        fail(tr("The system log could not be prepared, so the ticket was not sent.%1\nTry again, or turn off "
                "\"Upload log\" to send the ticket without it.")
                 .arg(error.isEmpty() ? QString() : QStringLiteral("\n") + error),
             Field::Log);
        return;
    }
    startChecking();
}

// The watchdog started here is not restarted on Uploading: with the default 60000 ms, the health
// check and the upload share one minute.
void TicketSubmission::startChecking()
{
    setStage(Stage::CheckingServer);
    m_watchdog->start();
    Q_EMIT checkServer(m_generation);
}

// The generation check drops answers of earlier attempts, and the stage check drops an answer that
// arrives after cancel() or the watchdog.
void TicketSubmission::healthChecked(quint64 generation, bool ok)
{
    if (generation != m_generation || m_stage != Stage::CheckingServer)
        return;
    if (!ok) {
        fail(tr("Network error, please check the network and try again"));
        return;
    }
    SentTicket sent;
    // Numbers are handed out in the order tickets leave and never reused, even after a cancel: the
    // first ticket is 1, the next 2, matching the API client's own count.
    sent.number = ++m_numbered;
    sent.sentAt = QDateTime::currentDateTimeUtc();
    sent.draft = m_draft;
    for (const QString &path : qAsConst(m_files)) {
        const QFileInfo info(path);
        // The checksum stays empty here and is filled by onManifestHashed(); QFileInfo reports
        // size 0 for a path that no longer exists.
        sent.files.append(SentFile{path, info.fileName(), info.size(), QByteArray()});
    }
    m_sent.insert(sent.number, sent);
    m_uploading = sent.number;
    setStage(Stage::Uploading);
    // The upload is handed off before hashing starts, so hashing never delays what goes to the
    // server.
    Q_EMIT sendTicket(sent.number, m_draft.ticketData(m_systemInfo), m_draft.categoryData(), m_files);
    hashManifest(sent.number, m_files);
}

// With no files nothing is inserted into m_hashing, so that ticket's answer is never parked.
void TicketSubmission::hashManifest(quint64 number, const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    // Up to five files of 10 MiB: seconds of hashing, never on the GUI
    // thread. The answer of the ticket waits for it (onManifestHashed).
    m_hashing.insert(number);
    // The hasher has no parent; its thread affinity stays with the submission's thread, so
    // deleteLater() is carried out there, and the queued connection delivers done() there too.
    auto *hasher = new ManifestHasher;
    connect(hasher, &ManifestHasher::done, this, &TicketSubmission::onManifestHashed, Qt::QueuedConnection);
    // paths and number are captured by value, since the job outlives this call.
    QThreadPool::globalInstance()->start([hasher, number, paths] {
        QByteArrayList hashes;
        for (const QString &path : paths)
            hashes << sha256Of(path);
        Q_EMIT hasher->done(number, hashes);
        hasher->deleteLater();
    });
}

// Checksums are matched to files by index up to the shorter list; if the ticket was already taken
// out of m_sent, the hashes are dropped.
void TicketSubmission::onManifestHashed(quint64 number, const QByteArrayList &hashes)
{
    m_hashing.remove(number);
    auto it = m_sent.find(number);
    if (it != m_sent.end()) {
        for (int i = 0; i < it->files.size() && i < hashes.size(); ++i)
            it->files[i].sha256 = hashes.at(i);
    }
    if (m_parked.contains(number))
        finishTicket(number, m_parked.take(number));
}

// Whether the answer is the current attempt's is fixed now, at arrival, because cancel() or the
// watchdog may change the stage before the checksums are ready.
void TicketSubmission::ticketFinished(quint64 number, qlonglong ticketId, int failure, int httpStatus,
                                      bool bodySent)
{
    const ParkedAnswer answer{ticketId, failure, httpStatus, bodySent,
                              m_stage == Stage::Uploading && number == m_uploading};
    // Only answers that will be recorded wait: for example, ticket 3 answered with id 57 while
    // hashing is parked and the form stays locked, whereas a plain HTTP error finishes at once.
    if (m_hashing.contains(number) && (ticketId != 0 || (answer.current && isOutcomeUnknown(failure, bodySent)))) {
        // Filed, or perhaps filed: recorded once the checksums of what left
        // are known.
        m_parked.insert(number, answer);
        return;
    }
    finishTicket(number, answer);
}

// Being current is checked again here, because a parked answer may be finished after the form gave
// up on its ticket.
void TicketSubmission::finishTicket(quint64 number, const ParkedAnswer &answer)
{
    const SentTicket sent = m_sent.take(number);
    const bool current = m_stage == Stage::Uploading && number == m_uploading;
    if (!current) {
        // The form gave up on this one (watchdog, cancel); an id means that
        // it was filed all the same.
        qCInfo(appLog) << "late answer of ticket" << number << "id" << answer.ticketId;
        // A SentTicket with number 0 is the default that take() returns when cancel() already
        // removed the entry, so nothing is reported for it.
        if (answer.ticketId != 0 && sent.number != 0)
            Q_EMIT ticketFiled(answer.ticketId, sent, false);
        // Cancelled while its checksums were made, after it had left whole.
        else if (answer.current && sent.number != 0 && isOutcomeUnknown(answer.failure, answer.bodySent))
            Q_EMIT ticketUnconfirmed(sent);
        return;
    }
    m_watchdog->stop();
    if (answer.ticketId != 0) {
        setStage(Stage::Done);
        Q_EMIT ticketFiled(answer.ticketId, sent, true);
        Q_EMIT unlocked(QString(), Field::None);
        return;
    }
    // Reported before fail() unlocks the form, so the record of what left is written first.
    if (isOutcomeUnknown(answer.failure, answer.bodySent))
        Q_EMIT ticketUnconfirmed(sent);
    fail(failureMessage(answer.failure, answer.httpStatus, answer.bodySent));
}

// For example, ConnectionLost with bodySent true is unknown, while with false it is not filed;
// HttpError and Refused never count as unknown.
bool TicketSubmission::isOutcomeUnknown(int failure, bool bodySent)
{
    return bodySent && (failure == ConnectionLost || failure == BadAnswer);
}

// kept is added only to the two unknown-outcome messages; Refused, NoFailure and any unlisted
// value get the generic connection message.
QString TicketSubmission::failureMessage(int failure, int httpStatus, bool bodySent)
{
    // Where the server may have the ticket, the record keeps what left.
    const QString kept = isOutcomeUnknown(failure, bodySent)
                             ? QLatin1Char(' ') + tr("What was sent is listed under \"My tickets\".")
                             : QString();
    switch (failure) {
    case HttpError:
        return tr("The server could not take the ticket (error %1). Your text and attachments are kept; please "
                  "try again later.")
            .arg(httpStatus);
    case BadAnswer:
        return tr("The server's answer could not be read, so it is not known whether your ticket was filed. "
                  "Please check your e-mail before you submit it again.")
               + kept;
    case ConnectionLost:
        if (!bodySent)
            return tr("The connection to the server was lost while the ticket was being sent, so it was not "
                      "filed. Your text and attachments are kept; please try again.");
        return tr("The connection to the server was lost before it answered, so it is not known whether your "
                  "ticket was filed. Please check your e-mail before you submit it again.")
               + kept;
    case Refused:
    default:
        return tr("Server connection error, please try later");
    }
}

// Only a notice: the watchdog keeps running and the upload is not aborted.
void TicketSubmission::uploadStalled()
{
    if (m_stage != Stage::Uploading)
        return;
    Q_EMIT notice(tr("The server has not started taking the ticket yet. Still waiting..."));
}

// Logs only; the upload keeps waiting for its own answer or the watchdog.
void TicketSubmission::otherRequestFailed()
{
    if (isLocked())
        qCInfo(appLog) << "another request failed; the ticket's own answer is awaited";
}

// Outside a locked stage this does nothing. In ExportingLog or CheckingServer there is no upload
// to abort, and a late health check or log result is dropped by its stage check.
void TicketSubmission::cancel()
{
    if (!isLocked())
        return;
    const bool uploading = m_stage == Stage::Uploading;
    m_watchdog->stop();
    // An aborted upload has no answer to wait for (unless it came already
    // and waits for the checksums: that ticket was filed).
    if (uploading && !m_parked.contains(m_uploading))
        m_sent.remove(m_uploading);
    setStage(Stage::Cancelled);
    if (uploading)
        Q_EMIT cancelUpload();
    Q_EMIT unlocked(QString(), Field::None);
}

// The log line comes before the lock check, so it is written even when the timeout arrives after
// the submission ended.
void TicketSubmission::onWatchdog()
{
    if (appLog().isWarningEnabled())
        qCWarning(appLog) << "busyTimer is timeout!";
    if (!isLocked())
        return;
    // Only a timeout during the upload gets a message; during the health check the form unlocks
    // silently. The entry in m_sent is kept, and cancelUpload is not emitted.
    const bool uploading = m_stage == Stage::Uploading;
    setStage(Stage::Failed);
    // A reply that still comes is reported by ticketFinished() as late.
    Q_EMIT unlocked(uploading ? tr("The server did not answer in time, so it is not known whether your ticket was "
                                   "filed. Please check your e-mail before you submit it again.")
                              : QString(),
                    Field::None);
}

// field defaults to None, for refusals that concern no single field.
void TicketSubmission::fail(const QString &message, Field field)
{
    m_watchdog->stop();
    setStage(Stage::Failed);
    Q_EMIT unlocked(message, field);
}

#include "ticketsubmission.moc"

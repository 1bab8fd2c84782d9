// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consultation/ticketdraft.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QByteArrayList>
#include <QMap>
#include <QSet>
#include <QObject>
#include <QStringList>

class QTimer;

/*
 * One consultation from the Submit button to its outcome, apart from the
 * widgets:
 *
 *   Validating -> ExportingLog (while the log archive is being made)
 *   -> CheckingServer -> Uploading -> Done | Failed | Cancelled
 *
 * The form is locked from the moment the fields pass their checks until the
 * outcome. Every outcome channel has an input of its own, and only the
 * ticket's own outcome (or the user, or the watchdog) ends an upload: a
 * failure of another request of the API client changes nothing.
 *
 * Attempts are counted (generation): a health check answered for an earlier
 * attempt is ignored. Tickets handed to the API client are numbered in the
 * order they leave (1, 2, ... as the client numbers them), so an answer that
 * comes after the form gave up on its ticket is never taken for the answer
 * of a later one; when it carries an id it is reported as such
 * (ticketFiled with current false), since that ticket was filed after all.
 *
 * When the whole ticket left and no readable answer came (the connection
 * closed after the upload, an unreadable answer), the server may have filed
 * it: the ticket is reported (ticketUnconfirmed) before the form is
 * unlocked, so that what left the computer is on record. A ticket cut off
 * during the upload, an error status, or no answer within the watchdog's
 * time is not.
 */
class TicketSubmission : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(TicketSubmission)

public:
    enum class Stage { Idle, Validating, ExportingLog, CheckingServer, Uploading, Done, Failed, Cancelled };
    Q_ENUM(Stage)
    // The field a refusal is about.
    enum class Field { None, Category, Title, Content, Email, Log };
    Q_ENUM(Field)
    // Where the log archive stands when Submit is pressed.
    enum class LogState { NotWanted, Ready, Preparing, Failed };

    // Why an upload ended without an id (the API client's numbering).
    enum Failure { NoFailure = 0, Refused, HttpError, BadAnswer, ConnectionLost };

    static constexpr int kWatchdogMs = 60000;

    // A ticket as it left: what the record of sent tickets keeps.
    struct SentFile
    {
        QString path;
        QString name;
        qint64 size = 0;
        QByteArray sha256; // hex; computed in the background once the ticket left
    };
    struct SentTicket
    {
        quint64 number = 0;
        QDateTime sentAt;
        TicketDraft draft;
        QList<SentFile> files;
    };

    explicit TicketSubmission(QObject *parent = nullptr);

    Stage stage() const { return m_stage; }
    // Whether the form is to be locked.
    bool isLocked() const;
    quint64 generation() const { return m_generation; }
    // The number of the ticket being uploaded (0 when none).
    quint64 uploadingNumber() const { return m_stage == Stage::Uploading ? m_uploading : 0; }
    void setWatchdogInterval(int ms);
    int watchdogInterval() const;

    // --- inputs
    // Submit pressed. Checks the draft (category, empty fields, address)
    // and, when it passes, locks and goes on; systemInfo is appended to the
    // description, files are the paths to upload. false when refused or
    // when a submission is already under way.
    bool submit(const TicketDraft &draft, const QString &systemInfo, const QStringList &files, LogState log,
                const QString &logError = QString());
    // The log archive is ready (or failed) while ExportingLog.
    void logFinished(bool ok, const QString &error = QString());
    // The server health check of attempt generation.
    void healthChecked(quint64 generation, bool ok);
    // The ticket number-th handed to the API client ended (TicketUpload's
    // outcome: id, failure, HTTP status, whether the whole body had left).
    void ticketFinished(quint64 number, qlonglong ticketId, int failure, int httpStatus, bool bodySent);
    // The upload has not started moving within the client's time limit.
    void uploadStalled();
    // Another request of the API client failed: not the ticket's business.
    void otherRequestFailed();
    // The user gave up on the upload in flight.
    void cancel();

    // The message for an upload that ended without an id.
    static QString failureMessage(int failure, int httpStatus, bool bodySent);
    // Whether such an end leaves it open whether the ticket was filed: the
    // whole ticket left, and the answer was lost or could not be read.
    static bool isOutcomeUnknown(int failure, bool bodySent);

Q_SIGNALS:
    void stageChanged(TicketSubmission::Stage stage);
    // Lock the form (the submission runs).
    void locked();
    // Unlock the form; message (empty: none) is about field.
    void unlocked(const QString &message, TicketSubmission::Field field);
    // Run the health check and answer with healthChecked(generation, ...).
    void checkServer(quint64 generation);
    // Hand the ticket to the API client (it becomes ticket number).
    void sendTicket(quint64 number, const QByteArray &ticketData, const QByteArray &categoryData,
                    const QStringList &files);
    // Abort the upload in flight.
    void cancelUpload();
    // A ticket was filed with id: the current attempt's (current), or one
    // the form had given up on.
    void ticketFiled(qlonglong id, const TicketSubmission::SentTicket &ticket, bool current);
    // The current attempt's ticket left whole, and no number came back.
    void ticketUnconfirmed(const TicketSubmission::SentTicket &ticket);
    // A passing word while still locked ("the server is slow...").
    void notice(const QString &text);

private:
    struct ParkedAnswer
    {
        qlonglong ticketId = 0;
        int failure = 0;
        int httpStatus = 0;
        bool bodySent = false;
        bool current = false; // the answer came while it was the current attempt
    };

    void hashManifest(quint64 number, const QStringList &paths);
    void onManifestHashed(quint64 number, const QByteArrayList &hashes);
    void finishTicket(quint64 number, const ParkedAnswer &answer);
    void setStage(Stage stage);
    void startChecking();
    void fail(const QString &message, Field field = Field::None);
    void onWatchdog();

    Stage m_stage = Stage::Idle;
    quint64 m_generation = 0;
    quint64 m_numbered = 0;  // tickets handed to the client so far
    quint64 m_uploading = 0; // the number of the current attempt's ticket
    TicketDraft m_draft;
    QString m_systemInfo;
    QStringList m_files;
    // Tickets sent and not answered yet, by number.
    QMap<quint64, SentTicket> m_sent;
    // Tickets whose files are still being hashed, and answers waiting for it.
    QSet<quint64> m_hashing;
    QMap<quint64, ParkedAnswer> m_parked;
    QTimer *m_watchdog = nullptr;
};

Q_DECLARE_METATYPE(TicketSubmission::SentTicket)

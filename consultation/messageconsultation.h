// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consultation/attachmentlist.h"
#include "consultation/consultationform.h"
#include "consultation/ticketdraft.h"
#include "consultation/ticketsubmission.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class AttachmentGrid;
class CategoryPicker;
class Devicetree;
class ConnectivityNotice;
class EnclosureFrame;
class JournalExport;
class QComboBox;
class QDragEnterEvent;
class QDropEvent;
class QFrame;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class SystemLogOption;

namespace Htk {
class LineEdit;
class SwitchButton;
class TextEdit;
} // namespace Htk

/*
 * The Consults page: the form a user files a support ticket with.
 *
 * The rules (limits, checks, the JSON parts, attachment counting, the
 * journal export) live in TicketDraft, AttachmentList and JournalExport, the
 * course of a submission in TicketSubmission; the page shows them:
 *
 *   check the fields -> lock the form -> wait for the log archive (when the
 *   log is to be sent) -> health check of the server (asynchronous) ->
 *   signalTicket -> the ticket's own outcome (ticketFinished), or the
 *   watchdog, or the user's cancel.
 *
 * A refused field is marked, named in the warning and focused once the
 * warning is closed. A reply that comes after the watchdog still shows its
 * outcome and is recorded.
 */
class MessageConsultation : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageConsultation)

public:
    static constexpr int kBusyTimeoutMs = 60000;
    static constexpr int kHealthCheckTimeoutMs = 8000;
    static constexpr int kNoticeTimeoutMs = 3000;

    // How long the categories are shown as loading before the page says
    // they are unavailable (and asks again when shown next).
    static constexpr int kTreeWaitMs = 15000;

    // store: the support data the category lists come from.
    explicit MessageConsultation(Devicetree *store, QWidget *parent = nullptr);
    ~MessageConsultation() override;

    void resetForm();
    void setFormEnabled(bool enabled);

    // The local paths a submission uploads (attachments, and the log archive
    // while the switch is on).
    QStringList filePathLists() const;
    QList<EnclosureFrame *> enclosureFrames() const;
    JournalExport *journalExport() const { return m_export; }
    bool isSubmitting() const { return m_submission->isLocked(); }
    TicketSubmission *submission() const { return m_submission; }

    // Adds files as attachments, within the limits (as a drop or the file
    // dialog would).
    void appendEnclosures(const QStringList &paths);

    // The property "UserName" of the account with user id 1000, as last read.
    static QString localUserName();

    // How warnings reach the user: a modal dialog unless replaced (tests).
    using WarningPresenter = std::function<void(const QString &)>;
    void setWarningPresenter(WarningPresenter presenter) { m_presentWarning = std::move(presenter); }
    // The watchdog's time (kBusyTimeoutMs unless changed).
    void setBusyTimeout(int ms);

    // Widgets, for the window's keyboard order and for tests.
    Htk::LineEdit *titleEdit() const { return m_ui->titleEdit; }
    Htk::TextEdit *contentEdit() const { return m_ui->contentEdit; }
    Htk::LineEdit *emailEdit() const { return m_ui->emailEdit; }
    QLabel *counterLabel() const { return m_ui->counter; }
    QLabel *noticeLabel() const { return m_ui->noticeLabel; }
    Htk::SwitchButton *logSwitch() const { return m_ui->logSwitch; }
    QPushButton *submitButton() const;
    ConsultationForm *form() const { return m_ui; }
    QPushButton *resetButton() const { return m_ui->resetButton; }
    QPushButton *previewButton() const { return m_ui->previewButton; }
    QPushButton *myTicketsButton() const { return m_ui->myTicketsButton; }
    QPushButton *captureButton() const { return m_ui->captureButton; }
    ConnectivityNotice *connectivityNotice() const { return m_ui->connectivity; }
    QComboBox *systemCombo() const { return m_ui->systemCombo; }
    QComboBox *blockCombo() const { return m_ui->blockCombo; }
    QComboBox *itemCombo() const { return m_ui->itemCombo; }
    QFrame *attachmentSeparator() const { return m_ui->attachmentSeparator; }
    QProgressBar *uploadProgress() const { return m_ui->progress; }

Q_SIGNALS:
    void signalTicket(const QString &userName, const QByteArray &ticketData, const QByteArray &categoryData,
                      const QStringList &filePathLists);
    // The user cancelled the upload of the ticket in flight.
    void cancelTicket();
    // The user asked for the history window.
    void historyRequested();
    // The ticket of this submission was filed under id (the form is clear).
    void ticketSubmitted(qlonglong id);
    // The store has no categories: they are to be fetched from the server.
    void deviceTreeWanted();

public Q_SLOTS:
    void updateComboBox();
    // The answer to the ticket being uploaded (0: refused).
    void ticketComplete(qlonglong tickId);
    // The outcome of the number-th ticket handed over (the API client's
    // ticketFinished).
    void ticketFinished(quint64 number, qlonglong ticketId, int failure, int httpStatus, bool bodySent);
    void postFailed();
    // Some request of the API client failed: changes nothing while a
    // ticket's own outcome is awaited.
    void unlockConsultation();
    void deleteFrame(EnclosureFrame *enclosureFrame, const QString &fileName);
    void fontChangedSlots();
    // Bytes of the ticket upload sent so far, of total.
    void updateUploadProgress(qint64 sent, qint64 total);

private Q_SLOTS:
    void addEnclosureResp();
    void logSwitchBtnResponse(bool flag);
    void onSystemComboBoxIndexChanged(const QString &value);
    void onBlockComboBoxIndexChanged(const QString &value);
    void onItemComboBoxIndexChanged(const QString &value);
    void commitSuggestBtnResponse();
    QString getSystemInfoText();
    QString setSystemLanguage(const QString &language, const QString &value);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void initUI();
    void requestDeviceTreeIfNone();
    void initConnections();
    void showWarning(const QString &message);
    // Adds files the user chose, or says why they cannot be added.
    void offerEnclosures(const QStringList &paths);
    void onTitleChanged(const QString &text);
    void onContentChanged();
    void onLocked();
    void onUnlocked(const QString &message, TicketSubmission::Field field);
    void onStageChanged(TicketSubmission::Stage stage);
    void runHealthCheck(quint64 generation);
    void onSendTicket(quint64 number, const QByteArray &ticketData, const QByteArray &categoryData,
                      const QStringList &files);
    void onTicketFiled(qlonglong ticketId, const TicketSubmission::SentTicket &ticket, bool current);
    void onTicketUnconfirmed(const TicketSubmission::SentTicket &ticket);
    void showPreview();
    void showMyTickets();
    // "Capture what just happened": added as attachments once confirmed.
    void captureIncident();
    TicketDraft currentDraft() const;

    Devicetree *const m_store;
    CategoryPicker *m_categories = nullptr;

    ConsultationForm *m_ui = nullptr;

    AttachmentGrid *m_attachments = nullptr;
    JournalExport *m_export = nullptr;
    SystemLogOption *m_log = nullptr;

    TicketSubmission *m_submission = nullptr;

    WarningPresenter m_presentWarning;
};

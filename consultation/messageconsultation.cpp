// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/messageconsultation.h"

#include "common/logcategory.h"
#include "consultation/attachmentgrid.h"
#include "consultation/categorypicker.h"
#include "consultation/consultationform.h"
#include "consultation/enclosureframe.h"
#include "diagnostics/capturepreviewdialog.h"
#include "diagnostics/connectivitynotice.h"
#include "consultation/journalexport.h"
#include "consultation/myticketsdialog.h"
#include "consultation/submissionpreview.h"
#include "consultation/systemlogoption.h"
#include "consultation/ticketrecord.h"
#include "platform/localaccount.h"
#include "htk/commandlinkbutton.h"
#include "htk/filedialog.h"
#include "htk/label.h"
#include "htk/lineedit.h"
#include "htk/messagedialog.h"
#include "htk/suggestbutton.h"
#include "htk/switchbutton.h"
#include "htk/textedit.h"
#include "platform/dbusinterface.h"
#include "platform/system.h"
#include "server/dnetstate.h"
#include "supportdata/devicetree.h"

#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

// The export and the submission exist before initUI, which hands m_export to SystemLogOption.
// updateComboBox then fills the categories, and fontChangedSlots applies the current size mode.
MessageConsultation::MessageConsultation(Devicetree *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_export(new JournalExport(this))
    , m_submission(new TicketSubmission(this))
{
    initUI();
    initConnections();
    updateComboBox();
    fontChangedSlots();
}

MessageConsultation::~MessageConsultation() = default;

void MessageConsultation::initUI()
{
    setAcceptDrops(true);

    // The form owns every widget. The picker, attachment grid and log option below take pointers
    // into it, so it must be created first.
    m_ui = new ConsultationForm(this);
    m_categories =
        new CategoryPicker(m_store, m_ui->systemCombo, m_ui->blockCombo, m_ui->itemCombo, kTreeWaitMs, this);
    m_attachments = new AttachmentGrid(m_ui->attachmentGrid, m_ui->attachmentSeparator, m_ui->topFrame, this);
    m_log = new SystemLogOption(m_export, m_ui->logSwitch, m_ui->logHint, m_attachments, this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_ui);

    // showWarning calls this when it is set. The dialog runs modally on the window, so showWarning
    // returns only after the user dismisses it.
    m_presentWarning = [this](const QString &message) {
        Htk::MessageDialog dialog(window());
        dialog.setIcon(QIcon::fromTheme(QStringLiteral("tss_warning")));
        dialog.setMessage(message);
        dialog.setWordWrapMessage(true);
        dialog.addButton(tr("OK", "button"), true);
        dialog.exec();
    };
}

void MessageConsultation::initConnections()
{
    connect(m_attachments, &AttachmentGrid::removeRequested, this, &MessageConsultation::deleteFrame);
    connect(m_ui->systemCombo, &QComboBox::currentTextChanged, this,
            &MessageConsultation::onSystemComboBoxIndexChanged);
    connect(m_ui->blockCombo, &QComboBox::currentTextChanged, this, &MessageConsultation::onBlockComboBoxIndexChanged);
    connect(m_ui->itemCombo, &QComboBox::currentTextChanged, this, &MessageConsultation::onItemComboBoxIndexChanged);
    connect(m_ui->titleEdit, &Htk::LineEdit::textChanged, this, &MessageConsultation::onTitleChanged);
    connect(m_ui->contentEdit, &QTextEdit::textChanged, this, &MessageConsultation::onContentChanged);
    connect(m_ui->addButton, &QAbstractButton::clicked, this, &MessageConsultation::addEnclosureResp);
    connect(m_ui->logSwitch, &QAbstractButton::clicked, this, &MessageConsultation::logSwitchBtnResponse);
    connect(m_ui->submitButton, &QAbstractButton::clicked, this, &MessageConsultation::commitSuggestBtnResponse);
    connect(m_ui->resetButton, &QAbstractButton::clicked, this, &MessageConsultation::resetForm);
    connect(m_ui->previewButton, &QAbstractButton::clicked, this, &MessageConsultation::showPreview);
    connect(m_ui->myTicketsButton, &QAbstractButton::clicked, this, &MessageConsultation::showMyTickets);
    connect(m_ui->captureButton, &QAbstractButton::clicked, this, &MessageConsultation::captureIncident);
    connect(m_ui->historyButton, &QAbstractButton::clicked, this, &MessageConsultation::historyRequested);
    // Cancelling acts only in the Uploading stage; a click in any other stage does nothing. The
    // warning is shown after the cancel, so the user learns the ticket may still have been filed.
    connect(m_ui->cancelUpload, &QAbstractButton::clicked, this, [this] {
        if (m_submission->stage() != TicketSubmission::Stage::Uploading)
            return;
        m_submission->cancel();
        showWarning(tr("The upload was cancelled. Check your e-mail before you submit the ticket again: a ticket "
                       "that had already reached the server may still be answered."));
    });
    connect(m_submission, &TicketSubmission::locked, this, &MessageConsultation::onLocked);
    connect(m_submission, &TicketSubmission::unlocked, this, &MessageConsultation::onUnlocked);
    connect(m_submission, &TicketSubmission::stageChanged, this, &MessageConsultation::onStageChanged);
    connect(m_submission, &TicketSubmission::checkServer, this, &MessageConsultation::runHealthCheck);
    connect(m_submission, &TicketSubmission::sendTicket, this, &MessageConsultation::onSendTicket);
    connect(m_submission, &TicketSubmission::cancelUpload, this, &MessageConsultation::cancelTicket);
    connect(m_submission, &TicketSubmission::ticketFiled, this, &MessageConsultation::onTicketFiled);
    connect(m_submission, &TicketSubmission::ticketUnconfirmed, this, &MessageConsultation::onTicketUnconfirmed);
    // The submission's notices go straight into the busy row's label, with no handling in this
    // class.
    connect(m_submission, &TicketSubmission::notice, m_ui->busyLabel, &QLabel::setText);
    connect(m_categories, &CategoryPicker::wanted, this, &MessageConsultation::deviceTreeWanted);
    // The log option's result goes directly to the submission, not through this class.
    connect(m_log, &SystemLogOption::finished, m_submission, &TicketSubmission::logFinished);
    connect(DBusInterface::instance(), &DBusInterface::systemFontSizeChanged, this,
            &MessageConsultation::fontChangedSlots);
}

// --- categories -----------------------------------------------------------------

void MessageConsultation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // This runs on every show. Whether a request is really made is left to the picker's
    // requestIfNone.
    requestDeviceTreeIfNone();
}

void MessageConsultation::requestDeviceTreeIfNone()
{
    m_categories->requestIfNone();
}

void MessageConsultation::updateComboBox()
{
    m_categories->refill();
}

void MessageConsultation::onSystemComboBoxIndexChanged(const QString &value)
{
    m_categories->fillBlocks(value);
}

void MessageConsultation::onBlockComboBoxIndexChanged(const QString &value)
{
    m_categories->fillItems(value);
}

void MessageConsultation::onItemComboBoxIndexChanged(const QString &value)
{
    // Choosing an item needs no further work. The value is read from the combo when a draft is
    // built.
    Q_UNUSED(value)
}

// --- title and content limits ------------------------------------------------------

void MessageConsultation::onTitleChanged(const QString &text)
{
    QString title = text;
    // limitTitle shortens title in place and returns true only when it cut. Writing the shorter
    // text back fires textChanged again, and that second pass finds nothing to cut and returns.
    if (!TicketDraft::limitTitle(title))
        return;
    m_ui->titleEdit->setText(title);
    showWarning(tr("The title should be no more than 30 characters"));
}

void MessageConsultation::onContentChanged()
{
    const QString text = m_ui->contentEdit->toPlainText();
    // The cursor position is passed along, so the cut can say where the caret belongs in the
    // shortened text.
    const TicketDraft::ContentCut cut = TicketDraft::limitContent(text, m_ui->contentEdit->textCursor().position());
    if (cut.cut) {
        // Writing back runs this again, which then sets the counter.
        m_ui->contentEdit->setPlainText(cut.text);
        QTextCursor cursor = m_ui->contentEdit->textCursor();
        cursor.setPosition(cut.cursor);
        m_ui->contentEdit->setTextCursor(cursor);
        return;
    }
    // The counter is set only on a pass without a cut, so it always counts the text that stays.
    m_ui->counter->setText(TicketDraft::counterText(text.size()));
}

void MessageConsultation::fontChangedSlots()
{
    // Any non-zero size mode reported over D-Bus counts as compact.
    m_ui->applySizeMode(DBusInterface::instance()->sizeMode() != 0);
}

// --- attachments ---------------------------------------------------------------------

void MessageConsultation::addEnclosureResp()
{
    Htk::FileDialog dialog(window(), tr("Add attachments"), QDir::homePath());
    // Several existing files can be chosen at once. A cancelled dialog adds nothing.
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted)
        return;
    offerEnclosures(dialog.selectedFiles());
}

void MessageConsultation::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    // Drags are refused while the submission holds the form locked, and whenever the data carries
    // no URI list.
    if (!data->hasFormat(QStringLiteral("text/uri-list")) || m_submission->isLocked()) {
        event->ignore();
        return;
    }
    for (const QUrl &url : data->urls()) {
        const QString path = url.toLocalFile();
        // A single non-local URL, folder or SVG file rejects the whole drag, so the refusal shows
        // before anything is dropped.
        if (path.isEmpty() || QFileInfo(path).isDir() || AttachmentList::isSvg(path)) {
            event->ignore();
            return;
        }
    }
    event->acceptProposedAction();
}

void MessageConsultation::dropEvent(QDropEvent *event)
{
    // The window is raised so the warning or the new attachments appear in front.
    activateWindow();
    QStringList paths;
    for (const QUrl &url : event->mimeData()->urls())
        paths << url.toLocalFile();
    // An empty refusal means every path may be added. Otherwise the whole drop is refused and none
    // of the paths is added.
    const QString refusal = m_attachments->list().refusal(paths);
    if (!refusal.isEmpty()) {
        // Not inside the drop: the dragging program waits for it to return.
        QTimer::singleShot(0, this, [this, refusal] { showWarning(refusal); });
        return;
    }
    event->acceptProposedAction();
    appendEnclosures(paths);
}

void MessageConsultation::offerEnclosures(const QStringList &paths)
{
    const QString refusal = m_attachments->list().refusal(paths);
    if (!refusal.isEmpty()) {
        showWarning(refusal);
        return;
    }
    appendEnclosures(paths);
}

void MessageConsultation::appendEnclosures(const QStringList &paths)
{
    // Any earlier notice is cleared first, so a notice still shown always belongs to this append.
    m_ui->clearNotice();
    const QString notice = m_attachments->append(paths);
    if (!notice.isEmpty())
        m_ui->showNotice(notice);
}

void MessageConsultation::deleteFrame(EnclosureFrame *enclosureFrame, const QString &fileName)
{
    // A notice from an earlier append is cleared before the removal, like in appendEnclosures.
    m_ui->clearNotice();
    m_attachments->remove(enclosureFrame, fileName);
}

// --- the log -------------------------------------------------------------------------

void MessageConsultation::logSwitchBtnResponse(bool flag)
{
    m_log->setWanted(flag);
}

// --- submission ----------------------------------------------------------------------

TicketDraft MessageConsultation::currentDraft() const
{
    // The draft holds the widgets' text as it stands, untrimmed; checking it is left to the
    // submission.
    TicketDraft draft;
    draft.system = m_ui->systemCombo->currentText();
    draft.block = m_ui->blockCombo->currentText();
    draft.item = m_ui->itemCombo->currentText();
    draft.title = m_ui->titleEdit->text();
    draft.content = m_ui->contentEdit->toPlainText();
    draft.email = m_ui->emailEdit->text();
    return draft;
}

QString MessageConsultation::setSystemLanguage(const QString &language, const QString &value)
{
    return TicketDraft::systemLine(language, value);
}

QString MessageConsultation::getSystemInfoText()
{
    // The OS version is read again on each call, and the resulting text is logged at warning
    // level.
    const QString text = TicketDraft::systemInfoText(System::instance()->readOsVersion());
    if (appLog().isWarningEnabled())
        qCWarning(appLog).noquote() << "MessageConsultation system info: " + text;
    return text;
}

void MessageConsultation::commitSuggestBtnResponse()
{
    // A click while locked is ignored. Field marks from the last attempt are cleared before the
    // submission checks the draft again.
    if (m_submission->isLocked())
        return;
    m_ui->clearFieldMarks();
    // The draft, system text, attachment paths and the log option's state and error are all read
    // at the moment of the click.
    m_submission->submit(currentDraft(), getSystemInfoText(), m_attachments->paths(), m_log->logState(),
                         m_log->errorString());
}

void MessageConsultation::onLocked()
{
    setFormEnabled(false);
}

void MessageConsultation::onStageChanged(TicketSubmission::Stage stage)
{
    m_ui->showStage(stage);
}

void MessageConsultation::onUnlocked(const QString &message, TicketSubmission::Field field)
{
    setFormEnabled(true);
    // An empty message means the form only comes back, with nothing to report.
    if (message.isEmpty())
        return;
    // An e-mail error with an address given uses the edit's own alert for kNoticeTimeoutMs. An
    // empty address falls through to the ordinary marking, warning and focus.
    if (field == TicketSubmission::Field::Email && !m_ui->emailEdit->text().trimmed().isEmpty()) {
        // A given address that does not pass: the edit's own alert.
        m_ui->emailEdit->setAlert(true);
        m_ui->emailEdit->showAlertMessage(message, kNoticeTimeoutMs);
        m_ui->emailEdit->setFocus();
        return;
    }
    m_ui->markField(field);
    showWarning(message);
    m_ui->focusField(field);
}

void MessageConsultation::runHealthCheck(quint64 generation)
{
    // The QPointers let the callback find out whether the submission or the notice was destroyed
    // before the asynchronous check answered. The generation goes back unchanged, so the
    // submission can tell which check this answers.
    QPointer<TicketSubmission> submission = m_submission;
    QPointer<ConnectivityNotice> notice = m_ui->connectivity;
    DNetState::instance()->healthCheckAsync(kHealthCheckTimeoutMs, this, [submission, notice, generation](bool ok) {
        if (notice) {
            // Not reached: find out why and say so beside the form.
            if (ok)
                notice->hide();
            else
                notice->checkNow();
        }
        if (submission)
            submission->healthChecked(generation, ok);
    });
}

void MessageConsultation::captureIncident()
{
    // Not the log export's folder: everything there goes into its archive.
    const QString folder =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/incident_capture/");
    QString error;
    // This returns the files to attach, or sets error. An empty list without an error adds
    // nothing.
    const QStringList files = CapturePreviewDialog::run(window(), folder, &error);
    if (!error.isEmpty()) {
        showWarning(error);
        return;
    }
    // Captured files go through the same refusal check as files chosen in the dialog.
    if (!files.isEmpty())
        offerEnclosures(files);
}

void MessageConsultation::onSendTicket(quint64 number, const QByteArray &ticketData, const QByteArray &categoryData,
                                       const QStringList &files)
{
    // The name is normally known since the start; the first answer is
    // awaited otherwise, without blocking the window.
    LocalAccount::instance()->whenKnown(this, [this, number, ticketData, categoryData, files](const QString &name) {
        Q_EMIT signalTicket(name, ticketData, categoryData, files);
        // Cancelled while the name was awaited: the client numbers it all
        // the same, and lets it go at once.
        if (m_submission->uploadingNumber() != number)
            Q_EMIT cancelTicket();
    });
}

void MessageConsultation::updateUploadProgress(qint64 sent, qint64 total)
{
    // Progress is shown only while uploading and only with a positive total, as showUploadProgress
    // requires. Reports arriving after a cancel are dropped.
    if (m_submission->stage() != TicketSubmission::Stage::Uploading || total <= 0)
        return;
    m_ui->showUploadProgress(sent, total);
}

QString MessageConsultation::localUserName()
{
    return LocalAccount::instance()->userName();
}

void MessageConsultation::ticketFinished(quint64 number, qlonglong ticketId, int failure, int httpStatus,
                                         bool bodySent)
{
    if (appLog().isDebugEnabled())
        qCDebug(appLog) << "ticketComplete tikID" << ticketId;
    // Every outcome goes to the submission, together with the ticket's number, so it can match the
    // outcome to the ticket it belongs to.
    m_submission->ticketFinished(number, ticketId, failure, httpStatus, bodySent);
}

void MessageConsultation::ticketComplete(qlonglong tickId)
{
    // The answer to the ticket being uploaded.
    ticketFinished(m_submission->uploadingNumber(), tickId,
                   tickId != 0 ? TicketSubmission::NoFailure : TicketSubmission::Refused, 200, true);
}

void MessageConsultation::onTicketFiled(qlonglong ticketId, const TicketSubmission::SentTicket &ticket, bool current)
{
    // The ticket is recorded whether it is current or late. A failure to record is only logged and
    // does not stop the rest.
    if (!TicketRecord::append(TicketRecord::fromSent(ticketId, ticket)))
        qCWarning(appLog) << "cannot record the submitted ticket";
    // Current: the ticket is the form as it stands, so the form is reset and ticketSubmitted is
    // emitted. Otherwise an earlier ticket arrived late, and the user is told its number.
    if (current) {
        resetForm();
        Q_EMIT ticketSubmitted(ticketId);
        return;
    }
    showWarning(tr("The ticket \"%1\" you sent earlier has reached the server after all. Its number is %2; "
                   "you find it under \"My tickets\".")
                    .arg(ticket.draft.title)
                    .arg(ticketId));
}

void MessageConsultation::onTicketUnconfirmed(const TicketSubmission::SentTicket &ticket)
{
    // It left whole; whether it was filed is not known. The user is told
    // so by the submission's message; the record keeps what was sent.
    if (!TicketRecord::append(TicketRecord::fromSent(0, ticket)))
        qCWarning(appLog) << "cannot record the unconfirmed ticket";
}

void MessageConsultation::postFailed()
{
    // A stalled post is passed to the submission, which decides what follows.
    m_submission->uploadStalled();
}

void MessageConsultation::unlockConsultation()
{
    // Another request of the API client failed. The ticket in flight, if
    // any, has an outcome of its own to wait for.
    m_submission->otherRequestFailed();
    // The form comes back only if the submission no longer holds it locked. A ticket still in
    // flight keeps it disabled.
    if (!m_submission->isLocked())
        setFormEnabled(true);
}

// --- form state --------------------------------------------------------------------------

void MessageConsultation::setFormEnabled(bool enabled)
{
    m_ui->setFieldsEnabled(enabled);
    m_attachments->setFramesEnabled(enabled);
    // Drops follow the enabled state, matching the locked check in dragEnterEvent.
    setAcceptDrops(enabled);
}

void MessageConsultation::resetForm()
{
    // This clears the text fields, the e-mail alert and the notice. It then resets the log choice,
    // refills the categories and removes the attachments, and shows the log option's state again
    // last.
    m_ui->titleEdit->clear();
    m_ui->contentEdit->clear();
    m_ui->emailEdit->clear();
    m_ui->emailEdit->setAlert(false);
    m_ui->clearNotice();
    m_log->reset();
    updateComboBox();
    m_attachments->clear();
    m_log->showState();
}

void MessageConsultation::showWarning(const QString &message)
{
    // Without a presenter set, warnings are dropped silently.
    if (m_presentWarning)
        m_presentWarning(message);
}

void MessageConsultation::setBusyTimeout(int ms)
{
    // The busy timeout is the submission's watchdog interval in milliseconds.
    m_submission->setWatchdogInterval(ms);
}

// --- what leaves the machine ----------------------------------------------------------------

void MessageConsultation::showMyTickets()
{
    // The dialog lists the tickets recorded by onTicketFiled and onTicketUnconfirmed.
    MyTicketsDialog dialog(TicketRecord::entries(), window());
    dialog.exec();
}

void MessageConsultation::showPreview()
{
    SubmissionPreview::Content content;
    content.draft = currentDraft();
    content.systemInfoText = getSystemInfoText();
    content.attachments = m_attachments->paths();
    // The log option adds its own part to the preview, so the preview shows what a submission
    // would send right now.
    m_log->describe(content);
    SubmissionPreview dialog(content, window());
    dialog.exec();
}

QStringList MessageConsultation::filePathLists() const
{
    return m_attachments->paths();
}

QList<EnclosureFrame *> MessageConsultation::enclosureFrames() const
{
    return m_attachments->frames();
}

QPushButton *MessageConsultation::submitButton() const
{
    return m_ui->submitButton;
}

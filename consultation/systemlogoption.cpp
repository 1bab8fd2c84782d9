// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/systemlogoption.h"

#include "consultation/attachmentgrid.h"
#include "consultation/journalexport.h"
#include "htk/label.h"
#include "htk/palette.h"
#include "htk/switchbutton.h"

#include <QSignalBlocker>

SystemLogOption::SystemLogOption(JournalExport *exporter, Htk::SwitchButton *toggle, Htk::Label *hint,
                                 AttachmentGrid *attachments, QObject *parent)
    : QObject(parent)
    , m_export(exporter)
    , m_switch(toggle)
    , m_hint(hint)
    , m_attachments(attachments)
{
    // The archive path is handed to the grid once, here; setWanted and describe later only switch
    // whether that path is listed, so the grid knows it before the switch is first used.
    m_attachments->setArchivePath(m_export->archivePath());
    connect(m_export, &JournalExport::statusChanged, this, &SystemLogOption::showState);
    // The hint is refreshed before finished() is emitted, so it already shows the outcome, for
    // example the error text, when a waiting submission hears of it.
    connect(m_export, &JournalExport::finished, this, [this](bool ok) {
        showState();
        Q_EMIT finished(ok, m_export->errorString());
    });
}

void SystemLogOption::setWanted(bool on)
{
    // Off: the hint is redrawn here directly; with the switch unchecked, showState falls back to
    // the privacy note whatever status the cancelled export reports.
    if (!on) {
        // Stops a running export at once.
        m_export->cancel();
        m_attachments->setLogIncluded(false);
        showState();
        return;
    }
    // The path is listed from here on; a submission waits for the archive
    // and refuses to go without it.
    m_export->start();
    m_attachments->setLogIncluded(true);
}

TicketSubmission::LogState SystemLogOption::logState() const
{
    // Checked in this order: an unlisted log is NotWanted even while an export still runs, and any
    // status other than running or Finished, Idle after a cancel included, counts as Failed.
    if (!m_attachments->list().logIncluded())
        return TicketSubmission::LogState::NotWanted;
    if (m_export->isRunning())
        return TicketSubmission::LogState::Preparing;
    if (m_export->status() == JournalExport::Finished)
        return TicketSubmission::LogState::Ready;
    return TicketSubmission::LogState::Failed;
}

QString SystemLogOption::errorString() const
{
    return m_export->errorString();
}

void SystemLogOption::reset()
{
    if (m_switch->isChecked()) {
        // The blocker keeps the switch's signals from firing while it is unchecked here, and the
        // export is cancelled directly instead.
        const QSignalBlocker blocker(m_switch);
        m_switch->setChecked(false);
    }
    m_export->cancel();
}

void SystemLogOption::describe(SubmissionPreview::Content &content) const
{
    if (!m_attachments->list().logIncluded())
        return;
    // The archive is moved out of the plain attachments into the log fields, so the preview lists
    // it once, with its log details; when the log is not listed, content is left untouched.
    content.attachments.removeOne(m_attachments->list().archivePath());
    content.logIncluded = true;
    content.logStatus = m_export->status();
    content.logError = m_export->errorString();
    content.logFile = m_export->logFilePath();
    content.archiveFile = m_export->archivePath();
}

void SystemLogOption::showState()
{
    const QString hint = tr("(Your personal information will not be collected when uploading logs)");
    QString text = hint;
    const bool on = m_switch->isChecked();
    if (on) {
        switch (m_export->status()) {
        case JournalExport::Exporting:
        case JournalExport::Archiving:
            text = tr("Collecting the system log...");
            break;
        case JournalExport::Failed:
            text = m_export->errorString();
            break;
        default:
            break;
        }
    }
    m_hint->setText(text);
    m_hint->setToolTip(text);
    // Warning colour only for a failed export with the switch on; every other case keeps the tips
    // colour.
    m_hint->setForegroundRole(m_export->status() == JournalExport::Failed && on ? Htk::Palette::TextWarning
                                                                               : Htk::Palette::TextTips);
}

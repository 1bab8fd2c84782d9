// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consultation/submissionpreview.h"
#include "consultation/ticketsubmission.h"

#include <QObject>

class AttachmentGrid;
class JournalExport;

namespace Htk {
class Label;
class SwitchButton;
} // namespace Htk

/*
 * "Upload log" on the Consults page: the switch starts the export of the
 * system log (and stops a running one when turned off), the log archive is
 * listed among the files to upload while the switch is on, and the hint
 * beside the switch says where the export stands (collecting, or why it
 * failed). A submission asks it how the archive stands (logState) and waits
 * for finished().
 */
class SystemLogOption : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SystemLogOption)

public:
    SystemLogOption(JournalExport *exporter, Htk::SwitchButton *toggle, Htk::Label *hint,
                    AttachmentGrid *attachments, QObject *parent = nullptr);

    // The switch was turned on or off by the user.
    void setWanted(bool on);
    // Where the archive stands, for a submission.
    TicketSubmission::LogState logState() const;
    QString errorString() const;
    // Off, without a running export, as on a fresh form.
    void reset();
    // What "What is sent?" shows of the log, taken out of content.attachments.
    void describe(SubmissionPreview::Content &content) const;
    // The hint beside the switch, as the export stands now.
    void showState();

Q_SIGNALS:
    // The export ended (ok: the archive is ready; error: why not).
    void finished(bool ok, const QString &error);

private:
    JournalExport *const m_export;
    Htk::SwitchButton *const m_switch;
    Htk::Label *const m_hint;
    AttachmentGrid *const m_attachments;
};

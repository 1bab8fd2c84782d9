// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consultation/journalexport.h"
#include "consultation/ticketdraft.h"

#include "htk/messagedialog.h"
#include <QStringList>

/*
 * "What is sent?": everything a submission would take off this computer,
 * before it leaves: the ticket's fields with the system-information lines,
 * the category, the attachments with their sizes and, with the log switch
 * on, the archive (its size and the file it holds) and the log text itself.
 */
class SubmissionPreview : public Htk::MessageDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(SubmissionPreview)

public:
    // The log text is shown up to this many bytes (the file may be large).
    static constexpr qint64 kLogPreviewBytes = 1 << 20;

    struct Content
    {
        TicketDraft draft;
        QString systemInfoText;
        QStringList attachments;
        bool logIncluded = false;
        JournalExport::Status logStatus = JournalExport::Idle;
        QString logError;
        QString logFile;
        QString archiveFile;
    };

    explicit SubmissionPreview(const Content &content, QWidget *parent = nullptr);
    ~SubmissionPreview() override;

    // The summary as shown (HTML), without the log text.
    static QString summaryHtml(const Content &content);
    // Why the log tab is empty (shown in place of the log text).
    static QString emptyLogReason(const Content &content);
    // The head of the log text, and whether it was cut.
    static QString logText(const Content &content, bool *cut = nullptr);
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/submissionpreview.h"

#include "consultation/attachmentlist.h"
#include "platform/system.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {

// Only the name is escaped here; the value is inserted as given. Callers must escape plain text
// themselves, or pass HTML on purpose.
QString row(const QString &name, const QString &value)
{
    return QStringLiteral("<tr><td valign=\"top\"><b>%1</b></td><td>%2</td></tr>").arg(name.toHtmlEscaped(), value);
}

// Gives the escaped file name and its size, or "missing" when the path does not exist at the time
// the preview is built.
QString fileLine(const QString &path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1 (%2)").arg(info.fileName().toHtmlEscaped(),
                                         info.exists() ? System::formatSize(qulonglong(info.size()), true)
                                                       : SubmissionPreview::tr("missing"));
}

} // namespace

// The Ticket tab is always added; the System log tab is added only when content.logIncluded is
// set.
SubmissionPreview::SubmissionPreview(const Content &content, QWidget *parent)
    : Htk::MessageDialog(parent)
{
    // A dialog of the toolkit: it follows the desktop's theme.
    setTitle(tr("What is sent with the ticket"));
    setMaximumWidth(640);
    setMinimumWidth(600);
    auto *tabs = new QTabWidget(this);
    auto *summary = new QTextBrowser(tabs);
    // Links in the summary do not navigate the browser away from the summary.
    summary->setOpenLinks(false);
    summary->setHtml(summaryHtml(content));
    tabs->addTab(summary, tr("Ticket"));
    if (content.logIncluded) {
        auto *log = new QPlainTextEdit(tabs);
        log->setReadOnly(true);
        log->setLineWrapMode(QPlainTextEdit::NoWrap);
        bool cut = false;
        // logText reads at most kLogPreviewBytes and sets cut when the file holds more than was
        // read.
        const QString text = logText(content, &cut);
        log->setPlainText(text);
        auto *page = new QWidget(tabs);
        auto *pageLayout = new QVBoxLayout(page);
        pageLayout->addWidget(log);
        // With no text, the editor is hidden and a centred reason takes its place, with stretch 1
        // so it fills the page.
        if (text.isEmpty()) {
            // An empty tab says why it is empty.
            auto *reason = new QLabel(emptyLogReason(content), page);
            reason->setObjectName(QStringLiteral("emptyLogReason"));
            reason->setWordWrap(true);
            reason->setAlignment(Qt::AlignCenter);
            log->hide();
            pageLayout->addWidget(reason, 1);
        }
        // The note names the full log file's path and is selectable, so the path can be copied.
        if (cut) {
            auto *note = new QLabel(tr("Only the beginning is shown. The whole log is in %1.").arg(content.logFile),
                                    page);
            note->setWordWrap(true);
            note->setTextInteractionFlags(Qt::TextSelectableByMouse);
            pageLayout->addWidget(note);
        }
        tabs->addTab(page, tr("System log"));
    }
    tabs->setMinimumSize(560, 400);
    addContent(tabs);
    addButton(tr("Close", "button"), true);
}

SubmissionPreview::~SubmissionPreview() = default;

QString SubmissionPreview::summaryHtml(const Content &content)
{
    const TicketDraft &d = content.draft;
    QString html = QStringLiteral("<table cellspacing=\"6\">");
    // The three parts are joined before escaping. For example, system "A", block "B", item "C"
    // give "A / B / C"; an empty part still leaves its separators.
    html += row(tr("Category"), QStringList{d.system, d.block, d.item}.join(QStringLiteral(" / ")).toHtmlEscaped());
    html += row(tr("Title"), d.title.toHtmlEscaped());
    // Line breaks are replaced after escaping, so the inserted <br/> tags are kept as markup
    // rather than escaped into text.
    html += row(tr("Content"), d.content.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br/>")));
    html += row(tr("E-mail"), d.email.toHtmlEscaped());
    // The block support staff see under the description, as they see it.
    html += row(tr("System information"), content.systemInfoText);
    QStringList files;
    for (const QString &path : content.attachments)
        files << fileLine(path);
    html += row(tr("Attachments"), files.isEmpty() ? tr("none") : files.join(QStringLiteral("<br/>")));
    if (content.logIncluded) {
        QString log;
        // Finished names both the archive and the log file inside it, Exporting and Archiving read
        // as in progress, and every other status shows logError.
        switch (content.logStatus) {
        case JournalExport::Finished:
            log = tr("%1, holding %2").arg(fileLine(content.archiveFile), fileLine(content.logFile));
            break;
        case JournalExport::Exporting:
        case JournalExport::Archiving:
            log = tr("being collected");
            break;
        default:
            log = tr("not available: %1").arg(content.logError.toHtmlEscaped());
            break;
        }
        html += row(tr("System log"), log);
    } else {
        html += row(tr("System log"), tr("not sent"));
    }
    html += QStringLiteral("</table>");
    return html;
}

// Finished with an empty text means the journal gave nothing readable. Failed falls out of the
// switch to logError, with a generic sentence when that is empty.
QString SubmissionPreview::emptyLogReason(const Content &content)
{
    switch (content.logStatus) {
    case JournalExport::Exporting:
    case JournalExport::Archiving:
        return tr("The system log is still being collected. Close this window and open it again in a moment to "
                  "see it.");
    case JournalExport::Finished:
        return tr("The system journal holds no messages that this account may read, so the log sent is empty.");
    case JournalExport::Idle:
    case JournalExport::Cancelled:
        return tr("The system log has not been collected yet.");
    case JournalExport::Failed:
        break;
    }
    return content.logError.isEmpty() ? tr("The system log could not be collected.")
                                      : tr("The system log could not be collected: %1").arg(content.logError);
}

// cut may be null. It is cleared first, so a closed or missing file reports false together with an
// empty string.
QString SubmissionPreview::logText(const Content &content, bool *cut)
{
    QFile file(content.logFile);
    if (cut)
        *cut = false;
    if (!content.logIncluded || !file.open(QIODevice::ReadOnly))
        return QString();
    // Only the head is read. For example, with a 2000-byte file and kLogPreviewBytes of 1000, head
    // holds 1000 bytes and cut becomes true.
    const QByteArray head = file.read(kLogPreviewBytes);
    if (cut)
        *cut = file.size() > head.size();
    return QString::fromUtf8(head);
}

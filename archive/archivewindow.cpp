// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archivewindow.h"

#include "archive/archiveindex.h"
#include "archive/sentfileledger.h"
#include "htk/filedialog.h"
#include "htk/messagedialog.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// The search box restarts the search timer on each change, so a search runs only once typing has
// paused this long.
constexpr int kSearchDelayMs = 150;

// Matches are bold on a marker colour of their own, so that they still show
// on a selected row.
QString markedHtml(const QString &text, const QList<Archive::Range> &ranges, const QPalette &palette,
                   bool oneLine = true)
{
    // The background's lightness picks the marker colours, light on dark or dark on light. Ranges
    // are read as (start, length) and must come in ascending order without overlap, as findMatches
    // gives them merged. Each plain piece and each match is escaped on its own, so a span never
    // cuts an HTML entity in two. For example, "abcdef" with the range (1, 2) becomes "a", then
    // "bc" in a span, then "def".
    const bool dark = palette.color(QPalette::Window).lightness() < 128;
    const QString open = QStringLiteral("<span style=\"background-color:%1;color:%2;font-weight:bold;\">")
                             .arg(dark ? QStringLiteral("#7a5c00") : QStringLiteral("#ffe37a"),
                                  dark ? QStringLiteral("#ffffff") : QStringLiteral("#000000"));
    QString html;
    int at = 0;
    for (const Archive::Range &r : ranges) {
        html += text.mid(at, r.first - at).toHtmlEscaped();
        html += open + text.mid(r.first, r.second).toHtmlEscaped() + QStringLiteral("</span>");
        // `at` moves to the end of this match, so the next gap starts right after it.
        at = r.first + r.second;
    }
    html += text.mid(at).toHtmlEscaped();
    // List rows stay on one line. The transcript passes false and turns line breaks into "<br/>"
    // itself.
    if (oneLine)
        html.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return html;
}

// Compares with the date at the time of the call, so "Today" and "Yesterday" move only when the
// list is filled again.
QString dayHeading(const QDate &day)
{
    const QDate today = QDate::currentDate();
    if (day == today)
        return ArchiveWindow::tr("Today");
    if (day == today.addDays(-1))
        return ArchiveWindow::tr("Yesterday");
    return QLocale().toString(day, QLocale::LongFormat);
}

QString shortTime(const QTime &time)
{
    return time.toString(QStringLiteral("hh:mm"));
}

} // namespace

ArchiveWindow::ArchiveWindow(ArchiveIndex *index, QWidget *parent)
    : QDialog(parent)
    , m_index(index)
{
    setWindowTitle(tr("History"));
    setObjectName(QStringLiteral("ArchiveWindow"));
    resize(900, 620);

    auto *searchLabel = new QLabel(tr("&Search:"), this);
    m_search = new QLineEdit(this);
    m_search->setClearButtonEnabled(true);
    m_search->setPlaceholderText(tr("Messages, file names and tickets"));
    m_search->setAccessibleName(tr("Search the history"));
    searchLabel->setBuddy(m_search);

    m_notes = new QLabel(this);
    m_notes->setWordWrap(true);
    m_notes->setVisible(false);

    m_model = new QStandardItemModel(this);
    m_list = new QTreeView(this);
    m_list->setModel(m_model);
    m_list->setHeaderHidden(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Hit rows are HTML drawn by the delegate and may wrap, so each row takes its own height from
    // ArchiveHitDelegate::sizeHint.
    m_list->setUniformRowHeights(false);
    m_list->setItemDelegate(new ArchiveHitDelegate(m_list));
    m_list->setAccessibleName(tr("Conversations and tickets"));
    m_list->setMinimumWidth(360);

    m_transcript = new QTextBrowser(this);
    // The transcript's links are only the "m<id>" anchors used for scrolling, so clicking must not
    // replace the shown document.
    m_transcript->setOpenLinks(false);
    m_transcript->setAccessibleName(tr("Transcript"));
    m_transcript->setPlaceholderText(tr("Choose a conversation or a ticket."));

    auto *splitter = new QSplitter(this);
    splitter->addWidget(m_list);
    splitter->addWidget(m_transcript);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({400, 500});

    m_export = new QPushButton(tr("&Export"), this);
    // updateActions reaches these menu actions by their position, so the order of the actions
    // added here must not change.
    auto *exportMenu = new QMenu(m_export);
    exportMenu->addAction(tr("As text…"), this, [this] { askExport(ArchiveExport::Format::Text); });
    exportMenu->addAction(tr("As HTML with pictures…"), this, [this] { askExport(ArchiveExport::Format::Html); });
    exportMenu->addAction(tr("As PDF…"), this, [this] { askExport(ArchiveExport::Format::Pdf); });
    exportMenu->addSeparator();
    // The separator is a menu action too, so this entry is the fifth in the menu. updateActions
    // enables only the first three, the exports of what is shown.
    exportMenu->addAction(tr("Days from… to…"), this, &ArchiveWindow::askExportDays);
    m_export->setMenu(exportMenu);

    m_check = new QPushButton(tr("&Check a file…"), this);
    m_check->setToolTip(tr("Compare a file on this computer with what was sent"));
    connect(m_check, &QPushButton::clicked, this, &ArchiveWindow::checkFile);

    // In this menu, entry 0 (this conversation) and entry 1 (this day) are enabled by
    // updateActions by their position.
    m_forget = new QPushButton(tr("&Forget"), this);
    auto *forgetMenu = new QMenu(m_forget);
    forgetMenu->addAction(tr("This conversation…"), this, &ArchiveWindow::forgetShown);
    forgetMenu->addAction(tr("This day…"), this, &ArchiveWindow::forgetDay);
    forgetMenu->addSeparator();
    forgetMenu->addAction(tr("Everything…"), this, &ArchiveWindow::forgetEverything);
    m_forget->setMenu(forgetMenu);

    auto *close = new QPushButton(tr("Close", "button"), this);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    // Enter belongs to the search box (it goes to the first hit), never to
    // a button of the window.
    for (QPushButton *button : {m_export, m_check, m_forget, close})
        button->setAutoDefault(false);

    auto *top = new QHBoxLayout;
    top->addWidget(searchLabel);
    top->addWidget(m_search, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_export);
    buttons->addWidget(m_check);
    buttons->addWidget(m_forget);
    buttons->addStretch(1);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_notes);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);

    // A single-shot timer started again on every textChanged, so quick typing leads to one search
    // after the last key.
    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    m_searchTimer->setInterval(kSearchDelayMs);
    connect(m_searchTimer, &QTimer::timeout, this, &ArchiveWindow::runSearch);
    // qOverload<> picks the start() that takes no argument, so the interval set above applies.
    connect(m_search, &QLineEdit::textChanged, m_searchTimer, qOverload<>(&QTimer::start));
    // Enter in the search box goes to the first hit.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // Runs at once instead of waiting for the timer, and stops the timer so the search does
        // not run a second time.
        runSearch();
        // Walks the top-level rows (day headings) and selects the first child it finds. The "No
        // match" and "Nothing yet" rows have no children, so then nothing is selected.
        for (int row = 0; row < m_model->rowCount(); ++row) {
            const QModelIndex first = m_model->index(0, 0, m_model->index(row, 0));
            if (first.isValid()) {
                m_list->setCurrentIndex(first);
                m_list->setFocus();
                return;
            }
        }
    });
    // Activation, a click and any move of the current row (keyboard too) all go to activate, so
    // the transcript follows the selection.
    connect(m_list, &QTreeView::activated, this, &ArchiveWindow::activate);
    connect(m_list, &QTreeView::clicked, this, &ArchiveWindow::activate);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { activate(current); });
    connect(m_index, &ArchiveIndex::changed, this, &ArchiveWindow::refresh);

    refresh();
    updateActions();
}

void ArchiveWindow::refresh()
{
    // Notes from the last update (damaged files, a rebuilt index) show only when there are any.
    const QStringList notes = m_index->notes();
    m_notes->setText(notes.join(QLatin1Char('\n')));
    m_notes->setVisible(!notes.isEmpty());
    // The list keeps its mode: full archive for an empty box, the results of the query otherwise.
    if (m_search->text().trimmed().isEmpty())
        fillArchive();
    else
        runSearch();
    // conversation() gives id 0 for a conversation that is gone, so its transcript is cleared.
    // Otherwise the transcript is drawn again with the same marked message, so new colours and the
    // current query marks show.
    if (m_conversation && m_index->conversation(m_conversation).id == 0)
        m_conversation = 0, m_transcript->clear();
    else if (m_conversation)
        showConversation(m_conversation, m_marked);
    updateActions();
}

void ArchiveWindow::changeEvent(QEvent *event)
{
    // The HTML of hit rows and of the transcript holds palette colours fixed when it was built, so
    // a palette change (light/dark) must rebuild both.
    QDialog::changeEvent(event);
    // The marks and the transcript take their colours from the palette.
    if (event->type() == QEvent::PaletteChange && m_model)
        refresh();
}

void ArchiveWindow::fillArchive()
{
    // Rebuilds the tree from nothing: day headings with conversations and tickets as their
    // children.
    m_model->clear();
    // Conversations and tickets of a day together, days newest first.
    QMap<QDate, QList<QStandardItem *>> days;
    QMap<QDate, QList<QTime>> times;
    // `times` runs parallel to `days` and keeps each day's times in descending order. An item goes
    // before the first entry that is earlier than it. For example, with [14:00, 09:30], adding
    // 11:00 skips 14:00, stops at 09:30, and gives [14:00, 11:00, 09:30]. Equal times go after the
    // ones already there, so at the same minute a conversation stays before a ticket.
    auto add = [&](const QDate &day, const QTime &time, QStandardItem *item) {
        QList<QTime> &t = times[day];
        QList<QStandardItem *> &items = days[day];
        int at = 0;
        while (at < t.size() && t.at(at) >= time)
            ++at;
        t.insert(at, time);
        items.insert(at, item);
    };
    for (const Archive::Conversation &c : m_index->conversations()) {
        // A conversation without named participants is shown as "Online Support".
        const QString who = c.participants.isEmpty() ? tr("Online Support") : c.participants.join(QStringLiteral(", "));
        // The string overload of arg fills %1 to %3 in one pass. The int count then takes %4, the
        // lowest placeholder left.
        const QString text = tr("%1–%2 · %3 · messages: %4")
                                 .arg(shortTime(c.first.time()), shortTime(c.last.time()), who)
                                 .arg(c.messageCount);
        auto *item = new QStandardItem(text);
        item->setData(ConversationItem, KindRole);
        item->setData(c.id, IdRole);
        item->setToolTip(text);
        // A conversation is filed under its day and placed by the time of its first message.
        add(c.day, c.first.time(), item);
    }
    for (const Archive::Ticket &t : m_index->tickets()) {
        QString text = tr("Ticket %1 · %2").arg(ArchiveExport::ticketNumber(t.ticketId), t.title);
        if (!t.category.isEmpty())
            text += QStringLiteral(" · ") + t.category;
        if (!t.files.isEmpty())
            text += QStringLiteral(" · ") + tr("files: %1").arg(t.files.size());
        auto *item = new QStandardItem(QIcon::fromTheme(QStringLiteral("tss_message")), text);
        item->setData(TicketItem, KindRole);
        item->setData(t.id, IdRole);
        item->setToolTip(text);
        // A ticket is filed by its local send time, so it lands among that day's conversations.
        add(t.time.date(), t.time.time(), item);
    }
    // QMap iterates dates in ascending order. Walking back from end() puts the newest day at the
    // top.
    for (auto it = days.end(); it != days.begin();) {
        --it;
        auto *heading = new QStandardItem(dayHeading(it.key()));
        heading->setData(DayItem, KindRole);
        heading->setData(it.key(), DayRole);
        // Headings can be selected so that shownDay can read their date for "Forget this day" and
        // for the day export.
        heading->setSelectable(true);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        for (QStandardItem *item : it.value())
            heading->appendRow(item);
        m_model->appendRow(heading);
    }
    m_list->expandAll();
    // A disabled placeholder row carries no kind, so activate does nothing with it.
    if (m_model->rowCount() == 0) {
        auto *empty = new QStandardItem(tr("Nothing yet: conversations and tickets appear here."));
        empty->setEnabled(false);
        m_model->appendRow(empty);
    }
}

void ArchiveWindow::runSearch()
{
    // Stopping the timer keeps a delayed run, left from typing, from repeating a search just made
    // by Enter or by refresh.
    m_searchTimer->stop();
    const QString query = m_search->text().trimmed();
    if (query.isEmpty()) {
        fillArchive();
        return;
    }
    // Uses search's default limit, so at most 200 hits are listed.
    fillResults(m_index->search(query));
}

void ArchiveWindow::fillResults(const QList<Archive::Hit> &hits)
{
    // Hits come newest first, so a new day heading is needed only where the day differs from the
    // hit before. `!heading` also starts the first group, whatever its day.
    m_model->clear();
    QStandardItem *heading = nullptr;
    QDate day;
    for (const Archive::Hit &hit : hits) {
        if (!heading || hit.day != day) {
            day = hit.day;
            heading = new QStandardItem(dayHeading(day));
            heading->setData(DayItem, KindRole);
            heading->setData(day, DayRole);
            QFont bold = heading->font();
            bold.setBold(true);
            heading->setFont(bold);
            m_model->appendRow(heading);
        }
        const bool ticket = hit.kind == Archive::Hit::Kind::Ticket;
        // For ticket hits the ticket's number arrives as text in `sender`, and is turned back into
        // a number for formatting.
        const QString who = ticket ? tr("Ticket %1").arg(ArchiveExport::ticketNumber(hit.sender.toLongLong()))
                                   : hit.sender;
        const QString lead = shortTime(hit.time) + QStringLiteral("  ") + who + QStringLiteral(": ");
        auto *item = new QStandardItem(lead + hit.snippet);
        // The plain text stays as the item's display text and tooltip. The delegate draws the HTML
        // form. The lead is escaped apart and prepended, so the ranges, which count within the
        // snippet, need no shift.
        const QString html = lead.toHtmlEscaped() + markedHtml(hit.snippet, hit.ranges, palette());
        item->setData(html, HtmlRole);
        item->setData(ticket ? TicketHitItem : MessageHitItem, KindRole);
        item->setData(hit.id, IdRole);
        // Message hits keep their conversation, so activating one opens that conversation scrolled
        // to the message. For ticket hits this is 0.
        item->setData(hit.conversation, ConversationRole);
        item->setToolTip(hit.snippet);
        heading->appendRow(item);
    }
    m_list->expandAll();
    if (hits.isEmpty()) {
        auto *none = new QStandardItem(tr("No match in the history."));
        none->setEnabled(false);
        m_model->appendRow(none);
    }
}

void ArchiveWindow::activate(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Day headings and placeholder rows fall to default and leave the transcript as it is.
    // updateActions still runs, so a selected heading enables "Forget this day".
    switch (index.data(KindRole).toInt()) {
    case ConversationItem:
        showConversation(index.data(IdRole).toLongLong());
        break;
    case MessageHitItem:
        showConversation(index.data(ConversationRole).toLongLong(), index.data(IdRole).toLongLong());
        break;
    case TicketItem:
    case TicketHitItem:
        showTicket(index.data(IdRole).toLongLong());
        break;
    default:
        break;
    }
    updateActions();
}

QString ArchiveWindow::transcriptHtml(const QList<Archive::Message> &messages, qint64 marked) const
{
    // Colours are read once per render. `muted` greys the time stamps and the details of sent
    // files.
    const QPalette p = palette();
    const QString muted = p.color(QPalette::PlaceholderText).name();
    QString html;
    for (const Archive::Message &m : messages) {
        // An empty sender falls back to the user's label for sent messages and to "Support" for
        // received ones.
        const QString from = m.sender.isEmpty() ? (m.isFromUser() ? ArchiveExport::userLabel() : tr("Support"))
                                                : m.sender;
        QString body;
        if (m.isAttachment()) {
            // Without a stored file name, the last part of the local path kept in content is
            // shown.
            const QString name = m.filename.isEmpty() ? QFileInfo(m.content).fileName() : m.filename;
            body = (m.type == QLatin1String("Image") ? tr("Picture: %1") : tr("File: %1")).arg(name).toHtmlEscaped();
            const SentFileLedger::Entry sent = m_index->sentFile(m.messageId);
            // The ledger's details (name, size, destination, SHA-256) are shown only for files the
            // user sent that the ledger knows. An empty checksum is shown as unknown.
            if (m.isFromUser() && !sent.messageId.isEmpty()) {
                body += QStringLiteral("<br/><span style=\"color:%1;font-size:small;\">").arg(muted);
                body += tr("Sent: %1, %2").arg(sent.name, ArchiveExport::sizeText(sent.size)).toHtmlEscaped();
                if (!sent.destination.isEmpty())
                    body += QStringLiteral("<br/>") + tr("To: %1").arg(sent.destination).toHtmlEscaped();
                body += QStringLiteral("<br/>SHA-256 ")
                        + (sent.sha256.isEmpty() ? tr("not known (the file had changed or was gone)")
                                                 : sent.sha256)
                              .toHtmlEscaped();
                body += QStringLiteral("</span>");
            }
        } else {
            // The words searched for are marked here too.
            const QString plain = ArchiveIndex::plainText(m.content);
            const QString query = m_search->text().trimmed();
            body = query.isEmpty() ? plain.toHtmlEscaped()
                                   : markedHtml(plain, ArchiveIndex::findMatches(plain, query), p, false);
            body.replace(QLatin1Char('\n'), QStringLiteral("<br/>"));
        }
        // The marked message is drawn in the highlight colours. Its time takes no muted colour, so
        // it stays readable on the highlight.
        const bool isMarked = m.id == marked;
        const QString background = isMarked ? QStringLiteral(" bgcolor=\"%1\"").arg(p.color(QPalette::Highlight).name())
                                            : QString();
        const QString color = isMarked ? QStringLiteral("color:%1;").arg(p.color(QPalette::HighlightedText).name())
                                       : QString();
        // The anchor "m<id>" is what showConversation scrolls to. %1 is filled first. The rest are
        // filled in one multi-argument pass, so a "%" inside a message body is never taken for a
        // placeholder.
        html += QStringLiteral("<a name=\"m%1\"></a><table width=\"100%\" cellpadding=\"4\"%2><tr><td style=\"%3\">"
                               "<b>%4</b> <span style=\"color:%5;\">%6</span><br/>%7</td></tr></table>")
                    .arg(m.id)
                    .arg(background, color, from.toHtmlEscaped(), isMarked ? QString() : muted,
                         m.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), body);
    }
    return html;
}

void ArchiveWindow::showConversation(qint64 conversation, qint64 message)
{
    const QList<Archive::Message> messages = m_index->messages(conversation);
    // A conversation with no messages left counts as nothing shown. The ticket is cleared, so
    // Check, Export and Forget follow the conversation.
    m_conversation = messages.isEmpty() ? 0 : conversation;
    m_ticket = 0;
    m_marked = message;
    m_transcript->setHtml(transcriptHtml(messages, message));
    // 0 means no marked message: the transcript opens at its top.
    if (message)
        m_transcript->scrollToAnchor(QStringLiteral("m%1").arg(message));
    updateActions();
}

void ArchiveWindow::showTicket(qint64 ticket)
{
    const Archive::Ticket t = m_index->ticket(ticket);
    // The id comes from what ticket() returned, not from the argument.
    m_ticket = t.id;
    m_conversation = 0;
    m_marked = 0;
    QString html = ArchiveExport::ticketHtml(t, QString());
    m_transcript->setHtml(html);
    updateActions();
}

QDate ArchiveWindow::shownDay() const
{
    // A selected day heading wins. Otherwise the day of the shown conversation is used. An invalid
    // date, as with a ticket or nothing shown, disables "Forget this day" and makes the day export
    // start from the last seven days.
    const QModelIndex current = m_list->currentIndex();
    if (current.data(KindRole).toInt() == DayItem)
        return current.data(DayRole).toDate();
    if (m_conversation)
        return m_index->conversation(m_conversation).day;
    return QDate();
}

void ArchiveWindow::updateActions()
{
    // Export stays enabled while anything is archived, since the day export needs nothing shown.
    // The three single-item formats need a conversation or a ticket.
    m_export->setEnabled(m_index->messageCount() > 0 || !m_index->tickets().isEmpty());
    m_check->setEnabled(m_ticket != 0 || m_conversation != 0);
    const QList<QAction *> forget = m_forget->menu()->actions();
    // Positions 0 and 1 are "This conversation…" and "This day…" as added in the constructor.
    forget.at(0)->setEnabled(m_conversation != 0);
    forget.at(1)->setEnabled(shownDay().isValid());
    const QList<QAction *> exports = m_export->menu()->actions();
    for (int i = 0; i < 3; ++i)
        exports.at(i)->setEnabled(m_conversation != 0 || m_ticket != 0);
}

// --- export -------------------------------------------------------------------------

bool ArchiveWindow::exportShown(ArchiveExport::Format format, const QString &path)
{
    QString text;
    QString html;
    // A shown ticket takes precedence. Both the text and the HTML are built, whatever the format,
    // and PDF is printed from the HTML.
    if (m_ticket) {
        const Archive::Ticket t = m_index->ticket(m_ticket);
        text = ArchiveExport::ticketText(t, QString());
        html = ArchiveExport::ticketHtml(t, QString());
    } else if (m_conversation) {
        const Archive::Conversation c = m_index->conversation(m_conversation);
        const QList<Archive::Message> messages = m_index->messages(m_conversation);
        const QString title = tr("Conversation of %1, %2").arg(QLocale().toString(c.day, QLocale::LongFormat),
                                                              shortTime(c.first.time()));
        text = ArchiveExport::messagesText(messages, title);
        html = ArchiveExport::messagesHtml(messages, title);
    } else {
        // Nothing is shown, so there is nothing to export.
        return false;
    }
    switch (format) {
    case ArchiveExport::Format::Text:
        return ArchiveExport::writeFile(path, text.toUtf8());
    case ArchiveExport::Format::Html:
        return ArchiveExport::writeFile(path, html.toUtf8());
    case ArchiveExport::Format::Pdf:
        return ArchiveExport::writePdf(html, path);
    }
    // Reached only by a value outside the enum's three formats.
    return false;
}

bool ArchiveWindow::exportDays(const QDate &from, const QDate &to, ArchiveExport::Format format, const QString &path)
{
    // The day export holds conversation messages only. Tickets are not part of it.
    const QList<Archive::Message> messages = m_index->messagesBetween(from, to);
    const QString title = tr("Support history, %1 to %2")
                              .arg(QLocale().toString(from, QLocale::ShortFormat),
                                   QLocale().toString(to, QLocale::ShortFormat));
    switch (format) {
    case ArchiveExport::Format::Text:
        return ArchiveExport::writeFile(path, ArchiveExport::messagesText(messages, title).toUtf8());
    case ArchiveExport::Format::Html:
        return ArchiveExport::writeFile(path, ArchiveExport::messagesHtml(messages, title).toUtf8());
    case ArchiveExport::Format::Pdf:
        return ArchiveExport::writePdf(ArchiveExport::messagesHtml(messages, title), path);
    }
    return false;
}

namespace {
QString askPath(QWidget *parent, ArchiveExport::Format format, const QString &name)
{
    QString filter;
    QString suffix;
    switch (format) {
    case ArchiveExport::Format::Text:
        filter = ArchiveWindow::tr("Text (*.txt)");
        suffix = QStringLiteral("txt");
        break;
    case ArchiveExport::Format::Html:
        filter = ArchiveWindow::tr("Web page (*.html)");
        suffix = QStringLiteral("html");
        break;
    case ArchiveExport::Format::Pdf:
        filter = ArchiveWindow::tr("PDF (*.pdf)");
        suffix = QStringLiteral("pdf");
        break;
    }
    // The default suffix is added when the user types a name without one. An empty return means
    // the dialog was cancelled, and callers then do nothing.
    Htk::FileDialog dialog(parent, ArchiveWindow::tr("Export"), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(suffix);
    dialog.selectFile(name + QLatin1Char('.') + suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}
} // namespace

void ArchiveWindow::askExport(ArchiveExport::Format format)
{
    QString name;
    if (m_ticket) {
        // One without a number is named by when it was sent.
        const Archive::Ticket t = m_index->ticket(m_ticket);
        // A ticket that never got a server number (ticketId 0) is named by its send time, for
        // example "ticket-2024-03-05-1412".
        name = tr("ticket-%1").arg(t.ticketId != 0 ? QString::number(t.ticketId)
                                                   : t.time.toString(QStringLiteral("yyyy-MM-dd-hhmm")));
    } else {
        name = tr("conversation-%1").arg(m_index->conversation(m_conversation).first.toString(
            QStringLiteral("yyyy-MM-dd-hhmm")));
    }
    const QString path = askPath(this, format, name);
    // A cancelled dialog gives an empty path and no message. Only a failed write is reported.
    if (!path.isEmpty() && !exportShown(format, path))
        tell(tr("The export could not be written to %1.").arg(path));
}

void ArchiveWindow::askExportDays()
{
    QDialog dialog(this);
    dialog.setWindowTitle(tr("Export days"));
    // Both dates open at the shown day when there is one. Otherwise the range is the last seven
    // days up to today.
    auto *from = new QDateEdit(shownDay().isValid() ? shownDay() : QDate::currentDate().addDays(-7), &dialog);
    auto *to = new QDateEdit(shownDay().isValid() ? shownDay() : QDate::currentDate(), &dialog);
    from->setCalendarPopup(true);
    to->setCalendarPopup(true);
    auto *format = new QComboBox(&dialog);
    format->addItems({tr("Text"), tr("HTML with pictures"), tr("PDF")});
    auto *form = new QFormLayout(&dialog);
    form->addRow(tr("&From:"), from);
    form->addRow(tr("&To:"), to);
    form->addRow(tr("F&ormat:"), format);
    auto *box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    form->addRow(box);
    connect(box, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Reversed dates are swapped: from the 10th to the 3rd exports the 3rd to the 10th.
    const QDate first = qMin(from->date(), to->date());
    const QDate last = qMax(from->date(), to->date());
    // The combo's index is cast straight to ArchiveExport::Format, so its three items must stay in
    // the order of that enum's values.
    const auto chosen = ArchiveExport::Format(format->currentIndex());
    const QString path = askPath(this, chosen,
                                 tr("support-history-%1-%2")
                                     .arg(first.toString(Qt::ISODate), last.toString(Qt::ISODate)));
    if (!path.isEmpty() && !exportDays(first, last, chosen, path))
        tell(tr("The export could not be written to %1.").arg(path));
}

// --- the check of a file ------------------------------------------------------------------

void ArchiveWindow::checkFile()
{
    Htk::FileDialog dialog(this, tr("Choose the file to check"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().first();
    // A shown ticket is checked against its files. Otherwise the file is checked against the files
    // the user sent in the shown conversation.
    const Archive::FileCheck check = m_ticket ? m_index->checkTicketFile(m_ticket, path)
                                              : m_index->checkConversationFile(m_conversation, path);
    // Only one of the two ids is passed, so the list of names matches what was checked.
    const QStringList sent = m_index->sentNames(m_ticket, m_ticket ? 0 : m_conversation);
    // Outcomes in order: unreadable, then an exact match by size and SHA-256, then nothing sent
    // there to compare, then no match with the sent names and the file's checksum.
    if (!check.readable)
        tell(tr("%1 could not be read.").arg(path));
    else if (!check.matchedName.isEmpty())
        tell(tr("%1 is exactly the file sent as %2 (SHA-256 %3).")
                 .arg(QFileInfo(path).fileName(), check.matchedName, check.sha256));
    else if (sent.isEmpty())
        tell(tr("No file was sent here."));
    else
        tell(tr("%1 is none of the files sent here (%2). Its SHA-256 is %3.")
                 .arg(QFileInfo(path).fileName(), sent.join(QStringLiteral(", ")), check.sha256));
}

// --- forgetting -----------------------------------------------------------------------------

bool ArchiveWindow::confirm(const QString &message, const QString &action)
{
    Htk::MessageDialog dialog(this);
    dialog.setIcon(QIcon::fromTheme(QStringLiteral("tss_warning")));
    dialog.setTitle(tr("Forget"));
    dialog.setMessage(message);
    dialog.setWordWrapMessage(true);
    // Cancel is added first. confirm is true only when exec() returns 1.
    dialog.addButton(tr("Cancel", "button"), true);
    dialog.addButton(action, false, Htk::MessageDialog::ButtonWarning);
    return dialog.exec() == 1;
}

void ArchiveWindow::tell(const QString &message)
{
    Htk::MessageDialog dialog(this);
    dialog.setMessage(message);
    dialog.setWordWrapMessage(true);
    dialog.addButton(tr("OK", "button"), true);
    dialog.exec();
}

void ArchiveWindow::forgetShown()
{
    if (!m_conversation)
        return;
    const Archive::Conversation c = m_index->conversation(m_conversation);
    if (!confirm(tr("Forget the conversation of %1 at %2? Its messages (%3) are deleted from this computer and "
                    "cannot be brought back.")
                     .arg(QLocale().toString(c.day, QLocale::LongFormat), shortTime(c.first.time()))
                     .arg(c.messageCount),
                 tr("Forget conversation", "button")))
        return;
    // The shown conversation is dropped and the list refreshed even after a failure, so the window
    // shows whatever remains.
    if (!m_index->forgetConversation(m_conversation))
        tell(tr("The conversation could not be deleted."));
    m_conversation = 0;
    m_transcript->clear();
    refresh();
}

void ArchiveWindow::forgetDay()
{
    const QDate day = shownDay();
    if (!day.isValid())
        return;
    if (!confirm(tr("Forget every conversation of %1? They are deleted from this computer and cannot be brought "
                    "back.")
                     .arg(QLocale().toString(day, QLocale::LongFormat)),
                 tr("Forget day", "button")))
        return;
    // The day is the one shownDay gives: the selected heading, or the shown conversation's day.
    if (!m_index->forgetDay(day))
        tell(tr("The day could not be deleted."));
    m_conversation = 0;
    m_transcript->clear();
    refresh();
}

void ArchiveWindow::forgetEverything()
{
    if (!confirm(tr("Forget everything? Every conversation, the record of the tickets sent and the checksums of "
                    "the files sent are deleted from this computer and cannot be brought back. The tickets "
                    "themselves stay with the support team."),
                 tr("Forget everything", "button")))
        return;
    if (!m_index->forgetEverything())
        tell(tr("Not everything could be deleted."));
    m_conversation = 0;
    // Everything is gone, so the shown ticket is cleared as well as the conversation.
    m_ticket = 0;
    m_transcript->clear();
    refresh();
}

// --- the delegate -----------------------------------------------------------------------------

void ArchiveHitDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString html = index.data(ArchiveWindow::HtmlRole).toString();
    // Rows without HTML (headings, archive rows, placeholders) are drawn as usual. Only search
    // hits take the path below.
    if (html.isEmpty()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws the row's background and selection with the text cleared. The document then
    // paints the text on top.
    opt.text.clear();
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    QTextDocument doc;
    doc.setDefaultFont(opt.font);
    doc.setHtml(html);
    doc.setTextWidth(opt.rect.width());
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = opt.palette;
    // Unmarked text follows the selection's text colour. The marks carry their own colours, so
    // they show either way.
    context.palette.setColor(QPalette::Text, opt.palette.color(opt.state & QStyle::State_Selected
                                                                   ? QPalette::HighlightedText
                                                                   : QPalette::Text));
    painter->save();
    painter->translate(opt.rect.topLeft());
    // The painter is moved to the row's corner, so the clip is set in those coordinates. It keeps
    // wrapped text from spilling into the next row.
    painter->setClipRect(opt.rect.translated(-opt.rect.topLeft()));
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize ArchiveHitDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QString html = index.data(ArchiveWindow::HtmlRole).toString();
    if (html.isEmpty())
        return QStyledItemDelegate::sizeHint(option, index);
    QTextDocument doc;
    doc.setDefaultFont(option.font);
    doc.setHtml(html);
    // Before layout the option's width can be 0. 320 pixels then stands in, so the height comes
    // from a sensible wrap.
    doc.setTextWidth(option.rect.width() > 0 ? option.rect.width() : 320);
    return QSize(int(doc.idealWidth()), int(doc.size().height()));
}

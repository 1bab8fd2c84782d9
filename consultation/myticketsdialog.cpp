// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/myticketsdialog.h"

#include "platform/system.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Column indices in header order; the file lines and notes under a ticket sit in NumberColumn and
// span the whole row.
enum Column { NumberColumn, DateColumn, TitleColumn, CategoryColumn };
// On a ticket's row: whether it has a number to copy.
constexpr int kHasNumberRole = Qt::UserRole + 1;

// Climbs to the ticket's top-level row, so a selected file line or note resolves to its ticket. A
// null item gives null.
QTreeWidgetItem *topLevelOf(QTreeWidgetItem *item)
{
    while (item && item->parent())
        item = item->parent();
    return item;
}
} // namespace

// The entries are walked from the back, so the last entry becomes top-level item 0. That item is
// the "newest" expanded below.
MyTicketsDialog::MyTicketsDialog(const QList<TicketRecord::Entry> &entries, QWidget *parent)
    : Htk::MessageDialog(parent)
{
    setTitle(tr("My tickets"));
    setMessage(tr("The tickets sent from this computer, with what was sent of each. This list stays on this "
                  "computer."));
    setMaximumWidth(780);
    setMinimumWidth(740);

    m_tree = new QTreeWidget(this);
    m_tree->setColumnCount(4);
    m_tree->setHeaderLabels({tr("Number"), tr("Sent"), tr("Title"), tr("Category")});
    m_tree->setAlternatingRowColors(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setAccessibleName(tr("My tickets"));
    m_tree->header()->setStretchLastSection(true);
    const QLocale locale;
    QList<QTreeWidgetItem *> unconfirmedItems;
    // Newest first.
    for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
        const TicketRecord::Entry &entry = *it;
        auto *item = new QTreeWidgetItem(m_tree);
        // The copy button checks this role, not the column's text, because an unconfirmed ticket's
        // number column holds the words "Not received" rather than an id.
        item->setData(NumberColumn, kHasNumberRole, !entry.isUnconfirmed());
        if (entry.isUnconfirmed()) {
            // It left whole, but no number came back: said where the
            // number would be, and in full on the first line under it.
            const QString why = unconfirmedLine();
            item->setText(NumberColumn, tr("Not received", "ticket number"));
            item->setToolTip(NumberColumn, why);
            QFont font = item->font(NumberColumn);
            font.setItalic(true);
            item->setFont(NumberColumn, font);
            // A child line carries the full explanation across all columns. The tooltip shows it
            // too when the line is cut short.
            auto *line = new QTreeWidgetItem(item);
            line->setText(NumberColumn, why);
            line->setToolTip(NumberColumn, why);
            line->setFirstColumnSpanned(true);
            // Open, so that the line is read without a click.
            unconfirmedItems << item;
        } else {
            item->setText(NumberColumn, QString::number(entry.ticketId));
        }
        // The recorded time is shown converted to local time, in the locale's short date-and-time
        // format.
        item->setText(DateColumn, locale.toString(entry.time.toLocalTime(), QLocale::ShortFormat));
        item->setText(TitleColumn, entry.title);
        item->setToolTip(TitleColumn, entry.title);
        const QString category = entry.categoryText();
        // An empty category shows a placeholder, while its tooltip stays empty.
        item->setText(CategoryColumn, category.isEmpty() ? tr("not recorded") : category);
        item->setToolTip(CategoryColumn, category);
        // A ticket without files still gets one child line, so expanding it never shows an empty
        // branch.
        if (entry.files.isEmpty()) {
            auto *none = new QTreeWidgetItem(item);
            none->setText(NumberColumn, tr("No files were sent."));
            none->setFirstColumnSpanned(true);
        }
        for (const TicketRecord::File &file : entry.files) {
            auto *child = new QTreeWidgetItem(item);
            child->setText(NumberColumn, fileLine(file));
            child->setToolTip(NumberColumn, fileLine(file));
            child->setFirstColumnSpanned(true);
        }
    }
    // The number and date columns fit their contents. The title gets a fixed 240 pixels so a long
    // title cannot push the category out, and the category, as the last section, stretches.
    m_tree->resizeColumnToContents(NumberColumn);
    m_tree->resizeColumnToContents(DateColumn);
    m_tree->setColumnWidth(TitleColumn, 240);

    m_empty = new QLabel(tr("No ticket has been sent from this computer yet."), this);
    m_empty->setAlignment(Qt::AlignCenter);
    // Exactly one of the placeholder label and the tree is visible, chosen by whether any entry
    // exists.
    m_empty->setVisible(entries.isEmpty());
    m_tree->setVisible(!entries.isEmpty());

    // Inside the content: a button of the dialog's own row would close it.
    auto *copy = new QPushButton(tr("Copy number", "button"), this);
    copy->setObjectName(QStringLiteral("copyNumber"));
    copy->setEnabled(false);
    // The current item can become null; topLevelOf then gives null and the button is disabled.
    // Selecting a file line enables it when its ticket has a number.
    connect(m_tree, &QTreeWidget::currentItemChanged, copy, [copy](QTreeWidgetItem *current) {
        // An unconfirmed ticket has no number to copy.
        const QTreeWidgetItem *ticket = topLevelOf(current);
        copy->setEnabled(ticket && ticket->data(NumberColumn, kHasNumberRole).toBool());
    });
    // The click checks the role again rather than relying on the button's enabled state.
    connect(copy, &QPushButton::clicked, this, [this] {
        const QTreeWidgetItem *ticket = topLevelOf(m_tree->currentItem());
        if (ticket && ticket->data(NumberColumn, kHasNumberRole).toBool())
            QApplication::clipboard()->setText(ticket->text(NumberColumn));
    });
    copy->setVisible(!entries.isEmpty());
    // topLevelItem(0) is null for an empty list, so nothing is expanded then. Unconfirmed tickets
    // are opened afterwards as well, wherever they sit.
    if (QTreeWidgetItem *newest = m_tree->topLevelItem(0))
        newest->setExpanded(true);
    for (QTreeWidgetItem *item : qAsConst(unconfirmedItems))
        item->setExpanded(true);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_empty, 1);
    layout->addWidget(copy, 0, Qt::AlignRight);
    m_tree->setMinimumHeight(260);
    addContent(content);
    // This Close button is the only button on the dialog's own row.
    addButton(tr("Close", "button"), true);
}

QString MyTicketsDialog::unconfirmedLine()
{
    return tr("Number not received: the server may have filed it. Check your e-mail before you send it again.");
}

QString MyTicketsDialog::fileLine(const TicketRecord::File &file)
{
    const QString size = QLocale().formattedDataSize(file.size, 1, QLocale::DataSizeTraditionalFormat);
    if (file.sha256.isEmpty())
        return tr("%1, %2").arg(file.name, size);
    return tr("%1, %2, SHA-256 %3").arg(file.name, size, file.sha256);
}

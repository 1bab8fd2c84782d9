// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "archive/archiveexport.h"
#include "archive/archivetypes.h"

#include <QDialog>
#include <QStyledItemDelegate>

class ArchiveIndex;
class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTextBrowser;
class QTimer;
class QTreeView;

/*
 * "History": the user's conversations and tickets, newest first, grouped by
 * day, with a search box that searches as the user types, the transcript of
 * the chosen conversation (opened at the chosen hit), export, the check of a
 * file against what was sent, and forgetting. A window of its own beside the
 * main window; all it shows and does goes through ArchiveIndex and
 * ArchiveExport.
 */
class ArchiveWindow : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(ArchiveWindow)

public:
    // Roles of the list's items.
    enum Role {
        KindRole = Qt::UserRole + 1, // Kind
        IdRole,                      // message, conversation or ticket id
        ConversationRole,            // for a message hit
        DayRole,                     // QDate of a day heading
        HtmlRole,                    // the text with its matches marked
    };
    enum Kind { DayItem = 1, ConversationItem, TicketItem, MessageHitItem, TicketHitItem };

    explicit ArchiveWindow(ArchiveIndex *index, QWidget *parent = nullptr);

    QLineEdit *searchBox() const { return m_search; }
    QTreeView *list() const { return m_list; }
    QTextBrowser *transcript() const { return m_transcript; }
    QStandardItemModel *model() const { return m_model; }

    // What is shown now.
    qint64 shownConversation() const { return m_conversation; }
    qint64 shownTicket() const { return m_ticket; }
    qint64 markedMessage() const { return m_marked; }

    // Shows a conversation with message (0: none) marked and in view.
    void showConversation(qint64 conversation, qint64 message = 0);
    void showTicket(qint64 ticket);

    // Export of what is shown (conversation or ticket) or of a stretch of
    // days, to path; false when it cannot be written.
    bool exportShown(ArchiveExport::Format format, const QString &path);
    bool exportDays(const QDate &from, const QDate &to, ArchiveExport::Format format, const QString &path);

    // The transcript's HTML: messages with anchors "m<id>", the marked one
    // set off, files the user sent with what the ledger knows of them.
    QString transcriptHtml(const QList<Archive::Message> &messages, qint64 marked) const;

public Q_SLOTS:
    void refresh();

protected:
    void changeEvent(QEvent *event) override;

private:
    void runSearch();
    void fillArchive();
    void fillResults(const QList<Archive::Hit> &hits);
    void activate(const QModelIndex &index);
    void updateActions();
    void askExport(ArchiveExport::Format format);
    void askExportDays();
    void checkFile();
    void forgetShown();
    void forgetDay();
    void forgetEverything();
    bool confirm(const QString &message, const QString &action);
    void tell(const QString &message);
    QDate shownDay() const;

    ArchiveIndex *m_index;
    QLineEdit *m_search = nullptr;
    QLabel *m_notes = nullptr;
    QTreeView *m_list = nullptr;
    QStandardItemModel *m_model = nullptr;
    QTextBrowser *m_transcript = nullptr;
    QPushButton *m_export = nullptr;
    QPushButton *m_check = nullptr;
    QPushButton *m_forget = nullptr;
    QTimer *m_searchTimer = nullptr;
    qint64 m_conversation = 0;
    qint64 m_ticket = 0;
    qint64 m_marked = 0;
};

// Paints an item's HtmlRole (a search hit with its matches marked); the
// display text stays the plain one for screen readers.
class ArchiveHitDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY(ArchiveHitDelegate)

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consultation/ticketrecord.h"

#include "htk/messagedialog.h"

class QLabel;
class QTreeWidget;

/*
 * "My tickets": the tickets sent from this computer, newest first, as the
 * record of sent tickets keeps them: number, date, title and category, and
 * under each what left with it (file names, sizes and SHA-256 of every
 * file). A ticket that left whole but got no number says so in place of
 * the number, and has no number to copy. Read from the local record only;
 * nothing is asked of the server.
 * A dialog of the toolkit, so that it follows the desktop's theme.
 */
class MyTicketsDialog : public Htk::MessageDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(MyTicketsDialog)

public:
    explicit MyTicketsDialog(const QList<TicketRecord::Entry> &entries, QWidget *parent = nullptr);

    QTreeWidget *tree() const { return m_tree; }
    // The line for one file of the manifest: "name, size, SHA-256 …".
    static QString fileLine(const TicketRecord::File &file);
    // The line under a ticket whose number never came.
    static QString unconfirmedLine();

private:
    QTreeWidget *m_tree = nullptr;
    QLabel *m_empty = nullptr;
};

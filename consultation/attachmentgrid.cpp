// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/attachmentgrid.h"

#include "consultation/enclosureframe.h"

#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>

AttachmentGrid::AttachmentGrid(QGridLayout *grid, QFrame *separator, QWidget *frameParent, QObject *parent)
    : QObject(parent)
    , m_grid(grid)
    , m_separator(separator)
    , m_frameParent(frameParent)
{
}

// Sizes come from the file on disk, so a missing file reads 0 and counts as empty. Skipped paths
// do not stop the loop, and the notice is overwritten, so only the last skipped path's reason is
// returned.
QString AttachmentGrid::append(const QStringList &paths)
{
    QString notice;
    for (const QString &path : paths) {
        const AttachmentList::SizeVerdict verdict = AttachmentList::checkSize(QFileInfo(path).size());
        if (verdict != AttachmentList::SizeOk) {
            notice = AttachmentList::sizeNotice(verdict);
            continue;
        }
        auto *frame = new EnclosureFrame(path, m_frameParent);
        // The frame's request is only passed on as removeRequested; the frame leaves the grid when
        // the owner calls remove().
        connect(frame, &EnclosureFrame::updateFrameInfo, this, &AttachmentGrid::removeRequested);
        m_grid->addWidget(frame);
        m_frames.append(frame);
        relayout();
        m_list.append(path);
        m_separator->show();
    }
    return notice;
}

bool AttachmentGrid::remove(EnclosureFrame *frame, const QString &path)
{
    if (!m_frames.removeOne(frame))
        return false;
    m_grid->removeWidget(frame);
    // Only the first matching path goes, so a file added twice keeps its other entry.
    m_list.removeOne(path);
    frame->hide();
    frame->deleteLater();
    updateSeparator();
    relayout();
    return true;
}

void AttachmentGrid::setLogIncluded(bool on)
{
    m_list.setLogIncluded(on);
    updateSeparator();
}

void AttachmentGrid::clear()
{
    m_list.clear();
    while (m_grid->count() > 0) {
        QLayoutItem *item = m_grid->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_frames.clear();
    m_separator->hide();
}

void AttachmentGrid::setFramesEnabled(bool enabled)
{
    for (EnclosureFrame *frame : qAsConst(m_frames)) {
        frame->setEnabled(enabled);
        frame->setRemovable(enabled);
    }
}

void AttachmentGrid::relayout()
{
    // Only the layout items are deleted; the frames stay children of frameParent and are put back
    // in order. Frame k lands at row k/2, column k%2 (three frames: (0,0), (0,1), (1,0)), so a
    // removal closes the gap.
    while (m_grid->count() > 0)
        delete m_grid->takeAt(0);
    for (int k = 0; k < m_frames.size(); ++k)
        m_grid->addWidget(m_frames.at(k), k / 2, k % 2);
}

void AttachmentGrid::updateSeparator()
{
    // Shown while anything is listed: an attachment or the log archive.
    if (m_list.paths().isEmpty())
        m_separator->hide();
    else if (!m_frames.isEmpty())
        m_separator->show();
}

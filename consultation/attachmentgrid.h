// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consultation/attachmentlist.h"

#include <QList>
#include <QObject>
#include <QStringList>

class EnclosureFrame;
class QFrame;
class QGridLayout;
class QWidget;

/*
 * The attachments of the Consults page as the user sees them: one
 * EnclosureFrame per file, two to a row, filled left to right and top to
 * bottom, the separator above them shown while anything is listed, and the
 * list of paths to upload (AttachmentList) kept in step with the frames.
 */
class AttachmentGrid : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(AttachmentGrid)

public:
    // Frames are made children of frameParent and placed in grid.
    AttachmentGrid(QGridLayout *grid, QFrame *separator, QWidget *frameParent, QObject *parent = nullptr);

    const AttachmentList &list() const { return m_list; }
    QStringList paths() const { return m_list.paths(); }
    QList<EnclosureFrame *> frames() const { return m_frames; }
    void setArchivePath(const QString &path) { m_list.setArchivePath(path); }

    // Adds a frame for each path within the size limits. Returns the notice
    // for the last path skipped (empty when none was).
    QString append(const QStringList &paths);
    // Takes out frame and one entry of path; false when the frame is not
    // one of the grid's.
    bool remove(EnclosureFrame *frame, const QString &path);
    // Lists or unlists the log archive.
    void setLogIncluded(bool on);
    void clear();
    // Enabled state and removability of every frame.
    void setFramesEnabled(bool enabled);

Q_SIGNALS:
    // The user asked to remove frame (path: its file).
    void removeRequested(EnclosureFrame *frame, const QString &path);

private:
    void relayout();
    void updateSeparator();

    QGridLayout *const m_grid;
    QFrame *const m_separator;
    QWidget *const m_frameParent;
    AttachmentList m_list;
    QList<EnclosureFrame *> m_frames;
};

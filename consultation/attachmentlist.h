// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QFontMetrics>
#include <QStringList>

/*
 * The files a consultation uploads, in order: the attachments as they were
 * added and the log archive while the log switch is on. Counts and limits
 * of attachments live here; the form only shows them.
 */
class AttachmentList
{
    Q_DECLARE_TR_FUNCTIONS(AttachmentList)

public:
    static constexpr int kMaxAttachments = 4;
    static constexpr qint64 kMaxFileSize = 10485760; // 10 MiB

    enum SizeVerdict { SizeOk, TooLarge, EmptyFile };

    explicit AttachmentList(const QString &archivePath = QString());

    // Paths to upload, in order of addition (the archive where it was
    // switched on).
    const QStringList &paths() const { return m_paths; }
    QString archivePath() const { return m_archivePath; }
    void setArchivePath(const QString &path) { m_archivePath = path; }
    bool logIncluded() const { return m_logIncluded; }

    // Attachments only, the log archive not counted.
    int attachmentCount() const { return m_paths.size() - (m_logIncluded ? 1 : 0); }
    // Whether `more` further attachments stay within the limit.
    bool canAdd(int more) const { return attachmentCount() + more <= kMaxAttachments; }
    // Why paths cannot be added (an SVG file among them, or more than the
    // limit); empty when they can.
    QString refusal(const QStringList &paths) const;

    void append(const QString &path) { m_paths.append(path); }
    // Takes out one entry of path (the first); the same file may be listed
    // twice and each removal takes one.
    bool removeOne(const QString &path) { return m_paths.removeOne(path); }
    // Lists or unlists the log archive.
    void setLogIncluded(bool on);
    void clear();

    // The part of the file name after its last "." is "svg" (case matters;
    // a file called just "svg" counts too).
    static bool isSvg(const QString &path);
    static SizeVerdict checkSize(qint64 size);
    // The notice for a skipped file, empty for SizeOk.
    static QString sizeNotice(SizeVerdict verdict);

    // Size as an attachment shows it: "512B", "10Kb", "3Mb", "1Gb".
    static QString sizeText(qint64 size);
    // fileName in lines no wider than width for the tool tip.
    static QString wrapName(const QString &fileName, const QFontMetrics &metrics, int width);

private:
    QStringList m_paths;
    QString m_archivePath;
    bool m_logIncluded = false;
};

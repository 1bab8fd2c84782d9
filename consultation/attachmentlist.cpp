// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/attachmentlist.h"

#include "common/sizetext.h"

#include <QFileInfo>

AttachmentList::AttachmentList(const QString &archivePath)
    : m_archivePath(archivePath)
{
}

void AttachmentList::setLogIncluded(bool on)
{
    // Repeated calls with the same value do nothing, so switching on twice lists the archive once
    // and attachmentCount stays right.
    if (on == m_logIncluded)
        return;
    m_logIncluded = on;
    if (on)
        m_paths.append(m_archivePath);
    else
        m_paths.removeOne(m_archivePath);
}

void AttachmentList::clear()
{
    m_paths.clear();
    m_logIncluded = false;
}

QString AttachmentList::refusal(const QStringList &paths) const
{
    // The SVG check runs first, so five paths with an SVG among them report the SVG.
    for (const QString &path : paths) {
        if (isSvg(path))
            return tr(".svg files are not supported");
    }
    if (!canAdd(paths.size()))
        return tr("Attachments ≤ 4 pcs");
    return QString();
}

bool AttachmentList::isSvg(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    // With no dot, lastIndexOf gives -1 and the whole name is compared; "a.tar.svg" yields "svg",
    // while "a.SVG" yields "SVG" and fails.
    return name.mid(name.lastIndexOf(QLatin1Char('.')) + 1) == QLatin1String("svg");
}

AttachmentList::SizeVerdict AttachmentList::checkSize(qint64 size)
{
    // Exactly kMaxFileSize passes; zero and negative sizes count as empty.
    if (size > kMaxFileSize)
        return TooLarge;
    if (size <= 0)
        return EmptyFile;
    return SizeOk;
}

QString AttachmentList::sizeNotice(SizeVerdict verdict)
{
    switch (verdict) {
    case TooLarge:
        return tr("Each one ≤ 10 MB");
    case EmptyFile:
        return tr("Attachments cannot be files with 0 bytes");
    case SizeOk:
        break;
    }
    return QString();
}

QString AttachmentList::sizeText(qint64 size)
{
    return SizeText::format(static_cast<long double>(size), SizeText::Style::Attachment);
}

QString AttachmentList::wrapName(const QString &fileName, const QFontMetrics &metrics, int width)
{
    QString wrapped;
    QString line;
    for (const QChar c : fileName) {
        line.append(c);
        // A lone half of a surrogate pair is not measured on its own.
        if (c.isHighSurrogate())
            continue;
        // When the line outgrows width, all but its last character is written as a finished line:
        // if only "abc" fits, "abcd" writes "abc\n" and keeps "d". A single character wider than
        // width is never split off.
        if (metrics.horizontalAdvance(line) > width && line.size() > 1) {
            int keep = line.size() - 1;
            // A surrogate pair just completed moves down whole; if the pair alone is too wide
            // (keep 0), it stays on its line.
            if (c.isLowSurrogate())
                --keep;
            if (keep == 0)
                continue;
            wrapped += line.left(keep) + QLatin1Char('\n');
            line = line.mid(keep);
        }
    }
    if (!line.isEmpty())
        wrapped += line;
    return wrapped;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/attachmentrules.h"

#include "common/sizetext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace AttachmentRules {

namespace {

// With no dot, lastIndexOf gives −1, so mid starts at 0 and returns the whole name. For example,
// "a.svg" gives "svg", and "svg" gives "svg" too.
QString lastSuffixOrName(const QString &fileName)
{
    return fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
}

} // namespace

// The order decides which refusal is reported. A missing path or a folder comes first, then size,
// then name, then permission. So an empty .svg file is reported as Empty, and an unreadable 20 MB
// file as TooLarge.
Verdict check(const QFileInfo &info)
{
    if (!info.exists() || !info.isFile())
        return Verdict::NotAFile;
    const qint64 size = info.size();
    if (size > kMaxUploadBytes)
        return Verdict::TooLarge;
    if (size == 0)
        return Verdict::Empty;
    if (isSvgName(info.fileName()))
        return Verdict::Svg;
    if (!info.isReadable())
        return Verdict::Unreadable;
    return Verdict::Accepted;
}

QString refusalText(Verdict verdict)
{
    // The texts are looked up under the "CustomerChatWidget" translation context.
    switch (verdict) {
    case Verdict::Accepted:
        return QString();
    case Verdict::TooLarge:
        return QCoreApplication::translate("CustomerChatWidget", "No more than 10 MB please");
    case Verdict::Empty:
        return QCoreApplication::translate("CustomerChatWidget", "Attachments cannot be files with 0 bytes");
    case Verdict::Svg:
        return QCoreApplication::translate("CustomerChatWidget", ".svg files are not supported");
    case Verdict::NotAFile:
        return QCoreApplication::translate("CustomerChatWidget", "Only files can be sent, not folders");
    case Verdict::Unreadable:
        return QCoreApplication::translate("CustomerChatWidget", "The file cannot be read");
    }
    return QString();
}

bool isSvgName(const QString &fileName)
{
    return lastSuffixOrName(fileName) == QLatin1String("svg");
}

// The first dot splits the name, so the complete suffix of a.tar.png is "tar.png"; a name without
// a dot has none.
QString recordType(const QString &fileName)
{
    const int dot = fileName.indexOf(QLatin1Char('.'));
    const QString complete = dot < 0 ? QString() : fileName.mid(dot + 1);
    if (complete == QLatin1String("png") || complete == QLatin1String("jpg") || complete == QLatin1String("jpeg"))
        return QStringLiteral("Image");
    return QStringLiteral("File");
}

// A plain substring test, case-sensitive: "jpgnotes.txt" counts as an image and "photo.JPG" does
// not.
QString uploadMessageType(const QString &fileName)
{
    if (fileName.contains(QLatin1String("jpg")) || fileName.contains(QLatin1String("jpeg"))
        || fileName.contains(QLatin1String("png")))
        return QStringLiteral("image");
    return QStringLiteral("file");
}

QString sizeText(double bytes)
{
    // Only widens the value; the wording comes from the ChatFile style of SizeText.
    return SizeText::format(static_cast<long double>(bytes), SizeText::Style::ChatFile);
}

// An empty list passes. A URL that is not local gives an empty path, which is no folder, so only
// its name is checked.
bool dragAcceptable(const QList<QUrl> &urls)
{
    for (const QUrl &url : urls) {
        const QString path = url.toLocalFile();
        if (QFileInfo(path).isDir() || isSvgName(url.fileName()))
            return false;
    }
    return true;
}

QString dropPath(const QList<QUrl> &urls)
{
    return urls.isEmpty() ? QString() : urls.constFirst().toLocalFile();
}

QString safeDownloadName(const QUrl &url)
{
    // Decoding first turns an encoded "%2F" into "/", so the cut after the last "/" removes it as
    // well.
    QString name = url.path(QUrl::FullyDecoded);
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    QString clean;
    clean.reserve(name.size());
    // Control characters (newline and NUL among them) and backslashes become "_".
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control || c == QLatin1Char('\\'))
            clean.append(QLatin1Char('_'));
        else
            clean.append(c);
    }
    while (clean.startsWith(QLatin1Char('.')))
        clean.remove(0, 1);
    clean = clean.trimmed();
    // File systems limit names to 255 bytes; keep the suffix, which decides
    // how the desktop opens the file.
    while (clean.toUtf8().size() > 255) {
        const int dot = clean.lastIndexOf(QLatin1Char('.'));
        const int cut = (dot > 0 && clean.size() - dot < 32) ? dot - 1 : clean.size() - 1;
        clean.remove(cut, 1);
    }
    if (clean.isEmpty())
        clean = QStringLiteral("download");
    return clean;
}

QString freeTargetPath(const QString &dir, const QString &name)
{
    const QDir folder(dir);
    if (!folder.exists(name))
        return folder.filePath(name);
    // The first dot splits base and suffix: "a.tar.gz" becomes "a (1).tar.gz". A name starting
    // with a dot is numbered at its end.
    const int dot = name.indexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    for (int n = 1;; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
        if (!folder.exists(candidate))
            return folder.filePath(candidate);
    }
}

// The source is opened before anything is written, so an unreadable source never touches the
// target.
bool saveCopy(const QString &source, const QString &target, QString *error)
{
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    // Copying a file onto itself needs no write. A target that does not exist has an empty
    // canonical path, so it never equals the source's.
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(target).canonicalFilePath()) {
        return true;
    }
    // QSaveFile writes to a temporary file and renames it over the target only on commit.
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.errorString();
        return false;
    }
    char buffer[64 * 1024];
    for (;;) {
        const qint64 n = in.read(buffer, sizeof buffer);
        if (n < 0) {
            *error = in.errorString();
            // After cancelWriting, the temporary file is dropped and the target keeps its old
            // content.
            out.cancelWriting();
            return false;
        }
        if (n == 0)
            break;
        // A short write counts as failure, like an error.
        if (out.write(buffer, n) != n) {
            *error = out.errorString();
            out.cancelWriting();
            return false;
        }
    }
    if (!out.commit()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

} // namespace AttachmentRules

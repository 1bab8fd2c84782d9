// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contactchannels.h"

#include "common/productfolder.h"

#include <QDir>
#include <QImageReader>

namespace ContactChannels {

namespace {

// Refuses anything but regular files up to a sane size before decoding, so
// a FIFO or a huge file dropped into the folder cannot stall the page.
QImage loadImage(const QString &path)
{
    const QFileInfo info(path);
    // The cap is 16 * 1024 * 1024 bytes. A path that does not exist also fails isFile(), so the
    // caller gets a null image, the same as for a file that will not decode.
    if (!info.isFile() || info.size() > 16 * 1024 * 1024)
        return QImage();
    QImageReader reader(path);
    return reader.read();
}

// True when `folder`, once "." and ".." are resolved, is neither `root` itself nor below it.
// Comparing with root + "/" keeps a sibling such as "<root>x" from passing as inside. For example,
// root "/a/QRCode" with category "../x" cleans to "/a/x", which leaves the root.
bool leavesRoot(const QString &root, const QString &folder)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanFolder = QDir::cleanPath(folder);
    return cleanFolder != cleanRoot && !cleanFolder.startsWith(cleanRoot + QLatin1Char('/'));
}

} // namespace

QString qrRoot()
{
    return ProductFolder::qrRoot();
}

QString categoryPath(const QString &top, const QString &middle, const QString &leaf)
{
    // The empty result is the path that chooseQRCode answers with Keep, and it makes
    // refreshCategoryQRCode stop early.
    if (top.isEmpty() || middle.isEmpty())
        return QString();
    return top + QLatin1Char('-') + middle + QLatin1Char('-') + leaf;
}

QStringList listing(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System,
                                  QDir::Name | QDir::IgnoreCase);
}

QRChoice chooseQRCode(const QString &root, const QString &categoryPath)
{
    QRChoice choice;
    if (categoryPath.isEmpty())
        return choice;
    // A category was named, so from here on the result is at worst NoCode, never Keep.
    choice.kind = QRChoice::NoCode;
    const QString folder = root + QLatin1Char('/') + categoryPath;
    if (leavesRoot(root, folder))
        return choice;

    // Loads one entry and, on success, fills every field of `choice`. For example, "2-Sales.png"
    // gives caption "Sales" and "3-Tech.v2.png" gives "Tech". The entries "." and "..", and any
    // subfolder, fail loadImage's isFile() test and are skipped.
    const auto take = [&](const QString &entry) {
        const QString path = folder + QLatin1Char('/') + entry;
        const QImage image = loadImage(path);
        if (image.isNull())
            return false;
        const QString name = entry.contains(QLatin1Char('-')) ? entry.section(QLatin1Char('-'), 1, 1) : entry;
        choice.kind = QRChoice::Code;
        choice.caption = name.section(QLatin1Char('.'), 0, 0);
        choice.image = image;
        choice.imagePath = path;
        return true;
    };

    const QStringList entries = listing(folder);
    for (const QString &entry : entries) {
        // section() of a name without "-" returns the whole name, so the contains() test keeps a
        // file named just "2" out of this pass.
        if (entry.section(QLatin1Char('-'), 0, 0) == QLatin1String("2") && entry.contains(QLatin1Char('-'))
            && take(entry))
            return choice;
    }
    // No second code: the category's own first one rather than none, and
    // never the code of the category shown before.
    for (const QString &entry : entries) {
        if (take(entry))
            return choice;
    }
    return choice;
}

QList<Download> plannedDownloads(const QString &categoryPath, const QRCodeMap &codes)
{
    QList<Download> downloads;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
        const QString extension = it.value().section(QLatin1Char('.'), -1);
        // For example, label "2-Sales" with a url ending "a.png" saves as "2-Sales.png". Only the
        // first entry, added while `downloads` is still empty, gets delCacheFile true. The order
        // is the map's iteration order.
        downloads.append({it.value(), categoryPath, it.key() + QLatin1Char('.') + extension, downloads.isEmpty()});
    }
    return downloads;
}

} // namespace ContactChannels

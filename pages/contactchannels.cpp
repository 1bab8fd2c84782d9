// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/contactchannels.h"

#include <QDir>
#include <QImageReader>

namespace ContactChannels {

namespace {

// Refuses anything but regular files up to a sane size before decoding, so
// a FIFO or a huge file dropped into the folder cannot stall the page.
QImage loadImage(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > 16 * 1024 * 1024)
        return QImage();
    QImageReader reader(path);
    return reader.read();
}

bool leavesRoot(const QString &root, const QString &folder)
{
    const QString cleanRoot = QDir::cleanPath(root);
    const QString cleanFolder = QDir::cleanPath(folder);
    return cleanFolder != cleanRoot && !cleanFolder.startsWith(cleanRoot + QLatin1Char('/'));
}

} // namespace

QString qrRoot()
{
    return Devicetree::dataDir() + QStringLiteral("QRCode");
}

QString categoryPath(const QString &top, const QString &middle, const QString &leaf)
{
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
    const QString folder = root + QLatin1Char('/') + categoryPath;
    const QStringList entries = leavesRoot(root, folder) ? QStringList() : listing(folder);

    if (entries.isEmpty()) {
        const QString needle = categoryPath.section(QLatin1Char('-'), 0, 0) + QStringLiteral("-2");
        for (const QString &entry : listing(root)) {
            if (!entry.contains(needle))
                continue;
            choice.setCaption = true;
            choice.caption = entry.section(QLatin1Char('-'), -1).section(QLatin1Char('.'), 0, 0);
            choice.imagePath = root + QLatin1Char('/') + entry;
            choice.image = loadImage(choice.imagePath);
            break;
        }
        choice.makeVisible = true;
        return choice;
    }

    for (const QString &entry : entries) {
        const QStringList parts = entry.split(QLatin1Char('-'));
        if (parts.size() < 2 || parts.first() != QLatin1String("2"))
            continue;
        const QString path = folder + QLatin1Char('/') + entry;
        const QImage image = loadImage(path);
        if (image.isNull())
            continue;
        choice.setCaption = true;
        choice.caption = parts.at(1).section(QLatin1Char('.'), 0, 0);
        choice.image = image;
        choice.imagePath = path;
        choice.makeVisible = true;
        break;
    }
    return choice;
}

QList<Download> plannedDownloads(const QString &categoryPath, const QRCodeMap &codes)
{
    QList<Download> downloads;
    for (auto it = codes.cbegin(); it != codes.cend(); ++it) {
        const QString extension = it.value().section(QLatin1Char('.'), -1);
        downloads.append({it.value(), categoryPath, it.key() + QLatin1Char('.') + extension, downloads.isEmpty()});
    }
    return downloads;
}

} // namespace ContactChannels

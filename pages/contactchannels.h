// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "supportdata/devicetree.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

/*
 * The Contact Us page's decisions, free of widgets: which stored QR image of
 * a category to show, and which downloads refresh a category's images.
 *
 * Stored images live in <root>/<category path>/<label>.<ext>, where the label
 * is "<position>-<name>" (see Devicetree).  The page shows the category's
 * second code ("2-<name>.<ext>") captioned with its name.
 */
namespace ContactChannels {

// "/usr/share/tarvo-service-support/ini/QRCode"
QString qrRoot();

// "<top>-<middle>-<leaf>"; empty when the top or the middle name is empty
// (an empty leaf name still makes a path, ending in "-").
QString categoryPath(const QString &top, const QString &middle, const QString &leaf);

// Every entry of a folder, "." and ".." included, sorted by name without
// regard to case; empty when the folder does not exist.
QStringList listing(const QString &folder);

struct QRChoice
{
    bool setCaption = false;   // otherwise the caption stays as it is
    QString caption;
    QImage image;              // null: the image stays as it is
    QString imagePath;         // the file the image came from
    bool makeVisible = false;  // show the QR block (it is never hidden here)
};

// What to show for a category:
// - its folder holds entries: the first one named "2-<name>..." that loads as
//   an image, captioned <name> up to its first "."; none: keep everything;
// - no folder: the first root entry whose name contains "<top>-2", captioned
//   with the part after its last "-" up to the first ".", its image if it
//   loads; the block is made visible either way.
// A path that would lead out of `root` counts as having no folder.
QRChoice chooseQRCode(const QString &root, const QString &categoryPath);

struct Download
{
    QString url;
    QString qrCodeType;  // the category path
    QString saveName;    // label + "." + the url's text after its last "."
    bool delCacheFile;   // true only for the first: the agent empties the folder once

    bool operator==(const Download &other) const
    {
        return url == other.url && qrCodeType == other.qrCodeType && saveName == other.saveName
            && delCacheFile == other.delCacheFile;
    }
};

// The downloads that refresh a category's images, in label order.
QList<Download> plannedDownloads(const QString &categoryPath, const QRCodeMap &codes);

} // namespace ContactChannels

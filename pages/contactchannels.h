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
 * second code ("2-<name>.<ext>") captioned with its name, or its first one
 * when it has no second.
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
    enum Kind {
        Keep,    // no category chosen yet: what is shown stays
        Code,    // show `image` captioned `caption`
        NoCode,  // the category has no stored code: show none
    };
    Kind kind = Keep;
    QString caption;
    QImage image;
    QString imagePath;   // the file the image came from
};

// What to show for a category: its own code, never another one's.
// - the first entry of its folder named "2-<name>..." that loads as an
//   image, captioned <name> up to its first ".";
// - otherwise the first file of the folder that loads as an image,
//   captioned the same way (the part after its first "-" up to the first
//   ".", or the whole name up to the first "." when it has no "-");
// - otherwise (no such file, an empty or no folder) NoCode.
// An empty path chooses nothing (Keep); a path that would lead out of
// `root` counts as having no folder.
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

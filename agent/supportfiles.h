// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/contract.h"

#include <QByteArray>
#include <QString>

// The files the agent writes on behalf of the GUI: the stored device tree,
// the customer records and the QR-code images below "QRCode/".
//
// The agent runs as root and every argument here comes, through the GUI,
// from data a remote server sent.  So nothing is ever created, written or
// removed outside the QR-code folder of the named category:
//  - a category path is taken apart into components; "." is dropped and ".."
//    cancels the component before it, and a path that would climb above
//    "QRCode" is refused (so "../QRCodeX/y" is refused, however the text
//    starts);
//  - a file name is one plain component: no "/", not "." or "..", not empty;
//  - names with a NUL character or a component longer than the file system
//    allows are refused, before the kernel could cut them short;
//  - every folder below the data folder is opened without following symbolic
//    links, relative to its parent's descriptor, so a link planted anywhere
//    on the way redirects neither a write nor a removal;
//  - all of these checks run before anything is created or removed.
// Every file is replaced atomically: the new content goes to a temporary
// file in the same folder, is flushed to disk and renamed over the old name,
// so a failed or interrupted write leaves the previous file whole.  What a
// killed agent left of its temporaries goes at the next start.
//
// Any local user may make the agent write, so what it stores is bounded (see
// common/agentlimits.h): the size of each file, the files per category, the
// whole QR-code folder with what is already in it, and the depth of a
// category path.  Data over a bound is refused with a warning before
// anything is touched; what was stored stays.
//
// Failures are logged as warnings in the agent's category and otherwise
// swallowed: the caller on the bus learns nothing of the outcome.
class SupportFiles
{
public:
    static constexpr const char *kDataDir = Contract::kDataDir;
    static constexpr const char *kQrCodeFolder = Contract::kQrCodeFolder;
    static constexpr const char *kDeviceTreeFile = Contract::kDeviceTreeFile;
    static constexpr const char *kCustomerFile = Contract::kCustomerFile;

    // dataDir is the product's ini folder; tests hand in a folder of their own.
    explicit SupportFiles(const QString &dataDir = QString::fromLatin1(kDataDir));

    void updateDeviceTreeFile(const QByteArray &data) const;
    void updateCustomFile(const QByteArray &data) const;
    // Stores data as "QRCode/<qrCodeType>/<saveName>"; with delCacheFile the
    // regular files already in that folder go. Then the category changes in
    // one step: a new folder with the new image is exchanged for the old
    // one, so it never holds neither the old images nor the new one.
    void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                        bool delCacheFile) const;

    // Removes the temporaries an interrupted run left in the data folder and
    // the QR-code folders; returns how many.  For the start of the agent,
    // before it serves calls.
    int removeStaleTemporaries() const;

    QString dataDir() const { return m_dataDir; }

    // Removes every entry of the QR-code folder that no category of the
    // device tree uses (in any of its languages), but keep; returns how many.
    // Nothing goes when tree is no device tree. Storing a new tree does
    // this, and so does an image that would not fit otherwise (with the
    // stored tree): what another user, or an old tree, left there cannot
    // keep the current categories' images out.
    int pruneUnusedCategories(const QByteArray &tree, const QByteArray &keep = QByteArray()) const;

private:
    // Whether storing size bytes as fileName in the category folder (-1 when
    // it does not exist yet) keeps the QR-code folder within its bounds; with
    // report, why not is logged.
    static bool withinBounds(int folderFd, const QByteArray &fileName, qint64 size, bool delCacheFile,
                             int newFolders, qint64 qrFolderUsage, bool report);
    void storeQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data, bool delCacheFile,
                     bool mayPrune) const;
    QByteArray storedDeviceTree() const;

    bool replaceDataFile(const char *fileName, const char *openError, const char *openSuccess,
                         const QByteArray &data) const;

    QString m_dataDir;
};

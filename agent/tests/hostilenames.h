// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaType>
#include <QString>
#include <QTest>

// Category paths and file names a hostile or broken server could send,
// and the data folder they are thrown at.  Shared by the test of the file
// logic and the test of the real agent on the bus.

// What is planted in the data folder before the call.
enum class Plant {
    // Nothing planted: layOut still adds cat/1-old.png, so a call that empties its cache before
    // checking the names would visibly remove it.
    Nothing,
    SiblingFolder,     // ini/QRCodeX/y/ beside ini/QRCode/
    LinkAsCategory,    // ini/QRCode/cat -> ../../outside
    LinkOnTheWay,      // ini/QRCode/a -> ../../outside (category "a/b")
    QrFolderIsLink,    // ini/QRCode -> ../outside
    FileAsCategory,    // ini/QRCode/cat is a regular file
};
// Lets Plant be used as a QTest data column and read with QFETCH.
Q_DECLARE_METATYPE(Plant)

namespace HostileNames {

// Creates missing parent folders first. It returns false if that fails, if the file cannot be
// opened, or if fewer bytes than given were written.
inline bool put(const QString &path, const QByteArray &data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// base holds "ini" (the data folder) and "outside", which stands for every
// place the agent must never touch.
inline bool layOut(const QString &base, Plant plant)
{
    // Joins a path relative to base; for example, "ini/customer.json" becomes base +
    // "/ini/customer.json".
    const auto at = [&base](const char *relative) -> QString { return base + QLatin1Char('/') + QLatin1String(relative); };
    // The decoys in outside/ sit exactly where the hostile rows would land if a link were
    // followed. With "cat" linked to outside, cat/1-a.png resolves to outside/1-a.png. With "a"
    // linked to outside, a/b/1-a.png resolves to outside/b/1-a.png.
    bool ok = put(at("ini/tarvo-devicetree.json"), "stored tree")
        && put(at("ini/customer.json"), "stored customers")
        && put(at("ini/service_support_config.json"), "installed config")
        && put(at("outside/victim"), "precious")
        && put(at("outside/1-a.png"), "not a cached image")
        && put(at("outside/b/1-a.png"), "not a cached image either");
    // When QRCode is to be a link, writing into it first would make ini/QRCode a real folder, and
    // the link below could then not be created.
    if (plant != Plant::QrFolderIsLink)
        ok = ok && put(at("ini/QRCode/1-root.png"), "root image");
    switch (plant) {
    case Plant::Nothing:
        return ok && put(at("ini/QRCode/cat/1-old.png"), "old image");
    case Plant::SiblingFolder:
        return ok && put(at("ini/QRCodeX/y/1-a.png"), "sibling image");
    case Plant::LinkAsCategory:
        return ok && QFile::link(QStringLiteral("../../outside"), at("ini/QRCode/cat"));
    case Plant::LinkOnTheWay:
        return ok && QFile::link(QStringLiteral("../../outside"), at("ini/QRCode/a"));
    case Plant::QrFolderIsLink:
        return ok && QFile::link(QStringLiteral("../outside"), at("ini/QRCode"));
    case Plant::FileAsCategory:
        return ok && put(at("ini/QRCode/cat"), "not a folder");
    }
    // Only reached for a value outside the enumeration; the layout then counts as failed.
    return false;
}

// Removes everything below base, base itself stays.
inline bool clear(const QString &base)
{
    // Continues after a failed removal and reports false at the end, so one stuck entry does not
    // leave the rest in place.
    bool ok = true;
    const QFileInfoList entries =
        QDir(base).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // A link to a folder is removed as a link, never recursed into, so clearing cannot reach
        // outside through a planted link.
        if (entry.isDir() && !entry.isSymLink())
            ok = QDir(entry.filePath()).removeRecursively() && ok;
        else
            ok = QFile::remove(entry.filePath()) && ok;
    }
    return ok;
}

// Columns: qrCodeType, saveName, plant, warning.  Each call is made with
// delCacheFile true, so a check that came too late would show as removed files.
inline void addRows()
{
    QTest::addColumn<QString>("qrCodeType");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<Plant>("plant");
    QTest::addColumn<QString>("warning");

    // Every row expects exactly one of these two warnings, telling whether the category path or
    // the file name was rejected.
    const QString path = QStringLiteral("Save path is invalid");
    const QString name = QStringLiteral("Save name is invalid");
    const QString image = QStringLiteral("1-a.png");

    QTest::newRow("type climbs out") << QStringLiteral("../../outside") << image << Plant::Nothing << path;
    QTest::newRow("type is ..") << QStringLiteral("..") << image << Plant::Nothing << path;
    // The path resolves to ini/QRCodeX/y, whose text begins with ini/QRCode. A plain prefix
    // comparison of the paths would therefore accept it.
    QTest::newRow("type climbs into a sibling with the same prefix")
        << QStringLiteral("../QRCodeX/y") << image << Plant::SiblingFolder << path;
    // Step by step from ini/QRCode: cat, then up to QRCode, up to ini, into QRCode, up to ini, up
    // to base, into outside. The path ends in base/outside even though it passes back through the
    // QR folder.
    QTest::newRow("type climbs out after a detour") << QStringLiteral("cat/../../QRCode/../../outside") << image
                                                    << Plant::Nothing << path;
    // Compare the row in supportfiles_test where "/etc" stays inside. Here the dot-dot components
    // climb past the QR folder after the leading slash.
    QTest::newRow("absolute-looking type that climbs") << QStringLiteral("/../../../../../../etc") << image
                                                       << Plant::Nothing << path;
    QTest::newRow("type with a very long component") << QString(300, QLatin1Char('t')) << image << Plant::Nothing
                                                     << path;
    // Three thousand components of "d" (6000 characters) are refused as a path, not walked.
    QTest::newRow("type 3000 levels deep") << QStringLiteral("d/").repeated(3000) << image << Plant::Nothing << path;
    // Five components; the supportfiles_test bounds row stores "a/b/c/d", so four is the deepest
    // accepted.
    QTest::newRow("type one level over the depth bound")
        << QStringLiteral("a/b/c/d/e") << image << Plant::Nothing << path;
    // This normalises to the single component "cat", yet the text is 6003 characters long, so it
    // is refused for its length, not for its depth.
    QTest::newRow("type longer than any path, though shallow")
        << QStringLiteral("./").repeated(3000) + QStringLiteral("cat") << image << Plant::Nothing << path;
    QTest::newRow("type through a link planted as category")
        << QStringLiteral("cat") << image << Plant::LinkAsCategory << path;
    QTest::newRow("type through a link planted on the way")
        << QStringLiteral("a/b") << image << Plant::LinkOnTheWay << path;
    // The whole QRCode folder is a link to outside. Even a harmless category must be refused
    // rather than written through it.
    QTest::newRow("QRCode folder replaced by a link") << QStringLiteral("cat") << image << Plant::QrFolderIsLink
                                                      << path;
    // "cat" is a regular file, so "cat/sub" cannot be a folder below it.
    QTest::newRow("type through a file") << QStringLiteral("cat/sub") << image << Plant::FileAsCategory << path;

    QTest::newRow("name climbs one level") << QStringLiteral("cat") << QStringLiteral("../1-a.png")
                                           << Plant::Nothing << name;
    QTest::newRow("name climbs two levels") << QStringLiteral("cat") << QStringLiteral("../../customer.json")
                                            << Plant::Nothing << name;
    QTest::newRow("name climbs from the QRCode folder")
        << QString() << QStringLiteral("../customer.json") << Plant::Nothing << name;
    // A save name taken from a URL path with no extension carries a slash. It is refused rather
    // than creating a sub-folder.
    QTest::newRow("name with a folder (URL without extension)")
        << QStringLiteral("cat") << QStringLiteral("1-a.example.com/qr") << Plant::Nothing << name;
    QTest::newRow("absolute name") << QStringLiteral("cat") << QStringLiteral("/usr/share/x.png") << Plant::Nothing
                                   << name;
    QTest::newRow("name is ..") << QStringLiteral("cat") << QStringLiteral("..") << Plant::Nothing << name;
    QTest::newRow("name is .") << QStringLiteral("cat") << QStringLiteral(".") << Plant::Nothing << name;
    QTest::newRow("empty name") << QStringLiteral("cat") << QString() << Plant::Nothing << name;
    // This has the shape of the agent's own temporaries ("." + target + ".agent-tmp-" + random).
    // Such a name is refused so that a download cannot pose as one, or be removed as stale.
    QTest::newRow("name of an agent temporary")
        << QStringLiteral("cat") << QStringLiteral(".1-a.png.agent-tmp-3k9z") << Plant::Nothing << name;
    QTest::newRow("very long name") << QStringLiteral("cat") << QString(300, QLatin1Char('n')) + QStringLiteral(".png")
                                    << Plant::Nothing << name;
}

} // namespace HostileNames

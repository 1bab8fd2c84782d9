// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QUrl>

class QFileInfo;

/*
 * What the chat accepts as an attachment, how it names what it sends and
 * receives, and where a received file may be written. Display-free: the
 * controller turns a refusal into its warning dialog.
 */
namespace AttachmentRules {

// The largest file the chat sends; exactly this size is accepted.
constexpr qint64 kMaxUploadBytes = 10485760;
// The largest file the chat downloads from the other side.
constexpr qint64 kMaxDownloadBytes = 64 * 1024 * 1024;

enum class Verdict {
    Accepted,
    TooLarge,   // above kMaxUploadBytes
    Empty,      // 0 bytes
    Svg,        // the name's last suffix (or the whole name) is "svg"
    NotAFile,   // a folder, a device, a missing path
    Unreadable, // no read permission
};

Verdict check(const QFileInfo &info);
// The warning text for a refusal (translated); empty for Accepted.
QString refusalText(Verdict verdict);

// The part after the name's last "." or, without a dot, the whole name, is
// "svg" (case-sensitive: "picture.SVG" passes).
bool isSvgName(const QString &fileName);
// "Image" when the complete suffix (everything after the first ".") is png,
// jpg or jpeg, lower case; otherwise "File": photo.JPG and archive.tar.png
// are sent as files.
QString recordType(const QString &fileName);
// The chat message built from an upload reply: "image" when the name holds
// jpg, jpeg or png anywhere, else "file".
QString uploadMessageType(const QString &fileName);
// 2048 -> "2Kb", 1536 -> "1.5Kb", 1000 -> "1000B".
QString sizeText(double bytes);

// A drag of these URLs may be dropped: none is a folder or an svg name.
bool dragAcceptable(const QList<QUrl> &urls);
// The one file a drop sends: the local path of its first URL (may be empty).
QString dropPath(const QList<QUrl> &urls);

// A file name for what url names that cannot leave the folder it is written
// to: no "/", no leading dot (so neither "." nor ".."), no control
// characters, at most 255 bytes; "download" when nothing usable is left.
QString safeDownloadName(const QUrl &url);
// dir + "/" + name, or, when that exists already, "base (N).suffix" with the
// first free N: an earlier download of another file is never overwritten.
QString freeTargetPath(const QString &dir, const QString &name);

// Copies source to target, replacing target in one step (a reader sees the
// old file or the new one, never half of it). False with a reason in error.
bool saveCopy(const QString &source, const QString &target, QString *error);

} // namespace AttachmentRules

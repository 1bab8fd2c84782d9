// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

// Whole-file routines shared by both programs.  Failures are logged as a
// warning in the program's category and reported through the result only.
namespace FileUtils {

// The complete content, or empty data (and one warning) when the file
// cannot be opened.  Only regular files are read: a FIFO planted under the
// name would otherwise block the caller for good.
QByteArray readWholeFile(const QString &path);

// Replaces the whole content with data, creating the file when missing.
// Returns true when the file could be opened, even if writing then failed.
//
// The process-id file lives in world-writable /tmp, so the name may have been
// planted by someone else: a symbolic link is never followed, and a file that
// is not a regular file, belongs to another user or has further hard links is
// left untouched (false, with a warning).  An existing file keeps its owner and
// mode; there is no temporary file.
bool writeWholeFile(const QByteArray &data, const QString &path);

// The program's own data (chat history, outbox, downloads, the exported
// journal) is the user's alone, wherever the home folder's own mode would let
// others look: folders 0700, files 0600.
//
// Creates path with any missing parents and makes the folder itself (not the
// parents) 0700, also when it existed already. False, with a warning, when it
// cannot be made or is not a folder.
bool makePrivateFolder(const QString &path);
// Makes an existing file 0600; false, with a warning, when that fails.
bool makePrivateFile(const QString &path);

} // namespace FileUtils

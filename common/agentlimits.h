// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// How much the privileged agent stores for anyone who calls it.  The agent
// runs as root and any local user may call it, so each bound keeps a caller
// from filling the disk (root writes past quotas and reserved blocks).  The
// GUI checks the same bounds before calling, so data over them never goes on
// the bus (whose own limits would otherwise cut the GUI's connection).
namespace AgentLimits {

// One QR-code image.  Real ones are a few KiB.
inline constexpr qint64 kMaxImageBytes = qint64(2) << 20;
// The stored device tree and the stored customer records, each.  Real ones
// are well below 1 MiB; the bound leaves room for very large product ranges.
inline constexpr qint64 kMaxDataFileBytes = qint64(16) << 20;
// Everything below the QR-code folder, what is there already included.  Every
// file and folder counts at least one 4 KiB block, so empty files cannot
// exhaust the file system's inodes either.
inline constexpr qint64 kMaxQrFolderBytes = qint64(32) << 20;
inline constexpr qint64 kBlockBytes = 4096;
// Files in one category's QR-code folder.  A category has a handful of
// contact channels.
inline constexpr int kMaxFilesPerCategory = 32;
// Folders of a category path below the QR-code folder.  The GUI's category
// paths ("<top>-<middle>-<leaf>") have no "/" at all.
inline constexpr int kMaxCategoryDepth = 4;

} // namespace AgentLimits

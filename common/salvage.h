// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>

// Reading files the program rewrites itself, when they turn out damaged (a
// crash mid-write on a file system without atomic rename, a full disk, a
// hand edit). The rule for each such file: take what can still be read, keep
// the damaged file beside it under a new name so nothing is thrown away, log
// which file and why, and let the caller tell the user what was recovered
// and what was lost.
namespace Salvage {

struct Report
{
    bool damaged = false;
    int recovered = 0;  // entries read from the damaged file
    int lost = 0;       // entries begun in it that could not be read
    QString keptAs;     // where the damaged file now is (empty: not kept)
    QString reason;     // why it counted as damaged
};

// Moves the damaged file at path aside, to path + ".damaged-<time>" (with a
// number added when that name is taken), and logs path, reason and the new
// name. Returns the new name, or empty (and a warning) when the move failed.
QString keepDamagedCopy(const QString &path, const QString &reason);

// The objects of a JSON array file. A file that is missing or reads as an
// array is no damage. Otherwise every complete object of the array is
// salvaged in order (a truncated or garbled tail loses only the elements it
// touches), report tells how many were recovered and lost, and the damaged
// file is kept beside under a new name (so the caller may write afresh).
QJsonArray readJsonArray(const QString &path, Report *report);

// The complete top-level objects of a damaged JSON array text, in order, and
// how many elements were begun but could not be read. Exposed for tests.
QJsonArray salvageArrayText(const QByteArray &text, int *lost);

} // namespace Salvage

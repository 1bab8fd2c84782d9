// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// The emoticons: short escape codes typed in messages ("/::)") and the
// built-in images they stand for (":/images/emotion/0.png" ... "102.png").
namespace Emoticons {

// Fills the table from ":/images/emotion/emotion_escape.txt" (line N is the
// code of N.png). Loading again reloads; the table is shared by the process.
void loadEmoticonTable();

bool isLoaded();

// Image name ("12.png") -> escape code, in the map's (name) order.
const QMap<QString, QString> &emoticonTable();
// Escape code -> image name (the image first in name order for a code that
// appears twice).
const QMap<QString, QString> &reverseTable();

// The inline image tag the page shows for an image name, or empty.
QString imageTag(const QString &imageName);

// Every whole escape code in text becomes its image tag; where codes start at
// the same place the longest wins; line feeds and other text stay as they are.
// An empty table leaves the text unchanged.
QString convertEmoticons(const QString &text);

// The escape codes of the emoticon image tags in html, in order; empty for
// a tag that is not one of the table's.
QStringList codesOfTags(const QString &html);

} // namespace Emoticons

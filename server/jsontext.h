// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

class QJsonArray;
class QJsonDocument;
class QJsonObject;

/*
 * The two text forms in which JSON crosses from the client to the pages and
 * the store.
 *
 * Normalised: the indented form with every run of white space between
 * tokens collapsed to one blank and both ends trimmed, on one line:
 *   {"a": 1, "b": [2, 3]}  ->  { "a": 1, "b": [ 2, 3 ] }
 * White space inside string values is kept as it is: a chat message of
 * "a   b" must reach the page as written, not as "a b".
 */
namespace JsonText {

QByteArray indented(const QJsonDocument &doc);
QByteArray indented(const QJsonObject &object);
QByteArray indented(const QJsonArray &array);

QByteArray normalized(const QJsonDocument &doc);
QByteArray normalized(const QJsonObject &object);

// Collapses white space outside string literals of serialised JSON text.
QByteArray collapseWhitespace(const QByteArray &json);

} // namespace JsonText

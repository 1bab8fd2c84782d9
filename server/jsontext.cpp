// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/jsontext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace JsonText {

QByteArray indented(const QJsonDocument &doc)
{
    return doc.toJson(QJsonDocument::Indented);
}

QByteArray indented(const QJsonObject &object)
{
    return indented(QJsonDocument(object));
}

QByteArray indented(const QJsonArray &array)
{
    return indented(QJsonDocument(array));
}

QByteArray normalized(const QJsonDocument &doc)
{
    return collapseWhitespace(indented(doc));
}

QByteArray normalized(const QJsonObject &object)
{
    return normalized(QJsonDocument(object));
}

QByteArray collapseWhitespace(const QByteArray &json)
{
    QByteArray out;
    out.reserve(json.size());
    // inString and escaped follow string literals, so a \" inside a value does not end it and its
    // white space is copied unchanged.
    bool inString = false;
    bool escaped = false;
    bool pendingBlank = false;
    for (const char c : json) {
        if (inString) {
            out.append(c);
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            // A run of white space only sets one pending blank, written before the next token.
            // Leading runs are dropped because out is still empty, and trailing ones are never
            // written. For example, {\n    "a": 1\n} becomes { "a": 1 }.
            pendingBlank = !out.isEmpty();
            continue;
        }
        if (pendingBlank) {
            out.append(' ');
            pendingBlank = false;
        }
        out.append(c);
        // An opening quote switches to string mode; the closing quote is recognised in the string
        // branch above.
        if (c == '"')
            inString = true;
    }
    return out;
}

} // namespace JsonText

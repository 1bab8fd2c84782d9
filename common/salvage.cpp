// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/salvage.h"

#include "common/logcategory.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace Salvage {

QString keepDamagedCopy(const QString &path, const QString &reason)
{
    // The timestamp has only second resolution, so two damaged copies made within one second would
    // get the same name. The loop below then tries base + "-2", "-3" and so on.
    const QString base = path + QStringLiteral(".damaged-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString target = base;
    // The last name tried is base + "-999". If that name also exists, the loop ends with an
    // occupied target, and the check below then gives up instead of overwriting it.
    for (int n = 2; QFile::exists(target) && n < 1000; ++n)
        target = base + QLatin1Char('-') + QString::number(n);
    // The repeated exists() test covers the case where every numbered name was taken. A failed
    // rename leaves the damaged file at path.
    if (QFile::exists(target) || !QFile::rename(path, target)) {
        qCWarning(appLog).noquote() << "damaged file" << path << "(" + reason + ")"
                                    << "could not be kept aside:" << QFile(path).errorString();
        // An empty string is the "not kept" value that Report::keptAs documents.
        return QString();
    }
    qCWarning(appLog).noquote() << "damaged file" << path << "(" + reason + ") kept as" << target;
    return target;
}

// Cuts the text into the elements of the outer array by bracket depth,
// skipping over strings, and lets the JSON parser judge each element.
QJsonArray salvageArrayText(const QByteArray &text, int *lost)
{
    QJsonArray objects;
    int begun = 0;
    int depth = 0;
    int start = -1;
    bool inString = false;
    bool escaped = false;
    // Scanning begins after the first "[". With no "[" at all, i starts at text.size(), so the
    // result is an empty array and lost is 0.
    const int outer = text.indexOf('[');
    for (int i = outer < 0 ? text.size() : outer + 1; i < text.size(); ++i) {
        const char c = text.at(i);
        // Inside a string, brackets are not counted. The escaped flag keeps \" from ending the
        // string.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            // Only an opening at depth 0 starts an element, and begun counts it even if it is
            // never closed. Bare numbers or strings at the top level are neither recovered nor
            // counted as lost.
            if (depth == 0) {
                start = i;
                ++begun;
            }
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                break; // the end of the outer array (or stray garbage)
            // The element closes when depth returns to 0. It is parsed alone; an array or a
            // garbled object is dropped and counts as lost. For example, [{"a":1},{"b": gives
            // begun 2, one object, lost 1.
            if (--depth == 0 && start >= 0) {
                QJsonParseError error;
                const QJsonDocument doc = QJsonDocument::fromJson(text.mid(start, i - start + 1), &error);
                if (error.error == QJsonParseError::NoError && doc.isObject())
                    objects.append(doc.object());
                start = -1;
            }
        }
    }
    // lost is begun minus recovered, e.g. 3 begun and 2 parsed give 1.
    if (lost)
        *lost = begun - objects.size();
    return objects;
}

QJsonArray readJsonArray(const QString &path, Report *report)
{
    Report local;
    // report may be null; the local Report then absorbs all writes.
    Report &r = report ? *report : local;
    // The report is reset so that a reused Report carries nothing over from an earlier call.
    r = Report();
    QFile file(path);
    if (!file.exists())
        return QJsonArray();
    if (!file.open(QIODevice::ReadOnly)) {
        // Unreadable is not damaged: it stays where it is, untouched.
        qCWarning(appLog).noquote() << path << "----" << file.errorString();
        return QJsonArray();
    }
    const QByteArray text = file.readAll();
    file.close();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    // A well-formed array is returned whole, non-object elements included, and the report stays
    // undamaged.
    if (error.error == QJsonParseError::NoError && doc.isArray())
        return doc.array();

    r.damaged = true;
    // The reason is either the parser's error with its byte offset, or "not a JSON array" when the
    // text is valid JSON of another kind, such as a top-level object.
    r.reason = error.error != QJsonParseError::NoError
        ? QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset)
        : QStringLiteral("not a JSON array");
    const QJsonArray objects = salvageArrayText(text, &r.lost);
    r.recovered = objects.size();
    // The file is moved aside only after salvage has read its text. If the move fails, keptAs is
    // empty and the damaged file stays at path.
    r.keptAs = keepDamagedCopy(path, r.reason);
    qCWarning(appLog).noquote() << path << ":" << r.recovered << "entries recovered," << r.lost << "lost";
    return objects;
}

} // namespace Salvage

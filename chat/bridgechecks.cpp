// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/bridgechecks.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace BridgeChecks {

QUrl browsableUrl(const QString &text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return QUrl();
    }
    return url;
}

// Only text beginning with "file:" is read as a URL, and a file URL naming a host is refused. Any
// other text is taken as a path, which must be absolute and hold no NUL. cleanPath folds
// "/a/b/../c" to "/a/c", so comparisons against allowedFiles see one spelling.
QString normalisedLocalPath(const QString &pathOrUrl)
{
    QString path = pathOrUrl;
    if (path.startsWith(QLatin1String("file:"))) {
        const QUrl url(path);
        if (!url.isLocalFile() || !url.host().isEmpty())
            return QString();
        path = url.toLocalFile();
    }
    if (path.isEmpty() || !QDir::isAbsolutePath(path) || path.contains(QChar(0)))
        return QString();
    return QDir::cleanPath(path);
}

namespace {

// Records of a type other than "Image" or "File" add nothing, and so do records whose content
// yields no usable path.
void collectFiles(const QJsonObject &record, QStringList *files)
{
    const QString type = record.value(QLatin1String("type")).toString();
    if (type != QLatin1String("Image") && type != QLatin1String("File"))
        return;
    const QString path = normalisedLocalPath(record.value(QLatin1String("content")).toString());
    if (!path.isEmpty())
        files->append(path);
}

} // namespace

QStringList localFilesOfCall(const QString &script)
{
    QStringList files;
    // The function name is the text before the first '(', and the argument is the text between
    // that '(' and the final ')'. For "f(x)", open is 1 and midRef(2, 4 - 1 - 2) gives "x". An
    // argument that is not a JSON object parses to an empty object and yields no files.
    const int open = script.indexOf(QLatin1Char('('));
    if (open < 0 || !script.endsWith(QLatin1Char(')')))
        return files;
    const QStringRef function = script.leftRef(open);
    if (function != QLatin1String("recvMessage") && function != QLatin1String("conversationData")
        && function != QLatin1String("historyData")) {
        return files;
    }
    const QJsonObject argument =
        QJsonDocument::fromJson(script.midRef(open + 1, script.size() - open - 2).toUtf8()).object();
    // historyData carries its records in a "data" array, while the other two calls each carry one
    // record.
    if (function == QLatin1String("historyData")) {
        for (const QJsonValue &record : argument.value(QLatin1String("data")).toArray())
            collectFiles(record.toObject(), &files);
    } else {
        collectFiles(argument, &files);
    }
    return files;
}

QByteArray checkedMenuRequest(const QByteArray &request, const QSet<QString> &allowedFiles, bool *ok)
{
    *ok = false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(request, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return QByteArray();
    QJsonObject menu = doc.object();
    for (const char *key : {"screenX", "screenY"}) {
        const double value = menu.value(QLatin1String(key)).toDouble();
        // The value is first bounded to ±1e9 so its conversion to int stays in range, then bounded
        // to ±kMaxScreenCoordinate. A missing coordinate becomes 0.
        menu.insert(QLatin1String(key), qBound(-kMaxScreenCoordinate, int(qBound(-1e9, value, 1e9)),
                                               kMaxScreenCoordinate));
    }
    const QString flag = menu.value(QLatin1String("flag")).toString();
    if (flag == QLatin1String("file")) {
        const QString path = normalisedLocalPath(menu.value(QLatin1String("content")).toString());
        // A file request is refused unless its normalised path is among the allowed files, and
        // that normalised form is what is sent on.
        if (path.isEmpty() || !allowedFiles.contains(path))
            return QByteArray();
        menu.insert(QLatin1String("content"), path);
    } else {
        menu.insert(QLatin1String("content"), menu.value(QLatin1String("content")).toString().left(kMaxContentLength));
    }
    menu.insert(QLatin1String("copyTxt"), menu.value(QLatin1String("copyTxt")).toString().left(kMaxCopyLength));
    *ok = true;
    return QJsonDocument(menu).toJson(QJsonDocument::Compact);
}

} // namespace BridgeChecks

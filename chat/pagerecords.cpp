// SPDX-License-Identifier: GPL-3.0-or-later
// Records made ready for the page (see PageCalls::forPage).
#include "chat/pagecalls.h"

#include "chat/chatrecord.h"
#include "chat/emoticons.h"

#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QJsonArray>
#include <QUrl>

namespace PageCalls {
namespace {

bool isLocalImage(const QString &icon)
{
    return !icon.isEmpty() && !icon.startsWith(QLatin1String("data:"))
        && !icon.startsWith(QLatin1String("http:"), Qt::CaseInsensitive)
        && !icon.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
}

// Data URL of a local picture scaled to fit box, cached by path and time.
QString scaledDataUrl(const QString &pathOrUrl, const QSize &box)
{
    const QString path = pathOrUrl.startsWith(QLatin1String("file:")) ? QUrl(pathOrUrl).toLocalFile() : pathOrUrl;
    const QFileInfo info(path);
    if (!info.isFile())
        return QString();
    static QHash<QString, QString> cache;
    const QString key = path + QLatin1Char('\n') + QString::number(info.lastModified().toMSecsSinceEpoch())
        + QLatin1Char('\n') + QString::number(box.width());
    const auto hit = cache.constFind(key);
    if (hit != cache.cend())
        return *hit;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > box.width() || size.height() > box.height()))
        reader.setScaledSize(size.scaled(box, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    const QString url = image.isNull() ? QString() : imageDataUrl(image);
    if (cache.size() > 256)
        cache.clear();
    cache.insert(key, url);
    return url;
}

QString pageIcon(const QString &icon)
{
    return isLocalImage(icon) ? scaledDataUrl(icon, QSize(96, 96)) : icon;
}

// What one record may bring into the page: enough for any real message,
// while a huge text from the outbox, the history or the server cannot make
// the renderer run out of memory. A longer text is cut (the history keeps
// it whole) and marked.
constexpr int kMaxPageContent = 64 * 1024;
constexpr int kMaxPageName = 256;
constexpr int kMaxPageFileName = 1024;

void capText(QJsonObject &record, QLatin1String key, int max)
{
    const QJsonValue value = record.value(key);
    if (value.isString() && value.toString().size() > max)
        record.insert(key, value.toString().left(max));
}

} // namespace

QJsonObject forPage(QJsonObject record)
{
    capText(record, QLatin1String("name"), kMaxPageName);
    capText(record, QLatin1String("filename"), kMaxPageFileName);
    capText(record, QLatin1String("filesize"), kMaxPageName);
    if (record.value(QLatin1String("type")).toString() != QLatin1String("Image")
        && record.value(QLatin1String("type")).toString() != QLatin1String("File")) {
        QString text = record.value(QLatin1String("content")).toString();
        if (text.size() > kMaxPageContent) {
            int cut = kMaxPageContent;
            // Not inside an emoticon tag.
            const int open = text.lastIndexOf(QLatin1Char('<'), cut);
            if (open >= 0 && text.indexOf(QLatin1Char('>'), open) >= cut)
                cut = open;
            text.truncate(cut);
            text += QStringLiteral(" …");
            record.insert(QLatin1String("content"), text);
            record.insert(QLatin1String("truncated"), true);
        }
    } else {
        capText(record, QLatin1String("content"), 4096); // a local path
    }
    const QString icon = record.value(QLatin1String("icon")).toString();
    if (isLocalImage(icon))
        record.insert(QLatin1String("icon"), pageIcon(icon));
    const QString type = record.value(QLatin1String("type")).toString();
    const QString content = record.value(QLatin1String("content")).toString();
    if (type == QLatin1String("Image")) {
        record.insert(QLatin1String("preview"), scaledDataUrl(content, QSize(480, 360)));
    } else if (content.contains(QLatin1String("expression-icon"))) {
        record.insert(QLatin1String("emoticons"), QJsonArray::fromStringList(Emoticons::codesOfTags(content)));
    }
    return record;
}

QJsonObject headerForPage(QJsonObject header)
{
    const QString icon = header.value(QLatin1String("icon")).toString();
    if (isLocalImage(icon))
        header.insert(QLatin1String("icon"), pageIcon(icon));
    return header;
}

} // namespace PageCalls

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatrecord.h"

#include <QBuffer>
#include <QIcon>
#include <QImage>
#include <QJsonDocument>
#include <QMimeDatabase>
#include <QPixmap>

bool ChatRecord::operator==(const ChatRecord &o) const
{
    return name == o.name && icon == o.icon && datetime == o.datetime && type == o.type
        && direct == o.direct && messageId == o.messageId && content == o.content
        && filename == o.filename && filesize == o.filesize && fileIcon == o.fileIcon
        && evaluate == o.evaluate && msgList == o.msgList;
}

namespace ChatJson {

QByteArray simplified(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented).simplified();
}

QByteArray simplified(const QJsonArray &array)
{
    return QJsonDocument(array).toJson(QJsonDocument::Indented).simplified();
}

QJsonDocument parseSimplified(const QByteArray &text, QJsonParseError *error)
{
    return QJsonDocument::fromJson(text.simplified(), error);
}

QByteArray stringLiteral(const QString &text)
{
    // A one-element array is the shortest way to have Qt quote and escape a
    // string; the brackets go, the literal stays.
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    json = json.mid(1, json.size() - 2);
    // Line and paragraph separators end a line in older script engines.
    json.replace("\xe2\x80\xa8", "\\u2028");
    json.replace("\xe2\x80\xa9", "\\u2029");
    return json;
}

} // namespace ChatJson

QJsonObject recordToPageObject(const ChatRecord &r)
{
    return QJsonObject{
        {QStringLiteral("datetime"), r.datetime},
        {QStringLiteral("type"), r.type},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("icon"), r.icon},
        {QStringLiteral("direct"), r.direct},
        {QStringLiteral("messageId"), r.messageId},
        {QStringLiteral("content"), r.content},
        {QStringLiteral("filename"), r.filename},
        {QStringLiteral("filesize"), r.filesize},
        {QStringLiteral("fileIcon"), r.fileIcon},
        {QStringLiteral("evaluate"), r.evaluate},
        {QStringLiteral("msgList"), r.msgList},
    };
}

QByteArray recordToPageJson(const ChatRecord &record)
{
    return ChatJson::simplified(recordToPageObject(record));
}

QString imageDataUrl(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

QString imageDataUrl(const QString &imagePath)
{
    return imageDataUrl(QImage(imagePath));
}

QString fileIconDataUrl(const QString &filePath)
{
    const QMimeType mime = QMimeDatabase().mimeTypeForFile(filePath, QMimeDatabase::MatchExtension);
    QIcon icon = QIcon::fromTheme(mime.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(mime.genericIconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(QStringLiteral("text-x-generic"));
    if (icon.isNull())
        return QString();
    return imageDataUrl(icon.pixmap(65, 65).toImage());
}

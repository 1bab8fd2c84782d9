// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

class QImage;

// One message as the chat keeps it: shown in the page, stored in the history.
struct ChatRecord
{
    QString name;      // sender's display name
    QString icon;      // sender's avatar: path, URL or data URL
    QString datetime;  // "yyyy.MM.dd hh:mm:ss" when stored, "hh:mm:ss" when shown
    QString type;      // "Message", "Image" or "File"
    QString direct;    // "Send" or "Receive"
    QString messageId;
    QString content;   // text, or the local path of an image or file
    QString filename;
    QString filesize;
    QString fileIcon;  // data URL of the file type's icon
    bool evaluate = false;
    QJsonArray msgList;

    bool operator==(const ChatRecord &other) const;
};

namespace ChatJson {

// Indented JSON with every run of white space made one blank and both ends
// trimmed: the one text form the chat sends to the server and to the page.
QByteArray simplified(const QJsonObject &object);
QByteArray simplified(const QJsonArray &array);

// Incoming JSON text is simplified the same way before it is parsed.
QJsonDocument parseSimplified(const QByteArray &text, QJsonParseError *error = nullptr);

// A JSON string literal (with its quotes) that a script reads back as text.
QByteArray stringLiteral(const QString &text);

} // namespace ChatJson

// The page's form of a record ("messageId" where the history file says "message_id").
QJsonObject recordToPageObject(const ChatRecord &record);
QByteArray recordToPageJson(const ChatRecord &record);

// "data:image/png;base64," + the image encoded as PNG.
QString imageDataUrl(const QImage &image);
QString imageDataUrl(const QString &imagePath);

// Data URL of the 65 x 65 theme icon for the MIME type of the named file
// (by its extension); a generic document icon when the theme has none.
QString fileIconDataUrl(const QString &filePath);

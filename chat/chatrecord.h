// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

/*
 * One chat message as the chat keeps it. Content is the text, or the local
 * path of an image or file.
 */
struct ChatRecord
{
    QString name;
    QString icon;
    QString datetime;
    QString type;
    QString direct;
    QString messageId;
    QString content;
    QString filename;
    QString filesize;
    QString fileIcon;
    bool evaluate = false;
    QJsonArray msgList;
};

QJsonObject recordToPageJson(const ChatRecord &record);

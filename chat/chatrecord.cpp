// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatrecord.h"

QJsonObject recordToPageJson(const ChatRecord &record)
{
    return QJsonObject{
        {QStringLiteral("datetime"), record.datetime},   {QStringLiteral("type"), record.type},
        {QStringLiteral("name"), record.name},           {QStringLiteral("icon"), record.icon},
        {QStringLiteral("direct"), record.direct},       {QStringLiteral("messageId"), record.messageId},
        {QStringLiteral("content"), record.content},     {QStringLiteral("filename"), record.filename},
        {QStringLiteral("filesize"), record.filesize},   {QStringLiteral("fileIcon"), record.fileIcon},
        {QStringLiteral("evaluate"), record.evaluate},   {QStringLiteral("msgList"), record.msgList},
    };
}

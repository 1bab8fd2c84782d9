// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/framelog.h"

#include "server/jsontext.h"
#include "server/logencrypt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

bool isSensitive(const QString &key)
{
    static const QStringList keys{QStringLiteral("customer_token"), QStringLiteral("content"),
                                  QStringLiteral("ansContent"),     QStringLiteral("filename"),
                                  QStringLiteral("HWID"),           QStringLiteral("OSID"),
                                  QStringLiteral("system_mac")};
    return keys.contains(key);
}

QJsonValue masked(const QJsonValue &value, bool sensitive)
{
    if (sensitive && !value.isObject() && !value.isArray() && !value.isNull()) {
        const QByteArray plain = value.isString() ? value.toString().toUtf8()
                                                  : QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return QString::fromLatin1(encryptForLog(plain));
    }
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = masked(it.value(), sensitive || isSensitive(it.key()));
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = masked(*it, sensitive);
        return array;
    }
    return value;
}

} // namespace

namespace FrameLog {

QByteArray forLog(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return encryptForLog(json);
    return QJsonDocument(masked(doc.object(), false).toObject()).toJson(QJsonDocument::Compact);
}

} // namespace FrameLog

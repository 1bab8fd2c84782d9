// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/framelog.h"

#include "server/logencrypt.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// A frame of the server's making may be large: the readable part and the
// encrypted part of a line are cut to these (each encryption rebuilds the
// key and costs one RSA operation per 245 bytes).
constexpr int kMaxReadableBytes = 16 * 1024;
constexpr int kMaxSecretBytes = 16 * 1024;

bool isSensitive(const QString &key)
{
    static const QStringList keys{QStringLiteral("customer_token"), QStringLiteral("content"),
                                  QStringLiteral("ansContent"),     QStringLiteral("filename"),
                                  QStringLiteral("HWID"),           QStringLiteral("OSID"),
                                  QStringLiteral("system_mac")};
    return keys.contains(key);
}

// The value with every sensitive leaf moved into secrets and replaced by
// "<secret N>", N its index there.
QJsonValue masked(const QJsonValue &value, bool sensitive, QJsonArray *secrets)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = masked(it.value(), sensitive || isSensitive(it.key()), secrets);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        for (auto it = array.begin(); it != array.end(); ++it)
            *it = masked(*it, sensitive, secrets);
        return array;
    }
    if (!sensitive || value.isNull())
        return value;
    secrets->append(value);
    return QStringLiteral("<secret %1>").arg(secrets->size() - 1);
}

QByteArray capped(QByteArray text, int limit)
{
    if (text.size() > limit)
        text = text.left(limit) + "... (" + QByteArray::number(text.size()) + " bytes)";
    return text;
}

} // namespace

namespace FrameLog {

QByteArray forLog(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json.trimmed(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return encryptForLog(json.left(kMaxSecretBytes));
    QJsonArray secrets;
    const QJsonObject readable = masked(doc.object(), false, &secrets).toObject();
    QByteArray line = capped(QJsonDocument(readable).toJson(QJsonDocument::Compact), kMaxReadableBytes);
    if (!secrets.isEmpty()) {
        // One encryption for the whole line.
        line += " secrets " + encryptForLog(QJsonDocument(secrets).toJson(QJsonDocument::Compact).left(kMaxSecretBytes));
    }
    return line;
}

} // namespace FrameLog

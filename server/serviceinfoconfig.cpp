// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serviceinfoconfig.h"

#include "common/damagedfile.h"
#include "common/logcategory.h"
#include "common/productfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

ServiceInfoConfig *ServiceInfoConfig::instance()
{
    static ServiceInfoConfig *config = new ServiceInfoConfig;
    return config;
}

ServiceInfoConfig::ServiceInfoConfig(QObject *parent)
    : QObject(parent)
{
}

QString ServiceInfoConfig::configDir()
{
    return ProductFolder::dataDir();
}

namespace {

// A real configuration is two short texts; anything this large was put
// there by mistake and is not read into memory.
constexpr qint64 kMaxConfigBytes = 64 * 1024;

QString jsonTypeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

// Only JSON strings count: a numeric port would otherwise turn into "0".
// Anything else reads empty, and the log says which key was wrong.
QString stringValue(const QJsonObject &config, const QString &key, const QString &path)
{
    const QJsonValue value = config.value(key);
    if (!value.isString() && !value.isUndefined())
        DamagedFile::report(path, DamagedFile::wrongType(key, jsonTypeName(value), QStringLiteral("a text")));
    return value.toString();
}

} // namespace

void ServiceInfoConfig::loadConfig()
{
    const QString dir = configDir();
    // The agent later writes the support data files here.
    if (!QDir(dir).exists())
        QDir().mkpath(dir);

    const QString path = dir + QStringLiteral("service_support_config.json");
    QFile file(path);
    const QFileInfo info(file);
    // A FIFO under the name would block start-up, a huge file fill memory.
    if (!info.isFile() || info.size() > kMaxConfigBytes || !file.open(QIODevice::ReadOnly)) {
        qCWarning(appLog) << "open service config json file fail";
        if (info.exists() || info.isSymLink()) {
            DamagedFile::report(path, !info.isFile()              ? DamagedFile::notARegularFile(info)
                                          : info.size() > kMaxConfigBytes ? DamagedFile::tooLarge(info.size(), kMaxConfigBytes)
                                                                          : file.errorString());
        }
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll().trimmed(), &error);
    // A top-level array or number is as unusable as broken text: keep the
    // previous address rather than clear it.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(appLog) << "json error!";
        DamagedFile::report(path, error.error != QJsonParseError::NoError
                                      ? DamagedFile::jsonProblem(error)
                                      : QStringLiteral("holds %1, not an object")
                                            .arg(doc.isArray() ? QStringLiteral("an array") : QStringLiteral("nothing")));
        return;
    }
    const QJsonObject config = doc.object();
    m_serviceUrl = stringValue(config, QStringLiteral("service_url"), path);
    m_servicePort = stringValue(config, QStringLiteral("service_port"), path);
}

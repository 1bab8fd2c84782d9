// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serviceinfoconfig.h"

#include "common/logcategory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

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
    return QStringLiteral("/usr/share/") + QCoreApplication::applicationName() + QStringLiteral("/ini/");
}

void ServiceInfoConfig::loadConfig()
{
    const QString dir = configDir();
    // The agent later writes the support data files here.
    if (!QDir(dir).exists())
        QDir().mkpath(dir);

    QFile file(dir + QStringLiteral("service_support_config.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(appLog) << "open service config json file fail";
        return;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll().trimmed(), &error);
    // A top-level array or number is as unusable as broken text: keep the
    // previous address rather than clear it.
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qCWarning(appLog) << "json error!";
        return;
    }
    const QJsonObject config = doc.object();
    // Only JSON strings count: a numeric port would otherwise turn into "0".
    m_serviceUrl = config.value(QStringLiteral("service_url")).toString();
    m_servicePort = config.value(QStringLiteral("service_port")).toString();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/serviceinfoconfig.h"

#include "common/logcategory.h"

#include <QCoreApplication>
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

void ServiceInfoConfig::loadConfig()
{
    QFile file(QStringLiteral("/usr/share/") + QCoreApplication::applicationName()
               + QStringLiteral("/ini/service_support_config.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCWarning(appLog) << "open service config json file fail";
        return;
    }
    const QJsonObject config = QJsonDocument::fromJson(file.readAll()).object();
    // Only JSON strings count: a numeric port would silently become "0".
    m_serviceUrl = config.value(QStringLiteral("service_url")).toString();
    m_servicePort = config.value(QStringLiteral("service_port")).toString();
}

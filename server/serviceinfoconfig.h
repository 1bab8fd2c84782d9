// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

/*
 * Host and port of the configured support server, read from
 * "service_support_config.json" in the product's ini folder:
 *   {"service_url": "support.example.org", "service_port": "443"}
 * Both must be JSON strings; anything else reads as empty.  A file that
 * cannot be used is logged together with what was wrong with it.
 *
 * Loaded once in the GUI thread before the client thread starts and only read
 * afterwards, so it needs no lock.
 */
class ServiceInfoConfig : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ServiceInfoConfig)

public:
    static ServiceInfoConfig *instance();
    // The program uses instance(); tests may build configurations of their own.
    explicit ServiceInfoConfig(QObject *parent = nullptr);

    // Reads the configuration file; on failure the previous values stay.
    void loadConfig();

    QString serviceUrl() const { return m_serviceUrl; }
    QString servicePort() const { return m_servicePort; }

    // The product's data folder, "/usr/share/tarvo-service-support/ini/".
    static QString configDir();

private:
    QString m_serviceUrl;
    QString m_servicePort;
};

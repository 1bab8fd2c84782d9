// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QObject>
#include <QStringList>

/*
 * Store of the support data: the three-level product categories, the agent
 * (customer) records and the QR-code links per category path.
 */
class Devicetree : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Devicetree)

public:
    static Devicetree *instance();

    void setServer(const QString &host, const QString &port);
    void loadTreeFile();
    void parseDeviceTree(const QByteArray &json);
    void parseCustomers(const QByteArray &json);

    QStringList topNames() const;
    QStringList middleNames(const QString &top) const;
    QStringList leafNames(const QString &middle) const;

Q_SIGNALS:
    void updataDeviceTreeCombox();
    void writeDeviceJsonFile(const QByteArray &data);
    void saveFileQRCode(const QString &qrCodeType, const QString &savename, const QByteArray &data,
                        bool delCacheFile);

private:
    explicit Devicetree(QObject *parent = nullptr);

    bool m_explicitServer = false;
    QString m_host;
    QString m_port;
};

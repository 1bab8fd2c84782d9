// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDBusAbstractInterface>
#include <QDBusMessage>

/*
 * Session-bus proxy of the desktop's system-information daemon.
 *
 * Every property read is a call to the daemon (there is no cache), bounded by
 * the proxy's time-out. The daemon announces changes through the standard
 * "PropertiesChanged"; the proxy turns each changed name into the notify
 * signal of the property of that name (SystemType and Processor have none).
 */
class DBusSystemInfo : public QDBusAbstractInterface
{
    Q_OBJECT
    Q_DISABLE_COPY(DBusSystemInfo)
    Q_PROPERTY(qlonglong SystemType READ systemType)
    Q_PROPERTY(QString DistroDesc READ distroDesc NOTIFY DistroDescChanged)
    Q_PROPERTY(QString DistroID READ distroID NOTIFY DistroIDChanged)
    Q_PROPERTY(QString DistroVer READ distroVer NOTIFY DistroVerChanged)
    Q_PROPERTY(QString Processor READ processor)
    Q_PROPERTY(QString Version READ version NOTIFY VersionChanged)
    Q_PROPERTY(qulonglong DiskCap READ diskCap NOTIFY DiskCapChanged)
    Q_PROPERTY(qulonglong MemoryCap READ memoryCap NOTIFY MemoryCapChanged)

public:
    static constexpr const char *kService = "com.halvin.daemon.SystemInfo";
    static constexpr const char *kPath = "/com/halvin/daemon/SystemInfo";
    static constexpr const char *kInterface = "com.halvin.daemon.SystemInfo";

    explicit DBusSystemInfo(QObject *parent = nullptr);
    ~DBusSystemInfo() override;

    qlonglong systemType() const { return qvariant_cast<qlonglong>(property("SystemType")); }
    QString distroDesc() const { return qvariant_cast<QString>(property("DistroDesc")); }
    QString distroID() const { return qvariant_cast<QString>(property("DistroID")); }
    QString distroVer() const { return qvariant_cast<QString>(property("DistroVer")); }
    QString processor() const { return qvariant_cast<QString>(property("Processor")); }
    QString version() const { return qvariant_cast<QString>(property("Version")); }
    qulonglong diskCap() const { return qvariant_cast<qulonglong>(property("DiskCap")); }
    qulonglong memoryCap() const { return qvariant_cast<qulonglong>(property("MemoryCap")); }

Q_SIGNALS:
    void DistroDescChanged();
    void DistroIDChanged();
    void DistroVerChanged();
    void VersionChanged();
    void DiskCapChanged();
    void MemoryCapChanged();

private Q_SLOTS:
    void __propertyChanged__(const QDBusMessage &msg);
};

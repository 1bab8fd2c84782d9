// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

class QDBusInterface;

/*
 * Process-wide bridge to the desktop's appearance service.
 *
 * Pages only want to know "something about fonts or sizes changed, lay out
 * again" and "which size mode is on", so every "Changed" notice of the
 * service is re-emitted as systemFontSizeChanged() whatever its arguments.
 * A missing service simply means no notices and the normal size mode.
 */
class DBusInterface : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DBusInterface)

public:
    static constexpr const char *kService = "com.halvin.daemon.Appearance";
    static constexpr const char *kPath = "/com/halvin/daemon/Appearance";
    static constexpr const char *kInterface = "com.halvin.daemon.Appearance";

    static DBusInterface *instance();
    // Ends the process-wide object; part of the program's exit sequence.
    static void destroyInstance();

    explicit DBusInterface(QObject *parent = nullptr);
    ~DBusInterface() override;

    // (Re)creates the proxy on the session bus and subscribes to "Changed".
    void init();

    // "HTKSizeMode" of the service: 0 normal, anything else compact.
    // 0 whenever the value cannot be had.
    int sizeMode() const;

Q_SIGNALS:
    void systemFontSizeChanged();

private:
    QDBusInterface *m_appearance = nullptr;
};

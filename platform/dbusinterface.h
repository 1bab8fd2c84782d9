// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/busproperty.h"

#include <QObject>
#include <QString>

class ComHalvinDaemonAppearanceInterface;
class QDBusServiceWatcher;

// The generated proxy of the appearance service's members the program uses
// (data/dbus/com.halvin.daemon.Appearance.xml).  Unlike a dynamic interface
// it needs no introspection, and it follows the service's name: it becomes
// usable whenever the service appears.
using AppearanceProxy = ComHalvinDaemonAppearanceInterface;

/*
 * Process-wide bridge to the desktop's appearance service.
 *
 * Pages only want to know "something about fonts or sizes changed, lay out
 * again" and "which size mode is on", so every "Changed" notice of the
 * service is re-emitted as systemFontSizeChanged() whatever its arguments.
 * A missing service simply means no notices and the normal size mode; when
 * it appears later (a session still starting), that too is announced as
 * systemFontSizeChanged(), since the size mode may now be another.
 *
 * Nothing here waits for the service: no introspection, no retries.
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

    // A new proxy of the service on the session bus, owned by parent.
    static AppearanceProxy *createProxy(QObject *parent = nullptr);

    explicit DBusInterface(QObject *parent = nullptr);
    ~DBusInterface() override;

    // (Re)creates the proxy on the session bus and subscribes to "Changed".
    void init();

    // "HTKSizeMode" of the service: 0 normal, anything else compact.
    // 0 whenever the value cannot be had.  Asks the service (a bus round
    // trip, waiting at most 2 s for it), never starts it; the first time, it
    // takes the answer to the question sent when this object was made, unless
    // a notice came since.
    int sizeMode() const;

Q_SIGNALS:
    void systemFontSizeChanged();

private:
    static QDBusMessage sizeModeQuery();

    AppearanceProxy *m_appearance = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    mutable BusProperty::AskedAhead m_sizeMode; // the first reading, on its way
    QString m_owner; // unique name of the service's owner, empty when absent
};

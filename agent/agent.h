// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDBusContext>
#include <QObject>
#include <QString>

#include <memory>

class AgentPrivate;

// The object the agent publishes on the system bus.  What is callable there
// is the adaptor generated from data/dbus/com.halvin.serviceandsupport.agent.xml,
// which the agent attaches to itself and which forwards each method to the
// member of the same name below; the object's own slots are not exported.
//
// Calls are served one at a time on the main thread; each stands alone and
// answers with an empty reply, whatever happened (failures are logged).
// Constructing the agent starts its watcher; when the watcher finds the GUI
// gone, the agent asks the main event loop to end with status 0.  The exit is
// queued to the main thread so that it happens between two calls and never
// cuts a file write short.
//
// The agent writes for the GUI and for nobody else: a call over the bus is
// served only when it comes from the user whose running GUI the process-id
// file names (the watcher's check). Any other local user is refused with a
// warning, so that nobody can fill the bounded QR-code folder, or replace
// the support data, for the desktop user.
class Agent : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_DISABLE_COPY(Agent)

public:
    explicit Agent(QObject *parent = nullptr);
    ~Agent() override;

    // The bus methods.
    void updateDeviceTreeFile(const QByteArray &data);
    void updateCustomFile(const QByteArray &data);
    void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                        bool delCacheFile);
    void downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data);

private:
    // True for a call made in the process, or over the bus by the GUI's user.
    bool callerMayWrite(const char *method);

    std::unique_ptr<AgentPrivate> d;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/agent.h"

#include "agentadaptor.h"
#include "agent/supportfiles.h"
#include "agent/watcher.h"
#include "common/logcategory.h"

#include <QCoreApplication>
#include <QHash>
#include <QDBusConnectionInterface>
#include <QDBusReply>

class AgentPrivate
{
public:
    explicit AgentPrivate(Agent *agent)
        : q(agent)
        , guiWatcher(new watcher(agent))
    {
    }

    Agent *const q;
    watcher *const guiWatcher;
    const SupportFiles files;
    QHash<uint, int> refusals;
};

Agent::Agent(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<AgentPrivate>(this))
{
    // Owned by this object; publishing it exports exactly this adaptor.
    new AgentAdaptor(this);

    // Runs in the watcher's thread; quitting directly from there could end
    // the process in the middle of a write the main thread is doing.
    connect(
        d->guiWatcher, &watcher::exitAgent, this,
        [] {
            qCWarning(appLog) << "exit agent.";
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    d->guiWatcher->start(QThread::InheritPriority);
    // Before the first call: what a killed predecessor left half-written.
    d->files.removeStaleTemporaries();
}

Agent::~Agent() = default;

bool Agent::callerMayWrite(const char *method)
{
    if (!calledFromDBus())
        return true;
    QDBusConnectionInterface *bus = connection().interface();
    const QDBusReply<uint> caller = bus ? bus->serviceUid(message().service()) : QDBusReply<uint>();
    if (!caller.isValid()) {
        qCWarning(appLog) << "Refused" << method << ": the caller's user is unknown";
        return false;
    }
    const qint64 guiUser = d->guiWatcher->guiUser();
    if (caller.value() != 0 && qint64(caller.value()) != guiUser) {
        // A flood of calls must not flood the journal as well.
        const int refused = ++d->refusals[caller.value()];
        if (refused <= 3 || refused % 100 == 0)
            qCWarning(appLog) << "Refused" << method << "of user" << caller.value() << ": the GUI runs as user"
                              << guiUser << "(" << refused << "calls refused)";
        return false;
    }
    return true;
}

void Agent::updateDeviceTreeFile(const QByteArray &data)
{
    if (!callerMayWrite("updateDeviceTreeFile"))
        return;
    d->guiWatcher->noteActivity();
    d->files.updateDeviceTreeFile(data);
}

void Agent::updateCustomFile(const QByteArray &data)
{
    if (!callerMayWrite("updateCustomFile"))
        return;
    d->guiWatcher->noteActivity();
    d->files.updateCustomFile(data);
}

void Agent::downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                           bool delCacheFile)
{
    if (!callerMayWrite("downloadQRCode"))
        return;
    d->guiWatcher->noteActivity();
    d->files.downloadQRCode(qrCodeType, saveName, data, delCacheFile);
}

void Agent::downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data)
{
    downloadQRCode(qrCodeType, saveName, data, false);
}

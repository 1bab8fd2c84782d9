// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/agent.h"

#include "agentadaptor.h"
#include "agent/supportfiles.h"
#include "agent/watcher.h"
#include "common/logcategory.h"

#include <QCoreApplication>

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
}

Agent::~Agent() = default;

void Agent::updateDeviceTreeFile(const QByteArray &data)
{
    d->files.updateDeviceTreeFile(data);
}

void Agent::updateCustomFile(const QByteArray &data)
{
    d->files.updateCustomFile(data);
}

void Agent::downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                           bool delCacheFile)
{
    d->files.downloadQRCode(qrCodeType, saveName, data, delCacheFile);
}

void Agent::downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data)
{
    downloadQRCode(qrCodeType, saveName, data, false);
}

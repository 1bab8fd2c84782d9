// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/dnetstate.h"

#include "server/serviceinfoconfig.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QVariant>

namespace {
const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");
// NM_STATE_CONNECTED_GLOBAL: only full connectivity counts as online.
constexpr uint kConnectedGlobal = 70;
} // namespace

DNetState *DNetState::instance()
{
    static DNetState *state = new DNetState;
    return state;
}

DNetState::DNetState(QObject *parent)
    : QObject(parent)
{
    QDBusInterface nm(kNmService, kNmPath, kNmInterface, QDBusConnection::systemBus());
    m_online = nm.isValid() && nm.property("State").toUInt() == kConnectedGlobal;
    QDBusConnection::systemBus().connect(kNmService, kNmPath, kNmInterface, QStringLiteral("StateChanged"), this,
                                         SLOT(onStateChanged(uint)));
}

void DNetState::onStateChanged(uint state)
{
    m_online = state == kConnectedGlobal;
    Q_EMIT noticeNetWork(m_online);
}

void DNetState::setServer(const QString &host, const QString &port)
{
    if (!host.isEmpty() || !port.isEmpty()) {
        m_host = host;
        m_port = port;
        m_plainTransport = true;
        return;
    }
    m_host = ServiceInfoConfig::instance()->serviceUrl();
    m_port = ServiceInfoConfig::instance()->servicePort();
    m_plainTransport = false;
}

bool DNetState::healthCheck(int timeoutMs)
{
    // TODO(server communication): the "/api/ping" request.
    Q_UNUSED(timeoutMs)
    return m_online;
}

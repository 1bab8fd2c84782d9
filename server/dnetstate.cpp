// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/dnetstate.h"

#include "common/busproperty.h"
#include "common/logcategory.h"
#include "server/serviceinfoconfig.h"

#include <QDBusConnection>
#include <QEventLoop>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>
#include <QVariant>

#include <memory>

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
    // Connected by service name, not through the proxy, so that a network
    // manager started (or restarted) later is still heard.
    QDBusConnection::systemBus().connect(kNmService, kNmPath, kNmInterface, QStringLiteral("StateChanged"), this,
                                         SLOT(noticeNetState(uint)));
    // Asked after subscribing, so that no change falls between the two, and
    // without waiting: the answer travels while the window is being built.
    m_stateAsked = std::make_unique<QDBusPendingCall>(BusProperty::getAsync(
        QDBusConnection::systemBus(), kNmService, kNmPath, kNmInterface, QStringLiteral("State")));
}

DNetState::~DNetState() = default;

bool DNetState::isOnline() const
{
    if (m_stateAsked) {
        const std::unique_ptr<QDBusPendingCall> asked = std::move(m_stateAsked);
        asked->waitForFinished();
        // Without a network manager the property is invalid and reads as 0.
        m_online = BusProperty::valueOf(asked->reply()).toUInt() == kConnectedGlobal;
    }
    return m_online;
}

void DNetState::noticeNetState(uint netState)
{
    // Newer than a first reading still to be taken.
    m_stateAsked.reset();
    m_online = netState == kConnectedGlobal;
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

QNetworkRequest DNetState::pingRequest() const
{
    QNetworkRequest request;
    QString base;
    if (m_plainTransport) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(ssl);
        base = QStringLiteral("http://") + m_host + QLatin1Char(':') + m_port;
    } else {
        base = QStringLiteral("https://") + m_host + QLatin1Char(':') + m_port;
    }
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setUrl(QUrl(base + QStringLiteral("/api/ping"), QUrl::TolerantMode));
    return request;
}

void DNetState::healthCheckAsync(int timeoutMs, QObject *context, std::function<void(bool)> done)
{
    if (!m_pingManager)
        m_pingManager = new QNetworkAccessManager(this);
    QNetworkReply *reply = m_pingManager->get(pingRequest());
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    auto report = std::make_shared<std::function<void(bool)>>(std::move(done));
    QPointer<QObject> guard(context);
    const auto finish = [reply, report, guard](bool ok) {
        reply->disconnect();
        reply->deleteLater();
        if (!ok)
            qCWarning(appLog) << "health check failed";
        if (guard && *report)
            (*report)(ok);
    };
    connect(reply, &QNetworkReply::finished, context, [reply, finish] {
        finish(reply->error() == QNetworkReply::NoError);
    });
    connect(timer, &QTimer::timeout, context, [reply, finish] {
        qCWarning(appLog) << "health timeout";
        // Reported first: cancelling makes the reply finish at once, and
        // that must not count as a second answer.
        finish(false);
        reply->abort();
    });
    timer->start(timeoutMs);
}

bool DNetState::healthCheck(int timeoutMs)
{
    QNetworkAccessManager manager;
    const QNetworkRequest request = pingRequest();
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    bool timedOut = true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        timer.stop();
        loop.quit();
        timedOut = false;
        qCWarning(appLog) << "health finished";
    });
    connect(&timer, &QTimer::timeout, &loop, [&] {
        loop.quit();
        // Cancelling makes the reply finish at once; that must not count as
        // an answer.
        reply->disconnect(&loop);
        reply->abort();
        timedOut = true;
        qCWarning(appLog) << "health timeout";
    });
    // A reply that failed before the loop starts (a malformed address) has
    // already finished and will not say so again.
    if (reply->isFinished()) {
        timedOut = false;
    } else {
        timer.start(timeoutMs);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }

    if (!timedOut && reply->error() == QNetworkReply::NoError)
        return true;
    qCDebug(appLog) << "QNetworkReply health Error";
    const char *name = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(reply->error());
    qCWarning(appLog) << "reply code:" << (name ? name : "UnknownNetworkError");
    return false;
}

ConnectivityCheck::Target DNetState::checkTarget() const
{
    ConnectivityCheck::Target target;
    target.host = m_host;
    target.tls = !m_plainTransport;
    bool ok = false;
    const uint port = m_port.toUInt(&ok);
    target.port = ok && port > 0 && port < 65536 ? quint16(port) : quint16(target.tls ? 443 : 80);
    return target;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/connectivitycheck.h"

#include "common/logcategory.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QHostAddress>
#include <QHostInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslSocket>
#include <QTimer>

namespace {
// Works out, one step at a time, why the support server cannot be reached. It asks the network
// service over the system D-Bus for its state and connectivity, then resolves the server's host
// name, then opens a TCP connection (and TLS when the target uses it), and finally sends an HTTP
// GET to /api/ping. The first step that fails decides the verdict. Each step either starts the
// next one or calls conclude(), which tears down the lookup, socket and reply, fills in the Result
// and emits finished. Every step's timeout runs on one shared single-shot timer, and all steps
// share one overall time budget. A generation counter, raised by start() and cancel(), lets
// callbacks left over from an earlier run see that they are stale and return. sentence() turns a
// Result into a sentence the user can read.
const QString kNmService = QStringLiteral("org.freedesktop.NetworkManager");
const QString kNmPath = QStringLiteral("/org/freedesktop/NetworkManager");
const QString kNmInterface = QStringLiteral("org.freedesktop.NetworkManager");

// NMState
constexpr uint kStateConnectedLocal = 50;
// The network-service answer uses these constants by comparison only: a state below
// kStateConnectedLocal counts as offline, and the local and site states count as a limited
// network.
constexpr uint kStateConnectedSite = 60;
// NMConnectivityState
constexpr uint kConnectivityNone = 1;
constexpr uint kConnectivityPortal = 2;
constexpr uint kConnectivityLimited = 3;

// Hand-over answers of "/im/v1/turn_agent".
constexpr int kAgentBusy = 2001;
constexpr int kAgentUnavailable = 2002;

// The name comes from the enum's meta-object; a value that has no key falls back to its decimal
// number, so log lines and details always carry some text.
template<typename E>
QString enumName(E value)
{
    const char *key = QMetaEnum::fromType<E>().valueToKey(int(value));
    return key ? QString::fromLatin1(key) : QString::number(int(value));
}
} // namespace

ConnectivityCheck::ConnectivityCheck(QObject *parent)
    : QObject(parent)
    , m_bus(QDBusConnection::systemBus())
{
    // Registering Result lets finished carry it across queued connections.
    qRegisterMetaType<ConnectivityCheck::Result>();
    // One timer serves every step; armStep swaps its handler and interval each time a new step
    // begins.
    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setTimerType(Qt::PreciseTimer);
}

ConnectivityCheck::~ConnectivityCheck()
{
    cleanUp();
}

// A run can be restarted while it is still going. cleanUp drops the old run's lookup, socket and
// reply, and raising the generation makes any of their callbacks that are already queued return
// without effect. m_clock starts the overall budget that remainingMs counts against.
void ConnectivityCheck::start()
{
    cleanUp();
    ++m_generation;
    m_running = true;
    m_result = Result();
    m_clock.start();
    startNetworkService();
}

// Ends a run quietly: finished is not emitted, and the raised generation mutes the callbacks still
// outstanding.
void ConnectivityCheck::cancel()
{
    if (!m_running)
        return;
    ++m_generation;
    cleanUp();
    m_running = false;
}

// Caps one step's timeout by what is left of the total budget. For example, with totalMs 10000,
// 9200 ms elapsed and stepMs 3000, 800 ms are left, so 800 is returned; once the budget is spent
// it returns 0 and the timer fires at once.
int ConnectivityCheck::remainingMs(int stepMs) const
{
    const qint64 left = qMax<qint64>(0, m_limits.totalMs - m_clock.elapsed());
    return int(qMin<qint64>(stepMs, left));
}

void ConnectivityCheck::armStep(int ms, const std::function<void()> &onTimeout)
{
    // Removing the previous step's handler means only the current step's timeout can conclude. The
    // captured generation also stops a timeout queued by an earlier run.
    m_stepTimer->disconnect();
    const quint64 generation = m_generation;
    connect(m_stepTimer, &QTimer::timeout, this, [this, generation, onTimeout] {
        if (generation == m_generation && m_running)
            onTimeout();
    });
    m_stepTimer->start(remainingMs(ms));
}

// disconnect(this) comes before abort(), so any error or finished signal that aborting emits
// reaches none of this object's handlers. deleteLater is used because cleanUp is reached through
// conclude from inside those objects' own signal handlers.
void ConnectivityCheck::cleanUp()
{
    m_stepTimer->stop();
    m_stepTimer->disconnect();
    // A value of -1 means no lookup is pending.
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
}

// Only the first conclusion of a run counts: once m_running is false, later calls do nothing, so
// finished is emitted once per run. Fields filled in by earlier steps (portalUrl,
// certificateErrors, httpStatus) are kept, because only start() resets m_result.
void ConnectivityCheck::conclude(Verdict verdict, Step step, const QString &detail)
{
    if (!m_running)
        return;
    cleanUp();
    m_running = false;
    m_result.verdict = verdict;
    m_result.step = step;
    m_result.detail = detail;
    m_result.elapsedMs = m_clock.elapsed();
    qCInfo(appLog).noquote() << "connectivity check:" << enumName(verdict) << "at" << enumName(step) << "after"
                             << m_result.elapsedMs << "ms" << detail;
    Q_EMIT finished(m_result);
}

// --- 1. the network service ------------------------------------------------

void ConnectivityCheck::startNetworkService()
{
    // A single GetAll call fetches every property of the network service. The D-Bus call's own
    // timeout serves as this step's deadline, so no step timer is armed here.
    QDBusMessage call = QDBusMessage::createMethodCall(kNmService, kNmPath,
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("GetAll"));
    call << kNmInterface;
    const int ms = remainingMs(m_limits.networkServiceMs);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, ms), this);
    const quint64 generation = m_generation;
    // A D-Bus error, including no service on the bus or a timeout, is not a verdict. It counts as
    // "no network service" and the check moves on to the server itself.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (generation != m_generation || !m_running)
            return;
        const QDBusPendingReply<QVariantMap> reply = *w;
        if (reply.isError()) {
            qCInfo(appLog).noquote() << "connectivity check: no network service:" << reply.error().message();
            networkServiceAnswered(QVariantMap(), false);
        } else {
            networkServiceAnswered(reply.value(), true);
        }
    });
}

void ConnectivityCheck::networkServiceAnswered(const QVariantMap &properties, bool present)
{
    if (present) {
        // A missing property reads as 0. A reply without State therefore falls below
        // kStateConnectedLocal and concludes Offline.
        const uint state = properties.value(QStringLiteral("State")).toUInt();
        const uint connectivity = properties.value(QStringLiteral("Connectivity")).toUInt();
        const QString detail = QStringLiteral("state %1, connectivity %2").arg(state).arg(connectivity);
        // The order of these checks decides overlapping cases. Offline wins over everything else,
        // and a portal wins over the limited-network check below.
        if (state < kStateConnectedLocal || connectivity == kConnectivityNone) {
            conclude(Verdict::Offline, Step::NetworkService, detail);
            return;
        }
        if (connectivity == kConnectivityPortal) {
            // The network service probes this address; behind a portal the
            // probe is redirected to the portal's sign-in page, so opening
            // it in a browser leads there.
            const QUrl url(properties.value(QStringLiteral("ConnectivityCheckUri")).toString());
            // Only an absolute, valid URL is kept; otherwise portalUrl stays empty and the verdict
            // is still Portal.
            if (url.isValid() && !url.isRelative())
                m_result.portalUrl = url;
            conclude(Verdict::Portal, Step::NetworkService, detail);
            return;
        }
        // A local or site state counts as limited even when connectivity reports something other
        // than limited.
        if (connectivity == kConnectivityLimited || state == kStateConnectedLocal || state == kStateConnectedSite) {
            conclude(Verdict::LimitedNetwork, Step::NetworkService, detail);
            return;
        }
    }
    // Without a network service (or with full connectivity) the server
    // itself is asked.
    startResolve();
}

// --- 2. name resolution ----------------------------------------------------

void ConnectivityCheck::startResolve()
{
    QHostAddress literal;
    // A host that is already an address literal skips the lookup. An empty host fails setAddress,
    // so the empty check below still gets its turn.
    if (literal.setAddress(m_target.host)) {
        startConnection();
        return;
    }
    if (m_target.host.isEmpty()) {
        conclude(Verdict::NameNotResolved, Step::NameResolution, QStringLiteral("no server host configured"));
        return;
    }
    // The timer is armed before the lookup starts. If it fires, conclude's cleanUp aborts the
    // lookup through m_lookupId.
    armStep(m_limits.resolveMs, [this] {
        conclude(Verdict::NameNotResolved, Step::NameResolution, QStringLiteral("name resolution timed out"));
    });
    const quint64 generation = m_generation;
    m_lookupId = QHostInfo::lookupHost(m_target.host, this, [this, generation](const QHostInfo &info) {
        if (generation != m_generation || !m_running)
            return;
        // Clearing the id keeps cleanUp from aborting a lookup that has already finished.
        m_lookupId = -1;
        m_stepTimer->stop();
        // A lookup that succeeds but returns no address still counts as a resolution failure.
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            conclude(Verdict::NameNotResolved, Step::NameResolution, info.errorString());
            return;
        }
        startConnection();
    });
}

// --- 3. TCP and TLS ---------------------------------------------------------

void ConnectivityCheck::startConnection()
{
    // Every handler captures this socket and compares it with m_socket, so signals from a socket
    // already replaced or torn down are ignored.
    m_socket = new QSslSocket(this);
    QSslSocket *socket = m_socket;
    const bool tls = m_target.tls;

    armStep(m_limits.connectMs, [this] {
        conclude(Verdict::ConnectionTimeout, Step::Connection, QStringLiteral("no TCP connection in time"));
    });
    // On a TLS target, TCP success re-arms the timer with the TLS budget before the handshake
    // begins on the connected socket.
    connect(socket, &QAbstractSocket::connected, this, [this, socket, tls] {
        if (socket != m_socket || !m_running)
            return;
        if (!tls) {
            startPing();
            return;
        }
        armStep(m_limits.tlsMs, [this] {
            conclude(Verdict::TlsFailed, Step::Connection, QStringLiteral("TLS handshake timed out"));
        });
        socket->startClientEncryption();
    });
    connect(socket, &QSslSocket::encrypted, this, [this, socket] {
        if (socket == m_socket && m_running)
            startPing();
    });
    // No certificate error is ignored here, so any sslErrors signal ends the run. Each error code
    // is kept so that sentence() can name the most telling one.
    connect(socket, qOverload<const QList<QSslError> &>(&QSslSocket::sslErrors), this,
            [this, socket](const QList<QSslError> &errors) {
                if (socket != m_socket || !m_running)
                    return;
                QStringList texts;
                for (const QSslError &error : errors) {
                    m_result.certificateErrors << error.error();
                    texts << error.errorString();
                }
                conclude(Verdict::CertificateRejected, Step::Connection, texts.join(QStringLiteral("; ")));
            });
    // The socket resolves the name again on its own, so HostNotFoundError still maps to name
    // resolution. Errors not listed below, such as a socket timeout, count as ConnectionTimeout.
    connect(socket, &QAbstractSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError error) {
        if (socket != m_socket || !m_running)
            return;
        const QString detail = enumName(error) + QStringLiteral(": ") + socket->errorString();
        switch (error) {
        case QAbstractSocket::ConnectionRefusedError:
            conclude(Verdict::ConnectionRefused, Step::Connection, detail);
            break;
        case QAbstractSocket::HostNotFoundError:
            conclude(Verdict::NameNotResolved, Step::NameResolution, detail);
            break;
        case QAbstractSocket::ProxyAuthenticationRequiredError:
        case QAbstractSocket::ProxyConnectionRefusedError:
        case QAbstractSocket::ProxyConnectionClosedError:
        case QAbstractSocket::ProxyConnectionTimeoutError:
        case QAbstractSocket::ProxyNotFoundError:
        case QAbstractSocket::ProxyProtocolError:
            conclude(Verdict::ProxyFailed, Step::Connection, detail);
            break;
        case QAbstractSocket::SslHandshakeFailedError:
        case QAbstractSocket::SslInternalError:
        case QAbstractSocket::SslInvalidUserDataError:
            conclude(Verdict::TlsFailed, Step::Connection, detail);
            break;
        // A close after encryption, or on a plain connection, is ServerSilent; a close before
        // encryption on a TLS target is TlsFailed.
        case QAbstractSocket::RemoteHostClosedError:
            // Closed during the handshake: something other than the
            // support server answers on that port.
            conclude(socket->isEncrypted() || !m_target.tls ? Verdict::ServerSilent : Verdict::TlsFailed,
                     Step::Connection, detail);
            break;
        default:
            conclude(Verdict::ConnectionTimeout, Step::Connection, detail);
            break;
        }
    });

    // The certificate is checked against the configured host name.
    if (tls)
        socket->setPeerVerifyName(m_target.host);
    socket->connectToHost(m_target.host, m_target.port);
}

// --- 4. the server's ping ---------------------------------------------------

void ConnectivityCheck::startPing()
{
    // The probe socket has done its job of proving TCP and TLS work; the ping then goes through
    // the network manager on its own connection. Stopping the timer keeps the connect or TLS
    // timeout from firing before armStep replaces it.
    m_stepTimer->stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // The manager is created on the first ping and reused by later runs.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    QUrl url;
    url.setScheme(m_target.tls ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(m_target.host);
    url.setPort(m_target.port);
    url.setPath(QStringLiteral("/api/ping"));
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    // AlwaysNetwork makes the answer come from the server, never from a cache.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    m_reply = m_manager->get(request);
    QNetworkReply *reply = m_reply;

    armStep(m_limits.pingMs, [this] {
        conclude(Verdict::ServerSilent, Step::Ping, QStringLiteral("no answer to the ping in time"));
    });
    // A ping that succeeds is then qualified by m_agentAnswer: the busy and unavailable hand-over
    // codes turn it into NoAgentFree or NoAgentOnDuty, and any other value gives Reachable.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (reply != m_reply || !m_running)
            return;
        // Without an HTTP response the status reads 0 and falls through to the error check. The
        // status is checked first so that an answer of 400 or above, which the reply also reports
        // as an error, becomes ServerError with its code. For example, 503 is stored in httpStatus
        // and leads to the out-of-service sentence.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QNetworkReply::NetworkError error = reply->error();
        if (status >= 400) {
            m_result.httpStatus = status;
            conclude(Verdict::ServerError, Step::Ping, QStringLiteral("HTTP %1").arg(status));
            return;
        }
        if (error != QNetworkReply::NoError) {
            const QString detail = enumName(error) + QStringLiteral(": ") + reply->errorString();
            // This test relies on the proxy errors forming one contiguous range in
            // QNetworkReply::NetworkError.
            if (error >= QNetworkReply::ProxyConnectionRefusedError && error <= QNetworkReply::ProxyAuthenticationRequiredError)
                conclude(Verdict::ProxyFailed, Step::Ping, detail);
            else
                conclude(Verdict::ServerSilent, Step::Ping, detail);
            return;
        }
        // --- 5. the chat's hand-over answer
        if (m_agentAnswer == kAgentBusy)
            conclude(Verdict::NoAgentFree, Step::Agent, QStringLiteral("hand-over answered 2001"));
        else if (m_agentAnswer == kAgentUnavailable)
            conclude(Verdict::NoAgentOnDuty, Step::Agent, QStringLiteral("hand-over answered 2002"));
        else
            conclude(Verdict::Reachable, Step::Ping);
    });
}

// --- the sentence -------------------------------------------------------------

QString ConnectivityCheck::sentence(const Result &result, const Target &target)
{
    // Verdicts that name the server insert target.host.
    const QString host = target.host;
    switch (result.verdict) {
    case Verdict::None:
        return tr("Checking the connection…");
    case Verdict::Reachable:
        return tr("The support server answers: the connection works now.");
    case Verdict::Offline:
        return tr("This computer is not connected to a network.");
    case Verdict::LimitedNetwork:
        return tr("This computer is connected to a network, but the network does not reach the internet.");
    case Verdict::Portal:
        return tr("The network asks you to sign in on its own page before it lets you reach the internet.");
    case Verdict::NameNotResolved:
        return tr("The support server's name %1 cannot be looked up: name resolution (DNS) does not work on this network.")
            .arg(host);
    case Verdict::ConnectionRefused:
        return tr("The support server %1 refuses connections: the service is down.").arg(host);
    case Verdict::ConnectionTimeout:
        return tr("The support server %1 cannot be reached: a firewall may be blocking the way, or the server is down.")
            .arg(host);
    case Verdict::ProxyFailed:
        return tr("The proxy server this computer uses does not let the connection through.");
    case Verdict::CertificateRejected: {
        // When several errors are present, the first match in this order wins: expired, then name
        // mismatch, then self-signed. A certificate that is both expired and issued to another
        // name gets the expired sentence.
        const QList<QSslError::SslError> &errors = result.certificateErrors;
        if (errors.contains(QSslError::CertificateExpired))
            return tr("The support server's certificate has expired, so the connection is not safe.");
        if (errors.contains(QSslError::HostNameMismatch))
            return tr("The support server's certificate is made out to another name, so the connection is not safe.");
        if (errors.contains(QSslError::SelfSignedCertificate) || errors.contains(QSslError::SelfSignedCertificateInChain))
            return tr("The support server's certificate is self-signed and not trusted, so the connection is not safe.");
        return tr("The support server's certificate is not trusted, so the connection is not safe.");
    }
    case Verdict::TlsFailed:
        return tr("A secure connection to the support server could not be set up.");
    case Verdict::ServerError:
        // 503 gets its own wording; any other status is shown in the general sentence.
        if (result.httpStatus == 503)
            return tr("The support server is reachable but out of service for now (HTTP 503).");
        return tr("The support server is reachable but answers with an error (HTTP %1).").arg(result.httpStatus);
    case Verdict::ServerSilent:
        return tr("The support server accepts the connection but does not answer.");
    case Verdict::NoAgentFree:
        return tr("The support server works, but every agent is busy right now.");
    case Verdict::NoAgentOnDuty:
        return tr("The support server works, but no agent is at work right now.");
    }
    // Every listed verdict returns above, so this line is reached only for a value outside the
    // enum.
    return QString();
}

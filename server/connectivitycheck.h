// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QCoreApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QSslSocket;
class QTimer;

/*
 * Why the support server cannot be reached, in one sentence.
 *
 * The check walks the road a request takes and stops at the first step that
 * fails:
 *
 *   1. the network service: its state and connectivity (none, portal,
 *      limited, full), and for a portal the address to sign in at;
 *   2. name resolution of the server's host;
 *   3. a TCP connection to the server's port, then TLS when the server is
 *      reached over https (certificate problems named);
 *   4. the server's "/api/ping": answered, answered with an HTTP error, or
 *      not at all;
 *   5. when the chat asked for an agent: the answer it got.
 *
 * Every step has its own time limit and the whole check one more, so a
 * verdict is there within totalLimitMs whatever the cause. Nothing blocks:
 * the steps run on the event loop of the thread the check lives in (name
 * resolution in Qt's lookup threads), so it may run on the GUI thread.
 */
class ConnectivityCheck : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ConnectivityCheck)

public:
    enum class Verdict {
        None,             // not run yet, or still running
        Reachable,        // everything answered
        Offline,          // the network service says there is no network
        LimitedNetwork,   // connected, but without internet access
        Portal,           // a captive portal wants a sign-in first
        NameNotResolved,  // the host name does not resolve
        ConnectionRefused,
        ConnectionTimeout,
        ProxyFailed,
        CertificateRejected,
        TlsFailed,
        ServerError,      // answered with an HTTP error status
        ServerSilent,     // accepted the connection but sent no answer
        NoAgentFree,      // the chat's hand-over: every agent busy
        NoAgentOnDuty,    // the chat's hand-over: no agent at work
    };
    Q_ENUM(Verdict)

    enum class Step { NetworkService, NameResolution, Connection, Ping, Agent };
    Q_ENUM(Step)

    struct Target
    {
        QString host;
        quint16 port = 0;
        bool tls = true; // https: TLS with certificate checks; false: plain http
    };

    struct Result
    {
        Verdict verdict = Verdict::None;
        Step step = Step::NetworkService; // where the check stopped
        QUrl portalUrl;                   // Portal: where to sign in (may be empty)
        int httpStatus = 0;               // ServerError
        QList<QSslError::SslError> certificateErrors; // CertificateRejected
        QString detail;                   // technical detail for the log
        qint64 elapsedMs = 0;
    };

    // Time limits, milliseconds.
    struct Limits
    {
        int networkServiceMs = 500;
        int resolveMs = 1200;
        int connectMs = 1200;
        int tlsMs = 1200;
        int pingMs = 1500;
        int totalMs = 2900;
    };

    explicit ConnectivityCheck(QObject *parent = nullptr);
    ~ConnectivityCheck() override;

    void setTarget(const Target &target) { m_target = target; }
    Target target() const { return m_target; }
    void setLimits(const Limits &limits) { m_limits = limits; }
    Limits limits() const { return m_limits; }
    // The bus the network service is asked on (the system bus by default).
    void setBus(const QDBusConnection &bus) { m_bus = bus; }
    // The answer code of the chat's last hand-over request (2001 busy, 2002
    // unavailable; 0: the chat did not ask).
    void setAgentAnswer(int code) { m_agentAnswer = code; }

    bool isRunning() const { return m_running; }
    Result result() const { return m_result; }

    // The verdict in one sentence for the user.
    static QString sentence(const Result &result, const Target &target);
    // Verdicts after which signing in at the portal is the way on.
    static bool offersPortalSignIn(const Result &result) { return result.verdict == Verdict::Portal; }

public Q_SLOTS:
    // Starts a check; one already running is abandoned first.
    void start();
    void cancel();

Q_SIGNALS:
    void finished(const ConnectivityCheck::Result &result);

private:
    void startNetworkService();
    void networkServiceAnswered(const QVariantMap &properties, bool present);
    void startResolve();
    void startConnection();
    void startPing();
    void conclude(Verdict verdict, Step step, const QString &detail = QString());
    void armStep(int ms, const std::function<void()> &onTimeout);
    void cleanUp();
    int remainingMs(int stepMs) const;

    Target m_target;
    Limits m_limits;
    QDBusConnection m_bus;
    int m_agentAnswer = 0;

    bool m_running = false;
    quint64 m_generation = 0;
    Result m_result;
    QElapsedTimer m_clock;
    QTimer *m_stepTimer = nullptr;
    int m_lookupId = -1;
    QSslSocket *m_socket = nullptr;
    QNetworkAccessManager *m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
};

Q_DECLARE_METATYPE(ConnectivityCheck::Result)

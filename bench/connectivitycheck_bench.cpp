// SPDX-License-Identifier: GPL-3.0-or-later
// How long the connectivity check takes to its verdict, for every cause.
//
// Runs inside the test sandbox (fake network service, private buses) against
// the reference support server:
//   testing/sandbox/tss-sandbox -- build/bench/connectivitycheck_bench [--runs N]
// For each cause it runs the check N times (default 5) and prints the verdict,
// the median and the longest time to it, and the longest as a share of the
// 3 s goal. Exit status 1 when a verdict is wrong or a cause misses the goal.

#include "server/connectivitycheck.h"
#include "server/tests/testsupportserver.h"
#include "testing/support/fakeservices.h"
#include "testing/support/testutils.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QEventLoop>
#include <QJsonDocument>
#include <QMetaEnum>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using Verdict = ConnectivityCheck::Verdict;

namespace {
// The limit applies to the longest run of each cause, not the median, and it is also the divisor
// of the "of 3 s" column: a longest time of 1500 ms prints 0.50.
constexpr double kGoalMs = 3000;

// The Connectivity property is set first, and the network state only if that succeeded, because &&
// stops at the first false; either failure makes the cause's setup fail in main.
bool setConnectivity(uint state, uint connectivity)
{
    const QString nm = QStringLiteral("org.freedesktop.NetworkManager");
    return TssTest::FakeServices::setProperty(QDBusConnection::systemBus(), nm,
                                              QStringLiteral("/org/freedesktop/NetworkManager"), nm,
                                              QStringLiteral("Connectivity"), QVariant::fromValue(connectivity))
        && TssTest::FakeServices::setNetworkState(state);
}

// Each run builds a fresh check, so no state carries over between runs. The loop ends on finished
// or after 10 s, whichever comes first; on the timeout the Result is returned as it was
// default-constructed.
ConnectivityCheck::Result runOnce(const ConnectivityCheck::Target &target, int agentAnswer)
{
    ConnectivityCheck check;
    check.setTarget(target);
    check.setAgentAnswer(agentAnswer);
    ConnectivityCheck::Result result;
    QEventLoop loop;
    // Connected before start() so that a finished signal emitted during start() still reaches the
    // handler.
    QObject::connect(&check, &ConnectivityCheck::finished, &loop, [&](const ConnectivityCheck::Result &r) {
        result = r;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    check.start();
    loop.exec();
    return result;
}

// One row of the table in main. prepare sets up the environment once before the runs. target is a
// function rather than a value because some ports, such as silentPort, exist only after prepare
// has run. agentAnswer goes to setAgentAnswer and is 0 unless a row gives it.
struct Cause
{
    const char *name;
    Verdict expected;
    std::function<bool()> prepare;
    std::function<ConnectivityCheck::Target()> target;
    int agentAnswer = 0;
};
} // namespace

int main(int argc, char **argv)
{
    // The reference server is found in the checkout this was built from,
    // unless the test environment names another.
    if (qEnvironmentVariableIsEmpty("TSS_SOURCE_DIR"))
        qputenv("TSS_SOURCE_DIR", TSS_SOURCE_DIR);
    QCoreApplication app(argc, argv);
    int runs = 5;
    const QStringList args = app.arguments();
    // Arguments are read in pairs from index 1, and only "--runs N" counts. "--runs x" gives 0
    // runs: times stays empty, so the median and maximum print 0, and seen stays None, so every
    // cause reports MISSED.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--runs"))
            runs = args.at(i + 1).toInt();
    }
    // Exit status 2 marks a setup failure, kept apart from status 1, which means a goal or a
    // verdict was missed.
    if (!TssTest::inSandbox() || !TssTest::FakeServices::available()) {
        std::fprintf(stderr, "run inside tss-sandbox with its fake services (see the source)\n");
        return 2;
    }
    TestSupportServer server;
    if (!server.start())
        return 2;
    QTemporaryDir certs;
    const QString cert = certs.filePath(QStringLiteral("self.pem"));
    const QString key = certs.filePath(QStringLiteral("self.key"));
    // A throwaway key and certificate for the second server below. The check is expected to reject
    // that server's certificate, giving the CertificateRejected row.
    TssTest::runProgram(QStringLiteral("openssl"),
                        {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                         QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                         QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=localhost"),
                         QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert});
    TestSupportServer selfSigned({QStringLiteral("--tls"), QStringLiteral("--cert"), cert, QStringLiteral("--key"), key},
                                 true);
    if (!selfSigned.start())
        return 2;
    // Listening on port 0 picks a free loopback port, and closing the listener right away leaves a
    // port with nothing behind it, for the ConnectionRefused row.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const quint16 closedPort = probe.serverPort();
    probe.close();
    // Reset closes silent listeners: each cause that needs one opens it.
    quint16 silentPort = 0;

    const auto plain = [&] { return ConnectivityCheck::Target{server.host(), server.port(), false}; };
    const auto network = [](uint state, uint connectivity) {
        return [=] { return setConnectivity(state, connectivity); };
    };
    // server is captured by reference and the JSON literal's pointer by value. The faults are
    // parsed and installed only when prepare runs, which happens after server.reset() in the loop.
    const auto faults = [&](const char *json) {
        return [&server, json] {
            return setConnectivity(70, 4) && server.setFaults(QJsonDocument::fromJson(json).object());
        };
    };
    const auto full = network(70, 4);
    // The port from blackhole() is written to silentPort, and the target lambdas read it later. A
    // return value of 0 counts as a failed setup.
    const auto silent = [&] {
        silentPort = server.blackhole();
        return silentPort != 0 && setConnectivity(70, 4);
    };
    // The rows run in this order, each after server.reset(). "no agent free" is the only row that
    // gives an agent answer (2001); the others pass 0.
    const std::vector<Cause> causes = {
        {"no network", Verdict::Offline, network(20, 1), plain},
        {"captive portal", Verdict::Portal, network(70, 2), plain},
        {"limited network", Verdict::LimitedNetwork, network(60, 3), plain},
        {"unresolvable host", Verdict::NameNotResolved, full,
         [&] { return ConnectivityCheck::Target{QStringLiteral("support.tss-bench.invalid"), server.port(), false}; }},
        {"closed port", Verdict::ConnectionRefused, full,
         [&] { return ConnectivityCheck::Target{server.host(), closedPort, false}; }},
        {"silent listener (TLS)", Verdict::TlsFailed, silent,
         [&] { return ConnectivityCheck::Target{server.host(), silentPort, true}; }},
        {"silent listener (http)", Verdict::ServerSilent, silent,
         [&] { return ConnectivityCheck::Target{server.host(), silentPort, false}; }},
        {"self-signed certificate", Verdict::CertificateRejected, full,
         [&] { return ConnectivityCheck::Target{QStringLiteral("localhost"), selfSigned.port(), true}; }},
        {"server 503", Verdict::ServerError, faults(R"({"routes": {"/api/ping": {"status": 503}}})"), plain},
        {"ping never answered", Verdict::ServerSilent, faults(R"({"routes": {"/api/ping": {"hang": true}}})"), plain},
        {"no agent free", Verdict::NoAgentFree, faults("{}"), plain, 2001},
        {"reachable", Verdict::Reachable, faults("{}"), plain},
    };

    const QMetaEnum names = QMetaEnum::fromType<Verdict>();
    bool allGood = true;
    double worst = 0;
    std::printf("%-26s %-20s %10s %10s %8s\n", "cause", "verdict", "median ms", "max ms", "of 3 s");
    for (const Cause &cause : causes) {
        server.reset();
        if (!cause.prepare()) {
            std::fprintf(stderr, "%s: could not set the cause up\n", cause.name);
            return 2;
        }
        std::vector<double> times;
        Verdict seen = Verdict::None;
        // A wrong verdict ends this cause's runs at once. Its time is not recorded, and seen keeps
        // the wrong verdict for the printed row.
        for (int run = 0; run < runs; ++run) {
            const ConnectivityCheck::Result result = runOnce(cause.target(), cause.agentAnswer);
            seen = result.verdict;
            if (seen != cause.expected)
                break;
            times.push_back(double(result.elapsedMs));
        }
        std::sort(times.begin(), times.end());
        // The median is the element at size/2 of the sorted times: with 5 runs that is index 2,
        // the middle one; with 4 runs it is index 2, the upper of the two middle ones.
        const double med = times.empty() ? 0 : times[times.size() / 2];
        const double max = times.empty() ? 0 : times.back();
        worst = std::max(worst, max);
        // Both conditions must hold. A wrong verdict on the first run leaves max at 0, so the row
        // fails on its verdict alone.
        const bool ok = seen == cause.expected && max <= kGoalMs;
        allGood &= ok;
        std::printf("%-26s %-20s %10.0f %10.0f %7.2f %s\n", cause.name, names.valueToKey(int(seen)), med, max,
                    max / kGoalMs, ok ? "OK" : "MISSED");
    }
    TssTest::FakeServices::reset();
    // worst is the largest max over all causes, including those that missed, and allGood becomes
    // the exit status: 0 if every row passed, otherwise 1.
    std::printf("longest time to a verdict: %.0f ms (goal <= 3000 ms) %s\n", worst, allGood ? "OK" : "MISSED");
    return allGood ? 0 : 1;
}

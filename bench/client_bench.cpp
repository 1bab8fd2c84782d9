// SPDX-License-Identifier: GPL-3.0-or-later
// The server client's two speed goals, each measured side by side with a
// bare Qt peer in one run, which ends with both goals stated as ratios of
// the median times:
//
//   chat/ours/1000 vs chat/bare/1000
//     1000 chat messages, stop-and-wait, over loopback to the reference
//     server: through DSocketClient in its worker thread (as the program
//     runs it, reached by queued calls) against a bare QWebSocket that sends
//     each message when the previous one is acknowledged. Goal: our throughput
//     is at least 0.9 of the bare one (bare time / our time >= 0.9).
//
//   parseTree/ours/10000 vs parseTree/bare/10000
//     parseDeviceTree of a generated tree with 10 000 leaves against a bare
//     QJsonDocument parse of the same text. Goal: ours takes at most 1.5
//     times as long (devicetree_bench measures it on CPU time as well).
//
// Run: build-*/bench/client_bench (starts the reference server itself; needs
// /usr/bin/python3 with python3-aiohttp).
#include "bench/benchserver.h"
#include "server/dsocketclient.h"
#include "supportdata/devicetree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWebSocket>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 1000;
constexpr int kLeaves = 10000;
const QString kToken = QStringLiteral("ct-bench");

QString g_port;
int g_nextId = 0;

QByteArray chatMessage()
{
    return QJsonDocument(QJsonObject{{QStringLiteral("customer_token"), kToken},
                                     {QStringLiteral("im_sub_session_id"), QStringLiteral("bench")},
                                     {QStringLiteral("message_id"), QStringLiteral("b%1").arg(++g_nextId)},
                                     {QStringLiteral("type"), QStringLiteral("message")},
                                     {QStringLiteral("data"),
                                      QJsonObject{{QStringLiteral("content"), QStringLiteral("How do I set up a printer?")}}}})
        .toJson(QJsonDocument::Compact);
}

using BenchServer::ServerProcess;
using BenchServer::spin;

void chatOurs(benchmark::State &state)
{
    auto *client = new DSocketClient(QStringLiteral("127.0.0.1"), g_port);
    QThread thread;
    client->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, client, &QObject::deleteLater);
    thread.start();

    QObject receiver;
    int acknowledged = 0;
    int failed = 0;
    bool connected = false;
    QObject::connect(client, &DSocketClient::socketCreated, &receiver, [&] { connected = true; });
    QObject::connect(client, &DSocketClient::receiveMessageRet, &receiver, [&] { ++acknowledged; });
    QObject::connect(client, &DSocketClient::receiveMessageFailedRet, &receiver, [&] { ++failed; });
    QMetaObject::invokeMethod(client, "createSocket", Qt::QueuedConnection, Q_ARG(QString, kToken));
    if (!spin([&] { return connected; }, 10000)) {
        state.SkipWithError("the chat socket did not open");
    } else {
        for (auto _ : state) {
            acknowledged = 0;
            // Handed over all at once, as queued calls: the client's queue
            // decides when each one leaves.
            for (int i = 0; i < kMessages; ++i)
                QMetaObject::invokeMethod(client, "sendMessage", Qt::QueuedConnection, Q_ARG(QByteArray, chatMessage()));
            if (!spin([&] { return acknowledged + failed >= kMessages; })) {
                state.SkipWithError("acknowledgements missing");
                break;
            }
        }
        if (failed)
            state.SkipWithError("messages timed out");
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    QMetaObject::invokeMethod(client, "closeSocket", Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

void chatBare(benchmark::State &state)
{
    QWebSocket socket;
    int acknowledged = 0;
    bool connected = false;
    QObject::connect(&socket, &QWebSocket::connected, [&] { connected = true; });
    QObject::connect(&socket, &QWebSocket::textMessageReceived, [&](const QString &text) {
        const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
        if (frame.contains(QStringLiteral("customer_token")) || !frame.contains(QStringLiteral("message_id")))
            return;
        if (++acknowledged < kMessages)
            socket.sendTextMessage(QString::fromUtf8(chatMessage()));
    });
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:") + g_port + QStringLiteral("/im/v1/chat?customer_token=")
                     + kToken));
    if (!spin([&] { return connected; }, 10000)) {
        state.SkipWithError("the chat socket did not open");
        return;
    }
    for (auto _ : state) {
        acknowledged = 0;
        socket.sendTextMessage(QString::fromUtf8(chatMessage()));
        if (!spin([&] { return acknowledged >= kMessages; })) {
            state.SkipWithError("acknowledgements missing");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
    socket.close();
}

// A tree of 10 top categories x 10 middles x 100 leaves, names in all six
// languages, QR codes on every level (the second top-level one the skipped
// "Official Community"), as the server sends it: one normalised line.
QByteArray generatedTree()
{
    static const QByteArray text = [] {
        const auto names = [](const QString &base) {
            return QJsonObject{{QStringLiteral("name"), QString(base + QStringLiteral(" \u4e2d"))},
                               {QStringLiteral("tname"), QString(base + QStringLiteral(" \u7e41"))},
                               {QStringLiteral("hname"), QString(base + QStringLiteral(" \u6e2f"))},
                               {QStringLiteral("ename"), base},
                               {QStringLiteral("wname"), QString(base + QStringLiteral(" \u0626"))},
                               {QStringLiteral("zname"), QString(base + QStringLiteral(" \u0f56"))}};
        };
        const auto qr = [&](const QString &base, int count) {
            QJsonArray codes;
            for (int i = 0; i < count; ++i) {
                QJsonObject code = names(i == 1 ? QStringLiteral("Official Community") : base + QString::number(i));
                code.insert(QStringLiteral("url"), QStringLiteral("http://127.0.0.1/qrcode/%1-%2.png").arg(base).arg(i));
                codes.append(code);
            }
            return codes;
        };
        QJsonArray tops;
        int agent = 1000;
        for (int t = 0; t < 10; ++t) {
            QJsonObject top = names(QStringLiteral("Top %1").arg(t));
            top.insert(QStringLiteral("qr_codes"), qr(QStringLiteral("t%1").arg(t), 3));
            QJsonArray middles;
            for (int m = 0; m < 10; ++m) {
                QJsonObject middle = names(QStringLiteral("Middle %1.%2").arg(t).arg(m));
                middle.insert(QStringLiteral("qr_codes"), qr(QStringLiteral("m%1.%2").arg(t).arg(m), m % 2 ? 2 : 0));
                QJsonArray leaves;
                for (int l = 0; l < kLeaves / 100; ++l) {
                    QJsonObject leaf = names(QStringLiteral("Leaf %1.%2.%3").arg(t).arg(m).arg(l));
                    leaf.insert(QStringLiteral("agent_id"), ++agent);
                    leaf.insert(QStringLiteral("qr_codes"), qr(QStringLiteral("l%1").arg(agent), l % 5 ? 0 : 1));
                    leaves.append(leaf);
                }
                middle.insert(QStringLiteral("min_cateories"), leaves);
                middles.append(middle);
            }
            top.insert(QStringLiteral("mid_cateories"), middles);
            tops.append(top);
        }
        QJsonObject root;
        root.insert(QStringLiteral("max_categories"), tops);
        return QJsonDocument(root).toJson(QJsonDocument::Compact);
    }();
    return text;
}

void parseTreeOurs(benchmark::State &state)
{
    const QByteArray text = generatedTree();
    Devicetree store;
    store.setUiLanguages({QStringLiteral("en-US")});
    for (auto _ : state)
        store.parseDeviceTree(text);
    if (store.topNames().size() != 10)
        state.SkipWithError("the tree was not parsed");
    state.SetBytesProcessed(state.iterations() * text.size());
}

void parseTreeBare(benchmark::State &state)
{
    const QByteArray text = generatedTree();
    for (auto _ : state) {
        QJsonDocument doc = QJsonDocument::fromJson(text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(state.iterations() * text.size());
}

} // namespace

// Repetitions run in random interleaved order (see main), so that the load
// of a shared machine and a server that slows down over a run hit both sides
// alike; the ratios are taken from the medians.
BENCHMARK(chatOurs)->Name("chat/ours/1000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(9);
BENCHMARK(chatBare)->Name("chat/bare/1000")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3)->Repetitions(9);
BENCHMARK(parseTreeOurs)->Name("parseTree/ours/10000")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(9);
BENCHMARK(parseTreeBare)->Name("parseTree/bare/10000")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.2)->Repetitions(9);

namespace {

// The console table, then each goal as the ratio of the median times.
class GoalReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                m_median[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto time = [this](const char *name) {
            const auto it = m_median.find(name);
            return it == m_median.end() ? 0.0 : it->second;
        };
        const double chatOurs = time("chat/ours/1000");
        const double chatBare = time("chat/bare/1000");
        const double treeOurs = time("parseTree/ours/10000");
        const double treeBare = time("parseTree/bare/10000");
        std::printf("\nGoals (median wall-clock times):\n");
        if (chatOurs > 0 && chatBare > 0)
            std::printf("  chat throughput, DSocketClient / bare QWebSocket: %.2f (goal >= 0.90)\n", chatBare / chatOurs);
        if (treeOurs > 0 && treeBare > 0)
            std::printf("  tree parse time, parseDeviceTree / bare QJsonDocument: %.2f (goal <= 1.50)\n", treeOurs / treeBare);
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> m_median;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "client_bench: the reference support server did not start\n");
        return 1;
    }
    g_port = server.port();
    std::vector<char *> args(argv, argv + argc);
    char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    GoalReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The chat controller's speed goal, measured side by side with the client
// alone in one run:
//
//   conversation/controller/1000 vs conversation/client/1000
//     1000 chat messages over loopback to the reference server. Controller:
//     each one typed into the Online Support page's input and sent with the
//     Send action, kept in the outbox and the history, shown in the page and
//     counted once the page has been told it was delivered (the page calls
//     as the view builds them; the web engine's own drawing is not part of
//     it). Client: the same number of messages handed straight to
//     DSocketClient, counted on its acknowledgements. Both go through
//     DSocketClient in its worker thread, stop-and-wait.
//     Goal: the controller takes at most 1.5 times as long.
//
// Run: build-*/bench/conversation_bench (starts the reference server itself; needs
// /usr/bin/python3 with python3-aiohttp).
#include "chat/chatsession.h"
#include "chat/chatview.h"
#include "chat/customerchatwidget.h"
#include "bench/benchserver.h"
#include "server/dsocketclient.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int kMessages = 1000;
const QString kText = QStringLiteral("How do I set up a printer?");

QString g_port;
int g_nextId = 0;

using BenchServer::ServerProcess;
using BenchServer::spin;

// A round of the conversation may take long on a loaded machine.
constexpr int kRoundMs = 120000;

struct ClientThread
{
    ClientThread()
    {
        client = new DSocketClient(QStringLiteral("127.0.0.1"), g_port);
        client->moveToThread(&thread);
        QObject::connect(&thread, &QThread::finished, client, &QObject::deleteLater);
        thread.start();
    }
    ~ClientThread()
    {
        QMetaObject::invokeMethod(client, "closeSocket", Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
    QThread thread;
    DSocketClient *client;
};

void conversationClient(benchmark::State &state)
{
    ClientThread t;
    QObject receiver;
    int acknowledged = 0;
    int failed = 0;
    bool connected = false;
    QObject::connect(t.client, &DSocketClient::socketCreated, &receiver, [&] { connected = true; });
    QObject::connect(t.client, &DSocketClient::receiveMessageRet, &receiver, [&] { ++acknowledged; });
    QObject::connect(t.client, &DSocketClient::receiveMessageFailedRet, &receiver, [&] { ++failed; });
    QMetaObject::invokeMethod(t.client, "createSocket", Qt::QueuedConnection,
                              Q_ARG(QString, QStringLiteral("tarvo-bench-client")));
    if (!spin([&] { return connected; }, 10000)) {
        state.SkipWithError("the chat socket did not open");
        return;
    }
    for (auto _ : state) {
        acknowledged = 0;
        for (int i = 0; i < kMessages; ++i) {
            const QByteArray body =
                QJsonDocument(QJsonObject{{QStringLiteral("customer_token"), QStringLiteral("tarvo-bench-client")},
                                          {QStringLiteral("im_sub_session_id"), 7000001},
                                          {QStringLiteral("message_id"), QStringLiteral("c%1").arg(++g_nextId)},
                                          {QStringLiteral("type"), QStringLiteral("message")},
                                          {QStringLiteral("data"), QJsonObject{{QStringLiteral("content"), kText}}}})
                    .toJson(QJsonDocument::Compact);
            QMetaObject::invokeMethod(t.client, "sendMessage", Qt::QueuedConnection, Q_ARG(QByteArray, body));
        }
        if (!spin([&] { return acknowledged + failed >= kMessages; }, kRoundMs)) {
            state.SkipWithError("acknowledgements missing");
            break;
        }
    }
    if (failed)
        state.SkipWithError("messages timed out");
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void conversationController(benchmark::State &state)
{
    ClientThread t;
    CustomerChatWidget chat;
    chat.session()->environment().online = [] { return true; };
    DSocketClient *c = t.client;
    QObject::connect(c, &DSocketClient::receiveMessage, &chat, &CustomerChatWidget::recieveMessage);
    QObject::connect(c, &DSocketClient::receiveMessageRet, &chat, &CustomerChatWidget::recieveMessageRet);
    QObject::connect(c, &DSocketClient::receiveMessageFailedRet, &chat, &CustomerChatWidget::receiveMessageFailedRet);
    QObject::connect(c, &DSocketClient::socketCreated, &chat, &CustomerChatWidget::createSocketSlot);
    QObject::connect(c, &DSocketClient::robotSessionData, &chat, &CustomerChatWidget::robotSessionData);
    QObject::connect(&chat, &CustomerChatWidget::createSocket, c, &DSocketClient::createSocket);
    QObject::connect(&chat, &CustomerChatWidget::sendMessageSignals, c, &DSocketClient::sendMessage);
    QObject::connect(&chat, &CustomerChatWidget::sendStartRobotSession, c, &DSocketClient::createRobotSession);

    int delivered = 0;
    int failed = 0;
    bool connected = false;
    QObject::connect(c, &DSocketClient::socketCreated, &chat, [&] { connected = true; });
    QObject::connect(chat.view(), &ChatView::pageCall, &chat, [&](const QString &script) {
        if (!script.startsWith(QLatin1String("sendStatus(")))
            return;
        if (script.contains(QLatin1String("\"success\"")))
            ++delivered;
        else
            ++failed;
    });
    chat.startRobotSessionIfNone();
    if (!spin([&] { return connected; }, 10000)) {
        state.SkipWithError("the chat socket did not open");
        return;
    }
    for (auto _ : state) {
        delivered = 0;
        for (int i = 0; i < kMessages; ++i) {
            chat.input()->setPlainText(kText);
            QMetaObject::invokeMethod(&chat, "sendInput");
        }
        if (!spin([&] { return delivered + failed >= kMessages; }, kRoundMs)) {
            state.SkipWithError("deliveries missing");
            break;
        }
    }
    if (failed)
        state.SkipWithError("messages timed out");
    state.SetItemsProcessed(state.iterations() * kMessages);
}

} // namespace

BENCHMARK(conversationController)->Name("conversation/controller/1000")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(2)->Repetitions(7);
BENCHMARK(conversationClient)->Name("conversation/client/1000")->Unit(benchmark::kMillisecond)
    ->UseRealTime()->Iterations(2)->Repetitions(7);

namespace {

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
        const double controller = m_median["conversation/controller/1000"];
        const double client = m_median["conversation/client/1000"];
        std::printf("\nGoal (median wall-clock times):\n");
        if (controller > 0 && client > 0)
            std::printf("  1000 messages, controller and page / client alone: %.2f (goal <= 1.50)\n",
                        controller / client);
        std::fflush(stdout);
    }

private:
    std::map<std::string, double> m_median;
};

} // namespace

int main(int argc, char **argv)
{
    // The history, the outbox and the cache of this run stay in a folder of
    // its own; the page is built without a display.
    QTemporaryDir home;
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    qputenv("XDG_CACHE_HOME", home.filePath(QStringLiteral("cache")).toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TSS_CHAT_MODULE", "none");
    QApplication app(argc, argv);
    ServerProcess server;
    if (!server.start()) {
        std::fprintf(stderr, "conversation_bench: the reference support server did not start\n");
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

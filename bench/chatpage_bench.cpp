// SPDX-License-Identifier: GPL-3.0-or-later
// The chat page under load, in the real web view of the program's module:
//
//   page memory   2 000 messages shown one by one (as the program shows
//                 them); the memory of the page's processes (the renderer
//                 and its helpers) before, after 1 000 and after 2 000.
//                 Goal: it grows by at most 5 MB per 1 000 messages.
//   history       opening the history with 1 000 and with 100 000 records
//                 over 30 days: from the request to the first records
//                 shown. Goal: the large history takes at most 1.5 times as
//                 long as the small one.
//
// Run it in the sandbox with a display (it puts the checkout's page into the
// private product folder):
//   testing/sandbox/tss-sandbox --display -- build/bench/chatpage_bench
// With TSS_BENCH_IN_PAGE=1 the messages are made by one script inside the
// page instead of one script call each: what the page itself keeps, without
// what the web engine keeps of every script it was given.
#include "chat/chatchannel.h"
#include "chat/chatrecord.h"
#include "chat/chatview.h"
#include "chat/historypager.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

const QString kWebDir = QStringLiteral("/usr/share/tarvo-service-support/web");

QVariant js(QWebEngineView *web, const QString &script)
{
    QVariant result;
    bool done = false;
    web->page()->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done; }, 60000);
    return result;
}

// Proportional set size of every process below this one (the web engine's
// zygote, renderer and GPU processes), in kB.
qint64 childrenMemoryKb()
{
    QHash<int, int> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toInt());
    }
    const int self = int(getpid());
    qint64 total = 0;
    for (auto it = parentOf.constBegin(); it != parentOf.constEnd(); ++it) {
        int p = it.value();
        for (int depth = 0; p > 1 && p != self && depth < 16; ++depth)
            p = parentOf.value(p);
        if (p != self)
            continue;
        QFile smaps(QStringLiteral("/proc/%1/smaps_rollup").arg(it.key()));
        if (!smaps.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : smaps.readAll().split('\n')) {
            if (line.startsWith("Pss:"))
                total += line.mid(4).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return total;
}

qint64 settledMemoryKb(QWebEngineView *web)
{
    // Let the page lay out and collect what it let go.
    js(web, QStringLiteral("window.gc ? gc() : 0"));
    QTest::qWait(1500);
    const qint64 kb = childrenMemoryKb();
    std::printf("    %.1f MB; script heap %.1f MB, %d elements\n", kb / 1024.0,
                js(web, QStringLiteral("performance.memory ? performance.memory.usedJSHeapSize : 0")).toDouble() / 1048576.0,
                js(web, QStringLiteral("document.getElementsByTagName('*').length")).toInt());
    return kb;
}

QJsonObject message(int i)
{
    ChatRecord r;
    r.name = i % 2 ? QStringLiteral("alice") : QStringLiteral("Tarvo Assistant");
    r.direct = i % 2 ? QStringLiteral("Send") : QStringLiteral("Receive");
    r.type = QStringLiteral("Message");
    r.datetime = QStringLiteral("10:%1:00").arg(i % 60, 2, 10, QLatin1Char('0'));
    r.messageId = QStringLiteral("m%1").arg(i);
    r.content = QStringLiteral("Message %1: the printer is not found after the update, what can I do about it?").arg(i);
    r.evaluate = i % 2 == 0;
    return recordToPageObject(r);
}

// A history folder of total records spread over 30 days ending yesterday.
void writeHistory(const QString &dir, int total)
{
    QDir().mkpath(dir);
    const QDate first = QDate::currentDate().addDays(-30);
    for (int day = 0; day < 30; ++day) {
        const QString path = dir + QLatin1Char('/') + first.addDays(day).toString(QStringLiteral("yyyy.MM.dd")) + ".msg";
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        const int n = total / 30 + (day < total % 30 ? 1 : 0);
        for (int i = 0; i < n; ++i) {
            ChatRecord r;
            r.name = QStringLiteral("alice");
            r.direct = i % 2 ? QStringLiteral("Send") : QStringLiteral("Receive");
            r.type = QStringLiteral("Message");
            r.datetime = first.addDays(day).toString(QStringLiteral("yyyy.MM.dd ")) + QStringLiteral("10:00:00");
            r.messageId = QStringLiteral("h%1-%2").arg(day).arg(i);
            r.content = QStringLiteral("history message %1").arg(i);
            file.write(ChatChannel::scramble(ChatJson::simplified(ChatChannel::recordToHistoryJson(r))) + '\n');
        }
    }
}

double openHistoryMs(ChatView *view, QWebEngineView *web, const QString &dir)
{
    QSignalSpy ready(view, &ChatView::signalJsloadfinish);
    view->loadPage();
    ready.wait(30000);
    view->otherData({{QStringLiteral("name"), QStringLiteral("Tarvo Assistant")}, {QStringLiteral("hasHistory"), true},
                     {QStringLiteral("historyText"), QStringLiteral("View history")}});
    QElapsedTimer clock;
    clock.start();
    ChatChannel channel(dir, nullptr);
    HistoryPager pager(&channel);
    const QJsonObject page = pager.nextPage();
    const double readMs = clock.nsecsElapsed() / 1e6;
    view->historyData(page);
    (void)QTest::qWaitFor([&] { return js(web, QStringLiteral("document.querySelectorAll('#log .item').length")).toInt() > 0; },
                    60000);
    const double totalMs = clock.nsecsElapsed() / 1e6;
    std::printf("    (%s: reading the day %.1f ms of %.1f ms)\n", qPrintable(QFileInfo(dir).fileName()), readMs, totalMs);
    return totalMs;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // gc() in the page: memory is read after a collection, not at whatever
    // height the script heap happens to have reached.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--js-flags=--expose-gc");
    QApplication app(argc, argv);
    QDir().mkpath(kWebDir);
    const QDir source(QStringLiteral(TSS_SOURCE_DIR "/chat/web"));
    for (const QString &name : source.entryList(QDir::Files)) {
        QFile::remove(kWebDir + QLatin1Char('/') + name);
        QFile::copy(source.filePath(name), kWebDir + QLatin1Char('/') + name);
    }
    qputenv("TSS_CHAT_MODULE", QByteArray(TSS_BINARY_DIR "/app/libtss-chatview.so"));
    ChatView view;
    auto *web = qobject_cast<QWebEngineView *>(view.webView());
    if (!web) {
        std::fprintf(stderr, "chatpage_bench: no web view: %s\n", qPrintable(view.moduleError()));
        return 1;
    }
    view.setFixedSize(620, 388);
    view.show();
    (void)QTest::qWaitForWindowExposed(&view);

    // --- page memory ---
    {
        QSignalSpy ready(&view, &ChatView::signalJsloadfinish);
        view.loadPage();
        ready.wait(30000);
        view.otherData({{QStringLiteral("name"), QStringLiteral("Tarvo Assistant")}});
        const qint64 start = settledMemoryKb(web);
        qint64 at1000 = 0;
        const bool inPage = qEnvironmentVariableIsSet("TSS_BENCH_IN_PAGE");
        for (int i = 0; i < 2000; ++i) {
            if (inPage) {
                if (i % 1000 == 0)
                    js(web, QStringLiteral("for (let i = %1; i < %1 + 1000; ++i) recvMessage({datetime: '10:30:00', type: 'Message',"
                                           " name: 'Tarvo Assistant', direct: i % 2 ? 'Send' : 'Receive', messageId: 'b' + i,"
                                           " content: 'Message ' + i + ': the printer is not found after the update', icon: '',"
                                           " evaluate: i % 2 == 0, msgList: []})").arg(i));
                if (i == 999)
                    at1000 = settledMemoryKb(web);
                continue;
            }
            view.recvMessage(message(i));
            if (i % 2)
                view.sendStatus({{QStringLiteral("status"), QStringLiteral("success")},
                                 {QStringLiteral("messageId"), QStringLiteral("m%1").arg(i)}});
            if (i % 100 == 99)
                js(web, QStringLiteral("0")); // let the page keep up
            if (i == 999)
                at1000 = settledMemoryKb(web);
        }
        const qint64 at2000 = settledMemoryKb(web);
        const int bubbles = js(web, QStringLiteral("document.querySelectorAll('#log .item').length")).toInt();
        std::printf("page memory (PSS of the page's processes): start %.1f MB, 1000 messages %.1f MB, "
                    "2000 messages %.1f MB; bubbles kept %d\n",
                    start / 1024.0, at1000 / 1024.0, at2000 / 1024.0, bubbles);
        // The first thousand fills the page up to its bound (and the web
        // engine's caches); the second shows what each further message costs.
        std::printf("  growth per 1000 messages once the page is full (1000 to 2000): %.1f MB (goal <= 5.0)\n",
                    (at2000 - at1000) / 1024.0);
        std::printf("  average over the 2000: %.1f MB per 1000\n", (at2000 - start) / 2048.0);
    }

    // --- history ---
    {
        QTemporaryDir small;
        QTemporaryDir large;
        writeHistory(small.path(), 1000);
        writeHistory(large.path(), 100000);
        double smallMs = 1e9;
        double largeMs = 1e9;
        for (int round = 0; round < 3; ++round) {
            smallMs = std::min(smallMs, openHistoryMs(&view, web, small.path()));
            largeMs = std::min(largeMs, openHistoryMs(&view, web, large.path()));
        }
        std::printf("history to the first records shown: 1000 records %.1f ms, 100000 records %.1f ms\n",
                    smallMs, largeMs);
        std::printf("  100000 / 1000: %.2f (goal <= 1.50)\n", largeMs / smallMs);
    }
    std::fflush(stdout);
    return 0;
}

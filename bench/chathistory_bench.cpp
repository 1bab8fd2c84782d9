// SPDX-License-Identifier: GPL-3.0-or-later
// "View history" through the chat page itself: the page, loaded in the web
// engine as the program loads it, is handed one day of history with the
// page's own "historyData" call, as the program does after each click, and
// the page's process is measured:
//
//   CPU   of the page's (renderer) process for the click, until the page has
//         built and laid out what it was given;
//   +mem  growth of the page process's anonymous memory over the click.
//
// Sizes 333, 3 333 and 33 333 records of one day, the two sides alternating
// (every record starts a new sender group). Each size is clicked on a freshly
// loaded page; the middle size is then clicked twice more on the same page
// for the memory each further day costs. The growth figure is CPU(10 n) /
// CPU(n): linear work gives about 10. Goals: at most 11x for 10x the records,
// at most 300 ms of CPU per click of 3 333 records, at most 20 MiB per day
// loaded.
//
// A click that takes longer than the time limit (60 s, or $TSS_BENCH_CLICK_S)
// is reported as such and the larger sizes are skipped.
//
// Run inside the test sandbox, which provides a display and the product
// folder the page is read from:
//   testing/sandbox/tss-sandbox --display --keep build -- build/bench/chathistory_bench [sizes...]
#include "chat/chatview.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTime>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <cstdio>
#include <memory>

namespace {

const QString kWebDir = QStringLiteral("/usr/share/tarvo-service-support/web");

struct Usage
{
    double cpuMs = 0;
    double anonKiB = 0;
};

Usage processUsage(qint64 pid)
{
    Usage usage;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            usage.cpuMs += stat.readAll().split(' ').value(0).toDouble() / 1e6;
    }
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (rollup.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : rollup.readAll().split('\n')) {
            if (line.startsWith("Anonymous:"))
                usage.anonKiB = line.mid(10).trimmed().split(' ').value(0).toDouble();
        }
    }
    return usage;
}

// One day of n records, the two sides alternating, in the record form of
// the page's calls.
QByteArray historyDay(int n)
{
    const QDate day = QDate::currentDate().addDays(-1);
    QJsonArray records;
    for (int i = 0; i < n; ++i) {
        const bool sent = i % 2 == 0;
        const QTime time = QTime(8, 0).addSecs(i % 40000);
        QJsonObject record;
        const auto set = [&record](const char *key, const QJsonValue &value) {
            record.insert(QLatin1String(key), value);
        };
        set("datetime", QString(day.toString(QStringLiteral("yyyy.MM.dd ")) + time.toString(QStringLiteral("hh:mm:ss"))));
        set("type", QStringLiteral("Message"));
        set("name", sent ? QStringLiteral("tarvo") : QStringLiteral("Tarvo Assistant"));
        set("icon", QString());
        set("direct", sent ? QStringLiteral("Send") : QStringLiteral("Receive"));
        set("messageId", QStringLiteral("history-%1").arg(i));
        set("content", sent ? QStringLiteral("My printer stops after the first page, message %1.").arg(i)
                            : QStringLiteral("Please restart the print service and try again (%1).").arg(i));
        set("filename", QString());
        set("filesize", QString());
        set("fileIcon", QString());
        set("evaluate", false);
        set("msgList", QJsonArray());
        records.append(record);
    }
    QJsonObject history;
    history.insert(QLatin1String("data"), records);
    history.insert(QLatin1String("hasHistory"), true);
    return QJsonDocument(history).toJson(QJsonDocument::Compact);
}

class Harness
{
public:
    bool start()
    {
        QDir().mkpath(kWebDir);
        const QDir source(QStringLiteral(TSS_SOURCE_DIR "/chat/web"));
        for (const QString &name : source.entryList(QDir::Files)) {
            QFile::remove(kWebDir + QLatin1Char('/') + name);
            QFile::copy(source.filePath(name), kWebDir + QLatin1Char('/') + name);
        }
        qputenv("TSS_CHAT_MODULE", QByteArray(TSS_CHAT_MODULE));
        m_view = new ChatView;
        m_web = qobject_cast<QWebEngineView *>(m_view->webView());
        if (!m_web) {
            std::fprintf(stderr, "no chat page: %s\n", qPrintable(m_view->moduleError()));
            return false;
        }
        m_view->setFixedSize(620, 388);
        m_view->show();
        return true;
    }

    bool reload()
    {
        QEventLoop loop;
        bool ready = false;
        const auto connection = QObject::connect(m_view, &ChatView::signalJsloadfinish, &loop, [&] {
            ready = true;
            loop.quit();
        });
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        m_view->loadPage();
        loop.exec();
        QObject::disconnect(connection);
        return ready;
    }

    qint64 pagePid() const { return m_web->page()->renderProcessPid(); }

    // Runs a script and waits for its answer; false after the time limit.
    // The answer's state is shared with the callback, which the page still
    // calls (at the latest when it goes) after a wait that gave up.
    bool run(const QString &script, int limitMs)
    {
        const auto done = std::make_shared<bool>(false);
        m_web->page()->runJavaScript(script, [done](const QVariant &) { *done = true; });
        QElapsedTimer clock;
        clock.start();
        while (!*done && clock.elapsed() < limitMs)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        return *done;
    }

    // One click: the day goes in, and the page is done once a layout query
    // queued behind it has answered.
    bool click(const QByteArray &day, int limitMs)
    {
        return run(QStringLiteral("historyData(") + QString::fromUtf8(day) + QStringLiteral(")"), limitMs)
            && run(QStringLiteral("document.body.offsetHeight"), limitMs);
    }

    ~Harness() { delete m_view; }

private:
    ChatView *m_view = nullptr;
    QWebEngineView *m_web = nullptr;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // The page's own notices are not what is measured.
    QLoggingCategory::setFilterRules(QStringLiteral("org.halvin.*=false"));
    if (qEnvironmentVariableIsEmpty("TSS_SANDBOX")) {
        std::fprintf(stderr, "run inside testing/sandbox/tss-sandbox --display\n");
        return 2;
    }
    QList<int> sizes;
    for (const QString &arg : app.arguments().mid(1))
        sizes << arg.toInt();
    if (sizes.isEmpty())
        sizes = {333, 3333, 33333};
    const int limitMs = qEnvironmentVariableIsSet("TSS_BENCH_CLICK_S")
        ? qEnvironmentVariableIntValue("TSS_BENCH_CLICK_S") * 1000
        : 60000;

    Harness harness;
    if (!harness.start())
        return 1;

    std::printf("View history through the page, one day, the two sides alternating:\n");
    QMap<int, double> cpuOf;
    const int repeat = sizes.value(sizes.size() > 1 ? 1 : 0);
    for (int n : qAsConst(sizes)) {
        if (!harness.reload()) {
            std::fprintf(stderr, "the page did not load\n");
            return 1;
        }
        const QByteArray day = historyDay(n);
        const qint64 pid = harness.pagePid();
        const Usage before = processUsage(pid);
        QElapsedTimer clock;
        clock.start();
        const bool done = harness.click(day, limitMs);
        const Usage after = processUsage(pid);
        if (!done) {
            std::printf("  %6d records: more than %d s, larger sizes skipped\n", n, limitMs / 1000);
            break;
        }
        cpuOf[n] = after.cpuMs - before.cpuMs;
        std::printf("  %6d records: page CPU %8.1f ms (%.3f ms a record), wall %8.1f ms, page memory %+7.1f MiB\n", n,
                    cpuOf[n], cpuOf[n] / n, double(clock.nsecsElapsed()) / 1e6,
                    (after.anonKiB - before.anonKiB) / 1024.0);
        std::fflush(stdout);

        // Further days of the middle size on the same page: what each keeps.
        if (n == repeat) {
            const int more = 2;
            bool further = true;
            for (int i = 0; i < more && further; ++i)
                further = harness.click(day, limitMs);
            const Usage last = processUsage(pid);
            if (further)
                std::printf("  %6d records, %d further days on the same page: %+.1f MiB a day (goal <= 20)\n", n,
                            more, (last.anonKiB - after.anonKiB) / 1024.0 / more);
        }
    }

    std::printf("Growth (goal: at most 11x for 10x the records):\n");
    for (auto it = cpuOf.cbegin(); it != cpuOf.cend(); ++it) {
        const int tenfold = it.key() * 10 + (it.key() % 10 == 3 ? 3 : 0);
        if (cpuOf.contains(tenfold) && it.value() > 0)
            std::printf("  CPU(%d) / CPU(%d) = %.2fx\n", tenfold, it.key(), cpuOf[tenfold] / it.value());
    }
    if (cpuOf.contains(3333))
        std::printf("  CPU per click of 3333 records: %.1f ms (goal <= 300)\n", cpuOf[3333]);
    return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the program is up, against a bare Qt window (startup_bare) built
// with the same Qt, in two settings: every fake desktop service on the bus,
// and none of them (the appearance service among them). For each start it
// measures, from the moment the process is started:
//
//   bus name  until the program's session-bus name is owned;
//   window    until its first top-level window is mapped on the display;
//   CPU       the CPU time of all the process's threads when the window is
//             mapped (from /proc/<pid>/task/*/schedstat): unlike the wall
//             clock, it does not grow with the load of a shared machine.
//
// Each program is started kDefaultRuns times (or as many as the argument says)
// per setting, the two alternating; medians are compared. The yardstick is
// the bare window's time until it is mapped: goal, ours / that <= 1.5 for
// both moments, in both settings; the CPU times are compared the same way. (The bare program's own bus name, claimed
// before it builds anything, is printed for reference.)
//
// Each median comes with its spread (the quartiles of the ratios of the runs,
// each start set against the bare start next to it). TSS_STARTUP_OTHER may
// name another build of the program (a copy from before a change, outside
// /tmp): it is started in the same rotation and reported the same way, so
// that two builds are compared in one run on a loaded machine.
//
// Run inside the test sandbox, which provides the buses, the fakes and a
// display:
//   testing/sandbox/tss-sandbox --display -- build/bench/startup_bench [runs]
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kDefaultRuns = 9;
constexpr int kTimeoutMs = 20000;

struct Times
{
    double busMs = -1;
    double windowMs = -1;
    double cpuMs = -1;
};

// CPU time so far of every thread of a process, in milliseconds.
double processCpuMs(qint64 pid)
{
    double ns = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(task) + QStringLiteral("/schedstat"));
        if (stat.open(QIODevice::ReadOnly))
            ns += stat.readAll().split(' ').value(0).toDouble();
    }
    return ns / 1e6;
}

// Top-level windows being mapped on the root window of the display.
class MapWatcher
{
public:
    MapWatcher()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_ok = true;
    }
    ~MapWatcher() { xcb_disconnect(m_connection); }

    bool ok() const { return m_ok; }
    int fd() const { return xcb_get_file_descriptor(m_connection); }

    // True when a window that is not a popup was mapped since the last call.
    bool drainForMap()
    {
        bool mapped = false;
        while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
                if (!map->override_redirect)
                    mapped = true;
            }
            free(event);
        }
        return mapped;
    }

private:
    xcb_connection_t *m_connection = nullptr;
    xcb_window_t m_root = 0;
    bool m_ok = false;
};

Times startOnce(const QString &program, const QStringList &arguments, const QString &busName, MapWatcher &maps)
{
    Times times;
    maps.drainForMap();
    QEventLoop loop;
    QElapsedTimer clock;
    QDBusServiceWatcher names(busName, QDBusConnection::sessionBus(), QDBusServiceWatcher::WatchForRegistration);
    const auto maybeDone = [&] {
        if (times.busMs >= 0 && times.windowMs >= 0)
            loop.quit();
    };
    QObject::connect(&names, &QDBusServiceWatcher::serviceRegistered, &loop, [&] {
        if (times.busMs < 0)
            times.busMs = clock.nsecsElapsed() / 1e6;
        maybeDone();
    });
    QProcess process;
    QSocketNotifier notifier(maps.fd(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, [&] {
        if (maps.drainForMap() && times.windowMs < 0) {
            times.windowMs = clock.nsecsElapsed() / 1e6;
            times.cpuMs = processCpuMs(process.processId());
        }
        maybeDone();
    });
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);

    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    process.setStandardErrorFile(QProcess::nullDevice());
    clock.start();
    process.start(program, arguments);
    loop.exec();

    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
    // The name must be gone before the next start is timed.
    QElapsedTimer gone;
    gone.start();
    while (QDBusConnection::sessionBus().interface()->isServiceRegistered(busName) && gone.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return times;
}

// The value at fraction q (0 to 1) of the sorted values, interpolated.
double quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const std::size_t low = std::size_t(at);
    const std::size_t high = std::min(low + 1, values.size() - 1);
    return values[low] + (values[high] - values[low]) * (at - double(low));
}

double median(const std::vector<double> &values)
{
    return quantile(values, 0.5);
}

// The ratios a[i] / b[i] of runs made side by side.
std::vector<double> ratios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        out.push_back(a[i] / b[i]);
    return out;
}

// "q1-q3" of the ratios of the runs.
QByteArray spread(const std::vector<double> &values)
{
    return QByteArray::number(quantile(values, 0.25), 'f', 2) + '-' + QByteArray::number(quantile(values, 0.75), 'f', 2);
}

// Takes every fake desktop service off its bus (false) or puts them back.
bool setFakesRunning(bool running)
{
    auto bus = QDBusConnection::sessionBus();
    const QString control = QStringLiteral("org.tarvo.TestFakes");
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(control, QStringLiteral("/org/tarvo/TestFakes"),
                                                                       control, QStringLiteral("Services")));
    if (reply.type() != QDBusMessage::ReplyMessage)
        return false;
    const QDBusArgument list = reply.arguments().value(0).value<QDBusArgument>();
    QStringList names;
    list.beginArray();
    while (!list.atEnd()) {
        QString name, busKind;
        bool owned = false;
        list.beginStructure();
        list >> name >> busKind >> owned;
        list.endStructure();
        names << name;
    }
    list.endArray();
    for (const QString &name : qAsConst(names)) {
        QDBusMessage call = QDBusMessage::createMethodCall(control, QStringLiteral("/org/tarvo/TestFakes"), control,
                                                           QStringLiteral("SetServiceRunning"));
        call << name << running;
        if (bus.call(call).type() != QDBusMessage::ReplyMessage)
            return false;
    }
    return true;
}

struct Case
{
    const char *name;
    QString program;
    QStringList arguments;
    QString busName;
    std::vector<double> bus;
    std::vector<double> window;
    std::vector<double> cpu;
};

bool measure(const char *setting, int runs, MapWatcher &maps)
{
    Case ours{"ours", QStringLiteral(TSS_PROGRAM), {}, QStringLiteral("com.halvin.hde.ServiceAndSupport"), {}, {}, {}};
    Case bare{"bare", QStringLiteral(TSS_BARE_PROGRAM), {}, QStringLiteral("org.tarvo.StartupBench.Bare"), {}, {}, {}};
    Case other{"other", qEnvironmentVariable("TSS_STARTUP_OTHER"), {}, ours.busName, {}, {}, {}};
    std::vector<Case *> cases{&ours, &bare};
    if (!other.program.isEmpty())
        cases.push_back(&other);
    // One unrecorded start each: page cache, font cache, shader cache.
    for (Case *c : cases)
        startOnce(c->program, c->arguments, c->busName, maps);
    for (int run = 0; run < runs; ++run) {
        for (Case *c : cases) {
            const Times t = startOnce(c->program, c->arguments, c->busName, maps);
            if (t.busMs < 0 || t.windowMs < 0) {
                std::fprintf(stderr, "%s, %s: no %s within %d ms\n", setting, c->name,
                             t.busMs < 0 ? "bus name" : "window", kTimeoutMs);
                return false;
            }
            c->bus.push_back(t.busMs);
            c->window.push_back(t.windowMs);
            c->cpu.push_back(t.cpuMs);
        }
    }
    const double bareBus = median(bare.bus), bareWindow = median(bare.window), bareCpu = median(bare.cpu);
    std::printf("%-10s bare window %6.1f ms (its bus name %5.1f ms), CPU %5.1f ms\n", setting, bareWindow, bareBus,
                bareCpu);
    for (Case *c : cases) {
        if (c == &bare)
            continue;
        const double bus = median(c->bus), window = median(c->window), cpu = median(c->cpu);
        std::printf("%-10s %-5s bus name %6.1f ms = %4.2fx | window %6.1f ms = %4.2fx (runs %s) | "
                    "CPU %5.1f ms = %4.2fx (runs %s)\n",
                    setting, c->name, bus, bus / bareWindow, window, window / bareWindow,
                    spread(ratios(c->window, bare.window)).constData(), cpu, cpu / bareCpu,
                    spread(ratios(c->cpu, bare.cpu)).constData());
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultRuns;
    if (qEnvironmentVariableIsEmpty("TSS_SANDBOX")) {
        std::fprintf(stderr, "run inside testing/sandbox/tss-sandbox --display\n");
        return 2;
    }
    MapWatcher maps;
    if (!maps.ok()) {
        std::fprintf(stderr, "no display: run with tss-sandbox --display\n");
        return 2;
    }
    std::printf("Start-up, median of %d starts; ratios to the bare window (goal <= 1.5x), with the\n"
                "quartiles of the runs' own ratios:\n",
                runs);
    bool ok = setFakesRunning(true) && measure("all fakes", runs, maps);
    ok = ok && setFakesRunning(false) && measure("no fakes", runs, maps);
    setFakesRunning(true);
    return ok ? 0 : 1;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/incidentcapture.h"

#include "capture/failedunits.h"
#include "capture/journalwindow.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QPointer>
#include <QThread>

IncidentCapture::IncidentCapture(QObject *parent)
    : QObject(parent)
{
    // Capture and Options are registered so they can travel through queued connections and signals
    // across threads.
    qRegisterMetaType<IncidentCapture::Capture>();
    qRegisterMetaType<IncidentCapture::Options>();
}

IncidentCapture::~IncidentCapture()
{
    // Stops and waits for a running gather, so the worker never outlives the object.
    stopThread();
}

IncidentCapture::Capture IncidentCapture::gather(const Options &options, const std::atomic<bool> *cancel)
{
    Capture capture;
    // A nonzero nowUsec, in microseconds, fixes the capture time; zero takes the current clock.
    capture.takenAt = options.nowUsec ? QDateTime::fromMSecsSinceEpoch(qint64(options.nowUsec / 1000))
                                      : QDateTime::currentDateTime();
    const quint64 now = options.nowUsec ? options.nowUsec : quint64(capture.takenAt.toMSecsSinceEpoch()) * 1000;
    const int minutes = qBound(1, options.minutes, kMaxMinutes);
    // For example, 5 minutes gives a span of 300,000,000 µs; minutes are first clamped to
    // 1..kMaxMinutes.
    const quint64 span = quint64(minutes) * 60 * 1000000;

    JournalWindow::Options window;
    window.directory = options.journalDirectory;
    window.flags = options.journalFlags;
    window.bootId = options.bootId.isEmpty() ? JournalWindow::currentBootId() : options.bootId;
    // The start is clamped at 0 so that the unsigned subtraction cannot wrap when now is smaller
    // than span.
    window.sinceUsec = now > span ? now - span : 0;
    window.untilUsec = now;
    window.maxEntries = kMaxEntries;

    QByteArray &text = capture.text;
    text += "Captured " + capture.takenAt.toString(Qt::ISODate).toUtf8() + ": the last "
        + QByteArray::number(minutes) + " minutes of boot " + window.bootId + "\n\n";

    if (options.failedUnits) {
        // A blocking system-bus call of up to the query's default timeout, made on the worker
        // thread.
        const FailedUnits::Result units = FailedUnits::query(QDBusConnection::systemBus());
        if (units.ok) {
            capture.failedUnits = units.units.size();
            text += "Failed units: " + QByteArray::number(units.units.size()) + '\n';
            text += FailedUnits::format(units.units);
        } else {
            capture.unitsError = units.error;
            text += "Failed units: unknown (" + units.error.toUtf8() + ")\n";
        }
        text += '\n';
    }

    QByteArray lines;
    const JournalWindow::Result read = JournalWindow::read(window, &lines, cancel);
    capture.journalEntries = read.entries;
    capture.truncated = read.truncated;
    capture.journalError = read.error;
    text += "Journal: " + QByteArray::number(read.entries) + " entries";
    if (read.truncated)
        text += " (the window holds more; only the oldest " + QByteArray::number(read.entries) + " are here)";
    if (!read.ok)
        text += " (" + read.error.toUtf8() + ')';
    text += '\n';
    text += lines;
    // Read at the end, after the journal read has seen the same flag, so a cancel during the read
    // marks the result.
    capture.cancelled = cancel && cancel->load();
    return capture;
}

void IncidentCapture::start(const Options &options)
{
    // Only one worker runs at a time. A new generation makes any result still queued from an
    // earlier run fail the check below.
    stopThread();
    const quint64 generation = ++m_generation;
    // Each run gets its own flag; the thread holds a shared_ptr, so the flag stays alive after
    // m_cancel is replaced.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    const std::shared_ptr<std::atomic<bool>> cancel = m_cancel;
    QPointer<IncidentCapture> self(this);
    m_thread = QThread::create([options, cancel, self, generation] {
        const Capture capture = gather(options, cancel.get());
        // Back to the owner's thread; dropped when it is gone or has moved on.
        QMetaObject::invokeMethod(
            qApp, [self, capture, generation] {
                // A null self, a newer generation or a cancelled capture drops the result.
                // stopThread here only joins and deletes the worker, which has already posted this
                // call.
                if (self && self->m_generation == generation && !capture.cancelled) {
                    self->stopThread();
                    Q_EMIT self->finished(capture);
                }
            },
            Qt::QueuedConnection);
    });
    m_thread->start();
}

void IncidentCapture::cancel()
{
    // Bumping the generation also discards a result that was posted before the flag was set.
    ++m_generation;
    stopThread();
}

void IncidentCapture::stopThread()
{
    if (!m_thread)
        return;
    if (m_cancel)
        m_cancel->store(true);
    // Blocks the caller until gather returns; the flag set just before asks it to stop early.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/contract.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <QWaitCondition>

// Keeps the agent from outliving the GUI it serves.
//
// Every 500 ms (the first time 500 ms after start) it reads the GUI's
// process id from the process-id file and looks for "/proc/<id>/exe".  As
// soon as that is not a live process's executable link (the GUI has ended,
// the file is missing or stale, the id names a kernel thread, the text has a
// stray newline) it emits exitAgent() once, from this thread, and stops.
// Any live process with that id keeps the agent running: the link's target
// is not looked at.
//
// Started by the agent; it cannot be stopped from outside.  Destroying it
// ends the thread (within one poll interval) and waits for it.
class watcher : public QThread
{
    Q_OBJECT
    Q_DISABLE_COPY(watcher)

public:
    static constexpr const char *kPidFile = Contract::kPidFile;
    static constexpr char kProcRoot[] = "/proc/";
    static constexpr int kPollIntervalMs = 500;

    explicit watcher(QObject *parent = nullptr);
    // Reads pidFile and looks below procRoot (ending in "/") instead of the
    // real places; for tests.
    watcher(const QString &pidFile, const QString &procRoot, QObject *parent = nullptr);
    ~watcher() override;

Q_SIGNALS:
    void exitAgent();

protected:
    void run() override;

private:
    bool guiIsRunning() const;
    // Sleeps one poll interval; false when the object is being destroyed.
    bool sleepInterval();

    const QString m_pidFile;
    const QString m_procRoot;
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stopping = false;
};

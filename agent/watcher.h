// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/contract.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>

#include <atomic>

// Keeps the agent from outliving the GUI it serves.
//
// Every 500 ms (the first time 500 ms after start) it reads the GUI's
// process id from the process-id file and looks at that process.  The file
// lies in world-writable /tmp, so anyone may have planted it: only its first
// few bytes are read, and only a decimal id (optionally followed by a line
// feed) counts.  The process must run the GUI's program (the target of
// "/proc/<id>/exe" is one of guiPrograms()) as the file's owner.  Anything
// else (the GUI has ended, the file is missing, planted or holds rubbish, the
// id names a kernel thread or another program) means the GUI is gone: the
// watcher emits exitAgent() once, from this thread, and stops.
//
// Independently of the GUI, the agent ends once idleTimeout() has passed
// without a call (see noteActivity()), so nothing keeps it running for good.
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
    // More than any process id with a line feed; what lies beyond is not read.
    static constexpr int kMaxPidFileBytes = 16;
    static constexpr int kDefaultIdleTimeoutMs = 5 * 60 * 1000;

    explicit watcher(QObject *parent = nullptr);
    // Reads pidFile and looks below procRoot (ending in "/") instead of the
    // real places; for tests.
    watcher(const QString &pidFile, const QString &procRoot, QObject *parent = nullptr);
    ~watcher() override;

    // The programs (absolute paths) that count as the GUI; by default the
    // installed one, or what setDefaultGuiPrograms() gave.  Set before start().
    void setGuiPrograms(const QStringList &programs);
    QStringList guiPrograms() const { return m_guiPrograms; }
    // For the whole process, before any watcher is made (the agent's command line).
    static void setDefaultGuiPrograms(const QStringList &programs);
    static QStringList defaultGuiPrograms();

    // The agent's command line (without the program name): "--gui-program
    // <path>" (repeatable) replaces the default GUI programs, "--idle-timeout-ms
    // <ms>" the idle time-out.  Only the bus activation file, which only root
    // may write, passes them.  Unknown arguments are logged and ignored.
    static void configureFromArguments(const QStringList &arguments);

    // Values <= 0 restore the default.  Set before start().
    void setIdleTimeout(int ms);
    int idleTimeout() const { return m_idleTimeoutMs; }
    static void setDefaultIdleTimeout(int ms);

    // A call was served: the idle time starts again.  Any thread.
    void noteActivity();

    // The process id a process-id file's content names, or 0 when it names
    // none: only "<digits>" or "<digits>\n", no sign, no leading zero.
    static qint64 parsePid(const QByteArray &content);

    // The user whose running GUI the process-id file names (checked as
    // above), or -1 when none runs. Any thread: it only reads files.
    qint64 guiUser() const;

Q_SIGNALS:
    void exitAgent();

protected:
    void run() override;

private:
    bool guiIsRunning() const;
    bool idleTooLong() const;
    // Sleeps one poll interval; false when the object is being destroyed.
    bool sleepInterval();

    const QString m_pidFile;
    const QString m_procRoot;
    QStringList m_guiPrograms;
    int m_idleTimeoutMs;
    QElapsedTimer m_clock;
    std::atomic<qint64> m_lastActivityMs{0};
    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_stopping = false;
};

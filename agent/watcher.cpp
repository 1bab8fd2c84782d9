// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/watcher.h"

#include "common/fileutils.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtGlobal>

watcher::watcher(QObject *parent)
    : watcher(QString::fromLatin1(kPidFile), QString::fromLatin1(kProcRoot), parent)
{
}

watcher::watcher(const QString &pidFile, const QString &procRoot, QObject *parent)
    : QThread(parent)
    , m_pidFile(pidFile)
    , m_procRoot(procRoot)
{
}

watcher::~watcher()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
}

bool watcher::sleepInterval()
{
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(kPollIntervalMs);
    while (!m_stopping && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
    return !m_stopping;
}

bool watcher::guiIsRunning() const
{
    // The text is taken as it is, up to a zero byte: a trailing newline or
    // anything else that is not a bare id names no process.
    QByteArray id = FileUtils::readWholeFile(m_pidFile);
    const int zero = id.indexOf('\0');
    if (zero >= 0)
        id.truncate(zero);
    // exists() follows the link: a kernel thread's link, which cannot be
    // resolved, counts as gone like a missing one.
    const QFileInfo exe(m_procRoot + QString::fromUtf8(id) + QStringLiteral("/exe"));
    return exe.exists() && exe.isSymLink();
}

void watcher::run()
{
    while (sleepInterval()) {
        if (!guiIsRunning()) {
            qWarning() << "tarvo-service-support no running";
            emit exitAgent();
            return;
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/watcher.h"

#include "common/logcategory.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QtGlobal>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Set once at start-up, before the agent (and so any watcher) exists.
QStringList &defaultPrograms()
{
    // Built on first use and shared by every watcher; setDefaultGuiPrograms() overwrites it
    // through this reference, so only watchers made afterwards see the change.
    static QStringList programs{QStringLiteral(TSS_GUI_PROGRAM)};
    return programs;
}

// The kernel names a process's program by its resolved path; "/bin/x" may
// be "/usr/bin/x" once links are followed.
QStringList withResolvedPaths(const QStringList &programs)
{
    // The given paths stay in the list, and each canonical form is added once. A path that does
    // not exist resolves to empty and adds nothing. For example, ["/bin/x"] becomes ["/bin/x",
    // "/usr/bin/x"] when /bin links to /usr/bin.
    QStringList all = programs;
    for (const QString &program : programs) {
        const QString resolved = QFileInfo(program).canonicalFilePath();
        if (!resolved.isEmpty() && !all.contains(resolved))
            all.append(resolved);
    }
    return all;
}

int &defaultIdleTimeoutMs()
{
    // Each watcher copies this value when it is constructed, so a later setDefaultIdleTimeout()
    // does not reach watchers that already exist.
    static int ms = watcher::kDefaultIdleTimeoutMs;
    return ms;
}

// Opens the process-id file without following a link and without blocking
// on a FIFO; only a regular file's first bytes are read.  On failure the
// reason is logged and the content is empty.
bool readPidFile(const QString &path, QByteArray *content, uid_t *owner)
{
    const QByteArray native = QFile::encodeName(path);
    // A link as the last path component makes open() fail with ELOOP, which the log names.
    // O_NONBLOCK keeps a FIFO from stalling the thread before fstat rejects it.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        qCWarning(appLog) << path << "----"
                          << (error == ELOOP ? QStringLiteral("Refusing to follow a symbolic link")
                                             : qt_error_string(error));
        return false;
    }
    struct stat st = {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok && !S_ISREG(st.st_mode)) {
        qCWarning(appLog) << path << "----" << "Not a regular file";
        ok = false;
    }
    if (ok) {
        // One byte beyond the limit is read, so an overlong file gives more bytes than parsePid()
        // accepts instead of a truncated number.
        char buffer[watcher::kMaxPidFileBytes + 1];
        ssize_t total = 0;
        while (total < ssize_t(sizeof buffer)) {
            const ssize_t got = ::read(fd, buffer + total, sizeof buffer - size_t(total));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // Zero is end of file and keeps ok. Any other error marks failure, though the
                // bytes read so far are still appended.
                ok = got == 0;
                break;
            }
            total += got;
        }
        // The owner comes from fstat on the same descriptor that was read, so it describes the
        // file whose bytes were taken.
        content->append(buffer, int(total));
        *owner = st.st_uid;
    }
    ::close(fd);
    return ok;
}

QString linkTarget(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    char target[PATH_MAX + 1];
    // readlink() writes no terminator; the returned length bounds the copy. Failure (-1) or an
    // empty target gives an empty string.
    const ssize_t length = ::readlink(native.constData(), target, PATH_MAX);
    if (length <= 0)
        return QString();
    return QFile::decodeName(QByteArray(target, int(length)));
}

} // namespace

watcher::watcher(QObject *parent)
    : watcher(QString::fromLatin1(kPidFile), QString::fromLatin1(kProcRoot), parent)
{
}

watcher::watcher(const QString &pidFile, const QString &procRoot, QObject *parent)
    : QThread(parent)
    , m_pidFile(pidFile)
    , m_procRoot(procRoot)
    , m_guiPrograms(withResolvedPaths(defaultPrograms()))
    , m_idleTimeoutMs(defaultIdleTimeoutMs())
{
    // m_lastActivityMs starts at 0, so idle time counts from construction until the first
    // noteActivity().
    m_clock.start();
}

watcher::~watcher()
{
    {
        QMutexLocker lock(&m_mutex);
        // The flag is set under the mutex so sleepInterval() cannot miss it between its check and
        // its wait.
        m_stopping = true;
        m_wake.wakeAll();
    }
    wait();
}

void watcher::setGuiPrograms(const QStringList &programs)
{
    m_guiPrograms = withResolvedPaths(programs);
}

void watcher::setDefaultGuiPrograms(const QStringList &programs)
{
    defaultPrograms() = programs;
}

QStringList watcher::defaultGuiPrograms()
{
    return defaultPrograms();
}

void watcher::configureFromArguments(const QStringList &arguments)
{
    QStringList programs;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // A known flag without a following value falls through to the else branch and is logged as
        // ignored.
        const bool hasValue = i + 1 < arguments.size();
        if (argument == QLatin1String("--gui-program") && hasValue) {
            programs.append(arguments.at(++i));
        } else if (argument == QLatin1String("--idle-timeout-ms") && hasValue) {
            // toInt() yields 0 for text that is not a number, and 0 restores the default.
            setDefaultIdleTimeout(arguments.at(++i).toInt());
        } else {
            qCWarning(appLog) << "ignoring argument" << argument;
        }
    }
    if (!programs.isEmpty())
        setDefaultGuiPrograms(programs);
}

void watcher::setIdleTimeout(int ms)
{
    // For example, 0 or -5 both give 300000.
    m_idleTimeoutMs = ms > 0 ? ms : kDefaultIdleTimeoutMs;
}

void watcher::setDefaultIdleTimeout(int ms)
{
    defaultIdleTimeoutMs() = ms > 0 ? ms : kDefaultIdleTimeoutMs;
}

void watcher::noteActivity()
{
    // An atomic store, so any thread may call this while run() reads the value.
    m_lastActivityMs = m_clock.elapsed();
}

qint64 watcher::parsePid(const QByteArray &content)
{
    // Only one trailing line feed is removed: "42\n\n" keeps a '\n' and fails the digit check.
    QByteArray digits = content;
    if (digits.endsWith('\n'))
        digits.chop(1);
    // Ten digits hold every pid_t; "0" and leading zeros name no process.
    if (digits.isEmpty() || digits.size() > 10 || digits.startsWith('0'))
        return 0;
    for (const char c : qAsConst(digits)) {
        if (c < '0' || c > '9')
            return 0;
    }
    // Ten digits can exceed INT_MAX: "9999999999" passes the earlier checks but returns 0 here.
    const qint64 pid = digits.toLongLong();
    return pid <= INT_MAX ? pid : 0;
}

bool watcher::sleepInterval()
{
    QMutexLocker lock(&m_mutex);
    // The deadline is fixed once, so an early wake-up without m_stopping resumes waiting only for
    // the remaining time.
    QDeadlineTimer deadline(kPollIntervalMs);
    while (!m_stopping && !deadline.hasExpired())
        m_wake.wait(&m_mutex, deadline);
    return !m_stopping;
}

bool watcher::guiIsRunning() const
{
    return guiUser() >= 0;
}

qint64 watcher::guiUser() const
{
    QByteArray content;
    uid_t fileOwner = 0;
    if (!readPidFile(m_pidFile, &content, &fileOwner))
        return -1;
    const qint64 pid = parsePid(content);
    if (pid == 0) {
        qCWarning(appLog) << m_pidFile << "----" << "holds no process id";
        return -1;
    }

    // The id is formatted here, never pasted from the file into the path.
    const QString process = m_procRoot + QString::number(pid);
    struct stat st = {};
    if (::stat(QFile::encodeName(process).constData(), &st) != 0) {
        qCDebug(appLog) << "no process" << pid;
        return -1;
    }
    // This compares the uid that stat reports for the process directory with the uid that owns the
    // process-id file.
    if (st.st_uid != fileOwner) {
        qCWarning(appLog) << "process" << pid << "belongs to user" << st.st_uid << "but the process-id file to"
                          << fileOwner;
        return -1;
    }
    // A kernel thread's link cannot be read.  An updated package leaves the
    // running GUI's program marked as deleted.
    QString program = linkTarget(process + QStringLiteral("/exe"));
    // " (deleted)" is exactly 10 characters: "/usr/bin/gui (deleted)" becomes "/usr/bin/gui".
    if (program.endsWith(QLatin1String(" (deleted)")))
        program.chop(10);
    if (program.isEmpty() || !m_guiPrograms.contains(program)) {
        qCWarning(appLog) << "process" << pid << "does not run the GUI program";
        return -1;
    }
    return qint64(st.st_uid);
}

bool watcher::idleTooLong() const
{
    // For example, with 400000 ms elapsed and the last call at 90000 ms, 310000 exceeds 300000, so
    // the watcher ends.
    return m_clock.elapsed() - m_lastActivityMs > m_idleTimeoutMs;
}

void watcher::run()
{
    // The first check comes only after the first sleep. A false result means the destructor is
    // waiting, and no signal is emitted.
    while (sleepInterval()) {
        if (!guiIsRunning()) {
            qWarning() << "tarvo-service-support no running";
            // Returning right after the emit ends the thread, so exitAgent() fires at most once
            // per run.
            emit exitAgent();
            return;
        }
        if (idleTooLong()) {
            qCWarning(appLog) << "no call for" << m_idleTimeoutMs / 1000 << "s, ending";
            emit exitAgent();
            return;
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/singleinstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Htk {

namespace {

// Leads every payload; the receiver aborts connections whose payload starts with anything else.
constexpr quint32 kMagic = 0x48544b31; // "HTK1"
// Upper bound on the argument count taken from a peer, checked before any argument is read.
constexpr int kMaxArguments = 4096;
// Total time notifyHolder keeps retrying the connection, in milliseconds.
constexpr int kConnectTimeoutMs = 3000;

// File-name safe form of the key; a hash keeps long or odd keys distinct.
QString safeKey(const QString &key)
{
    // Keeps only letters, digits, '-', '_' and '.', at most 40 of them; for example "my app/1"
    // becomes "myapp1".
    QString readable;
    for (const QChar c : key) {
        if (c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('.'))
            readable.append(c);
        if (readable.size() >= 40)
            break;
    }
    // First 12 hex digits of the SHA-256 of the whole key, so keys whose readable parts coincide,
    // such as "a/b" and "ab", still get different names.
    const QByteArray hash = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(12);
    return readable + QLatin1Char('-') + QString::fromLatin1(hash);
}

// Accepts only an existing directory owned by the calling user in which it may create and look up
// entries; an empty path fails at once.
bool usableDirectory(const QString &path)
{
    if (path.isEmpty())
        return false;
    struct stat st {};
    const QByteArray p = QFile::encodeName(path);
    return ::stat(p.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid()
           && ::access(p.constData(), W_OK | X_OK) == 0;
}

} // namespace

SingleInstance::SingleInstance(const QString &key, QObject *parent)
    : QObject(parent)
    , m_key(key)
{
}

// The server is closed before the lock descriptor; m_lockFd is still -1 when claim() never
// succeeded, so nothing is closed then.
SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the flock
}

QString SingleInstance::runtimeDirectory()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (usableDirectory(runtime))
        return runtime;
    // Used when XDG_RUNTIME_DIR is unset or fails usableDirectory. That folder may be shared,
    // which is why claim() checks who owns the lock file.
    return QDir::tempPath();
}

QString SingleInstance::lockFilePath() const
{
    // For uid 1000 and key "my app" this gives "<runtime>/htk-single-1000-myapp-<12 hex
    // digits>.lock".
    return runtimeDirectory() + QStringLiteral("/htk-single-%1-%2.lock").arg(::getuid()).arg(safeKey(m_key));
}

QString SingleInstance::serverName() const
{
    // Same stem as the lock file, ending in .sock; on Unix QLocalServer takes an absolute name as
    // the socket's path.
    return runtimeDirectory() + QStringLiteral("/htk-single-%1-%2.sock").arg(::getuid()).arg(safeKey(m_key));
}

bool SingleInstance::claim(const QStringList &arguments)
{
    // A repeated claim by the holder succeeds without touching the lock again.
    if (m_lockFd >= 0)
        return true;

    const QByteArray lockPath = QFile::encodeName(lockFilePath());
    // O_NOFOLLOW: in a shared temporary folder another user could plant a
    // link to a file of ours.
    const int fd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        qWarning("htk: cannot open single-instance lock %s: %s", lockPath.constData(), strerror(errno));
        // Without a lock file we cannot tell; running is better than refusing.
        return true;
    }
    struct stat st {};
    // Checks the opened descriptor rather than the path, so what is checked is the file actually
    // opened.
    if (::fstat(fd, &st) != 0 || st.st_uid != ::getuid() || !S_ISREG(st.st_mode)) {
        // Planted by someone else (only possible in a shared temporary
        // folder): it must not decide whether we may run.
        qWarning("htk: ignoring foreign single-instance lock %s", lockPath.constData());
        ::close(fd);
        return true;
    }
    int rc;
    // Retried when a signal interrupts the call; LOCK_NB makes a lock held elsewhere fail at once
    // with EWOULDBLOCK instead of blocking.
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int err = errno;
        ::close(fd);
        // Failures other than a lock held elsewhere are treated like a missing lock file: this
        // process runs.
        if (err != EWOULDBLOCK) {
            qWarning("htk: cannot lock %s: %s", lockPath.constData(), strerror(err));
            return true;
        }
        // Reached only when another process holds the lock. notifyHolder's result is ignored, so
        // claim returns false even when the holder could not be reached.
        notifyHolder(arguments);
        return false;
    }
    // The descriptor stays open for this object's lifetime, and the flock lasts as long as it
    // does.
    m_lockFd = fd;

    // Holding the lock proves any socket left there is stale.
    QLocalServer::removeServer(serverName());
    m_server = new QLocalServer(this);
    // Restricts the socket to the owning user.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A failed listen is only warned about and the claim still succeeds; later processes then
    // retry until the timeout, and their claim still returns false.
    if (!m_server->listen(serverName())) {
        qWarning("htk: cannot listen on %s: %s", qPrintable(serverName()), qPrintable(m_server->errorString()));
    }
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    return true;
}

bool SingleInstance::notifyHolder(const QStringList &arguments) const
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_5_15);
        // Magic, pid as qint64 and the argument list, with stream version 5.15; the receiver reads
        // with the same version so both sides agree on the encoding.
        out << kMagic << qint64(QCoreApplication::applicationPid()) << arguments;
    }

    // The holder may have taken the lock a moment ago and not listen yet.
    QElapsedTimer timer;
    timer.start();
    // Each attempt waits up to 500 ms to connect, then sleeps 50 ms before retrying, until 3000 ms
    // have passed. The first attempt that connects ends the loop whether or not the write
    // succeeds.
    while (timer.elapsed() < kConnectTimeoutMs) {
        QLocalSocket socket;
        socket.connectToServer(serverName());
        if (socket.waitForConnected(500)) {
            QByteArray frame;
            {
                QDataStream out(&frame, QIODevice::WriteOnly);
                // The payload is wrapped as a length-prefixed byte array, so the receiver's
                // transaction can tell when the whole message has arrived.
                out << payload;
            }
            socket.write(frame);
            socket.flush();
            // Keeps flushing until nothing is left to write or a 1 s wait fails.
            while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(1000)) {
            }
            // Wait for the holder's one-byte acknowledgement so the message
            // is read before this process exits.
            socket.waitForReadyRead(1000);
            socket.disconnectFromServer();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void SingleInstance::onNewConnection()
{
    // Drains every pending connection on each signal.
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // Each socket deletes itself once the peer disconnects.
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // Frame: a byte array holding magic, pid and argument list.
            QDataStream in(socket);
            // If only part of the frame has arrived, commitTransaction fails and rolls back,
            // leaving the bytes buffered for the next readyRead.
            in.startTransaction();
            QByteArray payload;
            in >> payload;
            if (!in.commitTransaction()) {
                // More than 1 MiB buffered without a complete frame drops the connection, which
                // bounds the memory one peer can use.
                if (socket->bytesAvailable() > 1024 * 1024)
                    socket->abort();
                return;
            }
            QDataStream body(payload);
            body.setVersion(QDataStream::Qt_5_15);
            quint32 magic = 0;
            qint64 pid = 0;
            qint32 count = 0;
            // A QStringList is encoded as a 32-bit count followed by the strings, so reading the
            // count by hand consumes the same bytes while letting it be bounded before the list is
            // built.
            body >> magic >> pid >> count;
            if (body.status() != QDataStream::Ok || magic != kMagic || count < 0 || count > kMaxArguments) {
                socket->abort();
                return;
            }
            QStringList arguments;
            // Stops early on a stream error; the status check after the loop then aborts.
            for (qint32 i = 0; i < count && body.status() == QDataStream::Ok; ++i) {
                QString argument;
                body >> argument;
                arguments.append(argument);
            }
            if (body.status() != QDataStream::Ok) {
                socket->abort();
                return;
            }
            // The one-byte acknowledgement the sender's waitForReadyRead waits for; it is sent
            // before the signal so the sender is released first.
            socket->write("\x01", 1);
            socket->flush();
            Q_EMIT newProcessInstance(pid, arguments);
        });
    }
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "testing/support/journalcapture.h"

#include "testing/support/testutils.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace TssTest {

// Socket path that sd-journal clients write to; listen() binds it unless the caller passes another
// path.
const QString JournalCapture::defaultSocketPath = QStringLiteral("/run/systemd/journal/socket");

JournalCapture::JournalCapture(QObject *parent)
    : QObject(parent)
{
}

JournalCapture::~JournalCapture()
{
    // Only a successful listen() sets m_fd, so the socket file is removed only when this object
    // bound it; the notifier is a QObject child and goes with this object.
    if (m_fd >= 0) {
        ::close(m_fd);
        QFile::remove(m_path);
    }
}

bool JournalCapture::listen(const QString &socketPath)
{
    // Checked before anything touches the file system, because listen() removes whatever file
    // already sits at the path before binding.
    if (!inSandbox()) {
        qWarning("JournalCapture: refusing to bind a journal socket outside tss-sandbox");
        return false;
    }
    // A second listen() on an object that is already listening fails and leaves the first socket
    // in place.
    if (m_fd >= 0)
        return false;

    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    // The path needs room for a terminating zero: addr is zero-initialised, so copying at most
    // sizeof(sun_path) - 1 bytes leaves the name terminated.
    if (path.size() >= int(sizeof(addr.sun_path)))
        return false;
    std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));

    // Creates missing parent folders and removes an old socket file first, since bind() fails on a
    // path that already exists.
    QDir().mkpath(QFileInfo(socketPath).absolutePath());
    QFile::remove(socketPath);
    // Non-blocking, so readPending's loop ends when recvmsg finds the queue empty; close-on-exec
    // keeps the socket out of programs the test starts.
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Entries bigger than the default buffer would otherwise be dropped by
    // the sender instead of queued.
    const int size = 8 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
        qWarning("JournalCapture: cannot bind %s: %s", path.constData(), std::strerror(errno));
        ::close(fd);
        return false;
    }
    // The state is stored only after bind succeeds, so isListening() and the destructor never see
    // a half-set socket.
    m_fd = fd;
    m_path = socketPath;
    // Each read notification makes readPending drain every queued datagram at once, not just one.
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &JournalCapture::readPending);
    return true;
}

bool JournalCapture::isListening() const
{
    return m_fd >= 0;
}

QList<JournalEntry> JournalCapture::entries() const
{
    return m_entries;
}

void JournalCapture::clear()
{
    m_entries.clear();
}

void JournalCapture::readPending()
{
    for (;;) {
        // A fresh 256 KiB buffer for each datagram; bigger entries reach this code as a passed
        // descriptor, not as datagram bytes.
        QByteArray buffer(256 * 1024, Qt::Uninitialized);
        iovec iov { buffer.data(), size_t(buffer.size()) };
        // Control space for exactly one passed descriptor.
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        msghdr msg {};
        msg.msg_iov = &iov;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof(control);
        // A negative result also means the queue is empty (EAGAIN on the non-blocking socket),
        // which ends the drain.
        const ssize_t n = ::recvmsg(m_fd, &msg, MSG_CMSG_CLOEXEC);
        if (n < 0)
            return;
        buffer.truncate(int(n));

        // sd-journal passes entries too big for one datagram as a memfd.
        for (cmsghdr *c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
                int passed = -1;
                std::memcpy(&passed, CMSG_DATA(c), sizeof(int));
                QFile file;
                // On success QFile owns and later closes the passed descriptor; on failure it is
                // closed here so it does not leak. Its content replaces the datagram bytes.
                if (file.open(passed, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                    file.seek(0);
                    buffer = file.readAll();
                } else {
                    ::close(passed);
                }
            }
        }
        const JournalEntry entry = parse(buffer);
        // A datagram that yields no complete field is dropped, not stored as an empty entry.
        if (entry.isEmpty())
            continue;
        m_entries.append(entry);
        Q_EMIT entryReceived(entry);
    }
}

// Reads one field per step until the data runs out or the format breaks. Example: "A=1\nB\n" + 8
// length bytes 02 00 00 00 00 00 00 00 + "x\n" + "\n" gives A=1 and B="x\n"; pos moves 0, 4, then
// 6 + 9 + 2 + 1 = 18.
JournalEntry JournalCapture::parse(const QByteArray &datagram)
{
    JournalEntry entry;
    int pos = 0;
    while (pos < datagram.size()) {
        const int eol = datagram.indexOf('\n', pos);
        // A trailing piece without a line feed is ignored.
        if (eol < 0)
            break;
        const QByteArray line = datagram.mid(pos, eol - pos);
        const int eq = line.indexOf('=');
        if (eq > 0) {
            entry.insert(line.left(eq), line.mid(eq + 1));
            pos = eol + 1;
            continue;
        }
        // binary-safe form: name, line feed, little-endian 64-bit length, data, line feed
        if (line.isEmpty() || datagram.size() - (eol + 1) < 8)
            break;
        quint64 length = 0;
        // Little-endian: i runs from 7 down to 0, so the byte at eol + 8 ends up most significant;
        // bytes 02 00 ... 00 give 2.
        for (int i = 7; i >= 0; --i)
            length = (length << 8) | quint8(datagram.at(eol + 1 + i));
        const qint64 dataStart = eol + 9;
        // A length beyond the bytes left stops parsing and keeps the fields read so far.
        if (length > quint64(datagram.size() - dataStart))
            break;
        entry.insert(line, datagram.mid(int(dataStart), int(length)));
        // Skips the value and the line feed that follows it.
        pos = int(dataStart + qint64(length)) + 1;
    }
    return entry;
}

JournalEntry JournalCapture::waitForEntry(const std::function<bool(const JournalEntry &)> &match,
                                          int timeoutMs)
{
    // checked makes each stored entry go through match only once, while QTest::qWait lets the
    // notifier append new ones; a timeout of 0 checks the stored entries once.
    const QDeadlineTimer deadline(timeoutMs);
    int checked = 0;
    for (;;) {
        for (; checked < m_entries.size(); ++checked) {
            if (match(m_entries.at(checked)))
                return m_entries.at(checked);
        }
        if (deadline.hasExpired())
            return JournalEntry();
        QTest::qWait(10);
    }
}

JournalEntry JournalCapture::waitForField(const QByteArray &field, const QByteArray &value, int timeoutMs)
{
    // A missing field reads as an empty value, so asking for an empty value also matches entries
    // without that field.
    return waitForEntry([&](const JournalEntry &e) { return e.value(field) == value; }, timeoutMs);
}

} // namespace TssTest

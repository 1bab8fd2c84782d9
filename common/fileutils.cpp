// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/fileutils.h"

#include "common/logcategory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileUtils {

namespace {

// Why an opened descriptor must not be read or written, or empty when it may.
QString refusalReason(int fd, bool forWriting)
{
    struct stat st = {};
    if (::fstat(fd, &st) != 0)
        return qt_error_string(errno);
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("Not a regular file");
    if (forWriting) {
        if (st.st_uid != ::geteuid())
            return QStringLiteral("File is owned by another user");
        if (st.st_nlink > 1)
            return QStringLiteral("File has more than one hard link");
    }
    return QString();
}

// Why opening nativePath for writing failed.  A link planted under the name
// is the real reason whatever the kernel said: O_NOFOLLOW reports it as
// ELOOP, but in a sticky folder such as /tmp the kernel may refuse another
// user's link with EACCES first.
QString openErrorText(const QByteArray &nativePath, int error)
{
    struct stat st = {};
    if (error == ELOOP || (::lstat(nativePath.constData(), &st) == 0 && S_ISLNK(st.st_mode)))
        return QStringLiteral("Refusing to follow a symbolic link");
    return qt_error_string(error);
}

} // namespace

QByteArray readWholeFile(const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // Non-blocking only for the open itself: opening a FIFO read-only would
    // otherwise wait for a writer that may never come.
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        const QString reason = qt_error_string(errno);
        qCWarning(appLog) << path << "----" << reason;
        return QByteArray();
    }

    const QString reason = refusalReason(fd, false);
    if (!reason.isEmpty()) {
        ::close(fd);
        qCWarning(appLog) << path << "----" << reason;
        return QByteArray();
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        qCWarning(appLog) << path << "----" << file.errorString();
        return QByteArray();
    }
    QByteArray data = file.readAll();
    file.close();
    return data;
}

bool writeWholeFile(const QByteArray &data, const QString &path)
{
    const QByteArray nativePath = QFile::encodeName(path);
    // No O_TRUNC here: the file is only emptied once we know it is ours.
    const int fd = ::open(nativePath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK,
                          0666);
    if (fd < 0) {
        // Taken before anything else can change errno.
        const QString reason = openErrorText(nativePath, errno);
        qCWarning(appLog) << path << "----" << reason;
        return false;
    }

    const QString reason = refusalReason(fd, true);
    if (!reason.isEmpty()) {
        ::close(fd);
        qCWarning(appLog) << path << "----" << reason;
        return false;
    }

    bool ok = ::ftruncate(fd, 0) == 0;
    const char *next = data.constData();
    qint64 left = data.size();
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        next += written;
        left -= written;
    }
    // On some file systems a failed write only shows at close.
    if (::close(fd) != 0)
        ok = false;
    if (!ok)
        qCWarning(appLog) << path << " write error!";
    return true;
}

bool makePrivateFolder(const QString &path)
{
    if (!QDir().mkpath(path) || !QFileInfo(path).isDir()) {
        qCWarning(appLog) << path << "----" << "cannot be made a folder";
        return false;
    }
    if (::chmod(QFile::encodeName(path).constData(), 0700) != 0) {
        qCWarning(appLog) << path << "----" << qt_error_string(errno);
        return false;
    }
    return true;
}

bool makePrivateFile(const QString &path)
{
    if (::chmod(QFile::encodeName(path).constData(), 0600) != 0) {
        qCWarning(appLog) << path << "----" << qt_error_string(errno);
        return false;
    }
    return true;
}

} // namespace FileUtils

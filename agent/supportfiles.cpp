// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/supportfiles.h"

#include "common/logcategory.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QRandomGenerator>

#include <utility>
#include <vector>

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t kNewFileMode = 0644;
constexpr mode_t kFolderMode = 0755;
// Every folder below the data folder is opened with these: a symbolic link
// fails with ELOOP, anything but a folder with ENOTDIR.
constexpr int kSubFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// Leaves room for the dot, the separator and the random part within NAME_MAX.
constexpr int kTempPrefixMax = 200;
constexpr int kTempAttempts = 64;

class Fd
{
public:
    Fd() = default;
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd() { reset(); }
    Fd(Fd &&other) noexcept
        : m_fd(std::exchange(other.m_fd, -1))
    {
    }
    Fd &operator=(Fd &&other) noexcept
    {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    int release() { return std::exchange(m_fd, -1); }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool writeAll(int fd, const QByteArray &data)
{
    const char *next = data.constData();
    size_t left = size_t(data.size());
    while (left > 0) {
        const ssize_t written = ::write(fd, next, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        next += written;
        left -= size_t(written);
    }
    return true;
}

// A new version of one file in a folder.  It is written under a temporary
// name beside the target and renamed over it only once it is complete and on
// disk, so readers see either the old file or the new one, never a part.
// Renaming also means a link or hard link planted under the target's name is
// replaced, never written through.
class AtomicFile
{
public:
    AtomicFile(int folderFd, const QByteArray &name)
        : m_folderFd(folderFd)
        , m_name(name)
    {
    }
    ~AtomicFile() { discard(); }
    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    bool open()
    {
        // The replaced file keeps its mode; a new one is readable by the
        // desktop user whatever umask the bus daemon handed down.
        mode_t mode = kNewFileMode;
        struct stat st = {};
        if (::fstatat(m_folderFd, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            mode = st.st_mode & 0777;

        const QByteArray prefix = '.' + m_name.left(kTempPrefixMax) + '.';
        for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
            const QByteArray candidate =
                prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
            const int fd = ::openat(m_folderFd, candidate.constData(),
                                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, mode);
            if (fd >= 0) {
                m_fd.reset(fd);
                m_tempName = candidate;
                return ::fchmod(fd, mode) == 0;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    bool commit(const QByteArray &data)
    {
        bool ok = m_fd.isValid() && writeAll(m_fd.get(), data) && ::fsync(m_fd.get()) == 0;
        // Some file systems report a failed write only at close.
        if (m_fd.isValid() && ::close(m_fd.release()) != 0)
            ok = false;
        if (!ok || ::renameat(m_folderFd, m_tempName.constData(), m_folderFd, m_name.constData()) != 0) {
            discard();
            return false;
        }
        m_tempName.clear();
        // The rename itself must reach the disk, or a crash could bring the
        // old file back after the caller was told nothing went wrong.
        ::fsync(m_folderFd);
        return true;
    }

private:
    void discard()
    {
        m_fd.reset();
        if (!m_tempName.isEmpty()) {
            ::unlinkat(m_folderFd, m_tempName.constData(), 0);
            m_tempName.clear();
        }
    }

    int m_folderFd;
    QByteArray m_name;
    QByteArray m_tempName;
    Fd m_fd;
};

bool isPlainName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') && !name.contains('\0')
        && name.size() <= NAME_MAX;
}

// The folders of a category path below "QRCode", e.g.
//   "Laptop-X1-Battery"    -> [Laptop-X1-Battery]
//   "a//./b"               -> [a, b]
//   "a/../b"               -> [b]
//   ""                     -> []  (the QRCode folder itself)
//   "../QRCodeX/y", "a/../../b", "x\0/../.." -> refused (false)
// Decided on whole components, never on a text prefix.
bool categoryComponents(const QString &qrCodeType, QList<QByteArray> *components)
{
    const QByteArray native = QFile::encodeName(qrCodeType);
    if (native.contains('\0'))
        return false;
    const QList<QByteArray> parts = native.split('/');
    for (const QByteArray &part : parts) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (components->isEmpty())
                return false;
            components->removeLast();
            continue;
        }
        if (part.size() > NAME_MAX)
            return false;
        components->append(part);
    }
    return true;
}

// Only regular files go: a sub-folder, a link or anything else planted here
// stays (and is reported), since removing it could reach beyond the folder
// or throw away more than a cached image.
void removeRegularFiles(int folderFd)
{
    std::vector<QByteArray> names;
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        qCWarning(appLog) << "Delete file error!";
        return;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(dir);

    for (const QByteArray &name : names) {
        struct stat st = {};
        const bool removed = ::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0
            && S_ISREG(st.st_mode) && ::unlinkat(folderFd, name.constData(), 0) == 0;
        if (!removed)
            qCWarning(appLog) << "Delete file error!";
    }
}

// The product's data folder is fixed and owned by root, so it is opened like
// any system path; only what lies below it is guarded against links.
Fd openDataFolder(const QString &path)
{
    return Fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

} // namespace

SupportFiles::SupportFiles(const QString &dataDir)
    : m_dataDir(dataDir)
{
}

void SupportFiles::updateDeviceTreeFile(const QByteArray &data) const
{
    replaceDataFile(kDeviceTreeFile, "Device Tree File open error!", "Device Tree File open success!", data);
}

void SupportFiles::updateCustomFile(const QByteArray &data) const
{
    replaceDataFile(kCustomerFile, "Custom File open error!", "Custom File open success!", data);
}

void SupportFiles::replaceDataFile(const char *fileName, const char *openError, const char *openSuccess,
                                   const QByteArray &data) const
{
    if (!QDir().mkpath(m_dataDir)) {
        qCWarning(appLog) << "make filepath fail!";
        return;
    }
    const Fd folder = openDataFolder(m_dataDir);
    AtomicFile file(folder.get(), QByteArray(fileName));
    if (!folder.isValid() || !file.open()) {
        qCWarning(appLog) << openError;
        return;
    }
    qCDebug(appLog) << openSuccess;
    if (!file.commit(data))
        qCWarning(appLog) << "write data error!";
}

void SupportFiles::downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                                  bool delCacheFile) const
{
    QList<QByteArray> components;
    if (!categoryComponents(qrCodeType, &components)) {
        qCWarning(appLog) << "Save path is invalid";
        return;
    }
    const QByteArray fileName = QFile::encodeName(saveName);
    if (!isPlainName(fileName)) {
        qCWarning(appLog) << "Save name is invalid";
        return;
    }
    components.prepend(QByteArray(kQrCodeFolder));

    // Look before touching anything: how much of the folder exists already,
    // and is any of it a link or not a folder at all?
    Fd folder = openDataFolder(m_dataDir);
    const bool dataFolderExists = folder.isValid();
    if (!dataFolderExists && errno != ENOENT) {
        qCWarning(appLog) << "make filepath fail!";
        return;
    }
    int existing = 0;
    while (dataFolderExists && existing < components.size()) {
        Fd next(::openat(folder.get(), components.at(existing).constData(), kSubFolderFlags));
        if (!next.isValid()) {
            if (errno == ENOENT)
                break;
            if (errno == ELOOP || errno == ENOTDIR)
                qCWarning(appLog) << "Save path is invalid";
            else
                qCWarning(appLog) << "make filepath fail!";
            return;
        }
        folder = std::move(next);
        ++existing;
    }
    const bool folderExists = dataFolderExists && existing == components.size();

    if (delCacheFile) {
        if (folderExists)
            removeRegularFiles(folder.get());
        else
            qCWarning(appLog) << "FilePath is not exists!";
    }

    if (!folderExists) {
        if (!dataFolderExists) {
            if (QDir().mkpath(m_dataDir))
                folder = openDataFolder(m_dataDir);
            if (!folder.isValid()) {
                qCWarning(appLog) << "make filepath fail!";
                return;
            }
        }
        for (int i = existing; i < components.size(); ++i) {
            const QByteArray &name = components.at(i);
            const bool created = ::mkdirat(folder.get(), name.constData(), kFolderMode) == 0;
            if (!created && errno != EEXIST) {
                qCWarning(appLog) << "make filepath fail!";
                return;
            }
            Fd next(::openat(folder.get(), name.constData(), kSubFolderFlags));
            // The GUI, running as the desktop user, reads the images from here.
            if (!next.isValid() || (created && ::fchmod(next.get(), kFolderMode) != 0)) {
                qCWarning(appLog) << "make filepath fail!";
                return;
            }
            folder = std::move(next);
        }
    }

    AtomicFile file(folder.get(), fileName);
    if (!file.open()) {
        qCWarning(appLog) << "QRCode File open error!";
        return;
    }
    qCInfo(appLog) << "QRCode File open success!";
    if (!file.commit(data))
        qCWarning(appLog) << "write data error!";
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/supportfiles.h"

#include "common/agentlimits.h"
#include "common/logcategory.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QRandomGenerator>

#include <utility>
#include <vector>

#include <cerrno>
#include <cstdio>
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
// Leaves room for the dot, the marker and the random part within NAME_MAX.
constexpr int kTempPrefixMax = 200;
constexpr int kTempAttempts = 64;
// Temporaries are "." + target name + kTempMarker + a random base-36 number;
// the marker lets a later start find what a killed agent left behind.
constexpr char kTempMarker[] = ".agent-tmp-";
// How deep the QR-code folder is walked when measuring or cleaning it: deeper
// than any category path the agent creates, yet bounded whatever is there.
constexpr int kScanDepth = AgentLimits::kMaxCategoryDepth + 2;
// A category path longer than this is refused before it is taken apart.
constexpr int kMaxCategoryPathBytes = PATH_MAX;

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

        const QByteArray prefix = '.' + m_name.left(kTempPrefixMax) + kTempMarker;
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

bool isTemporaryName(const QByteArray &name)
{
    if (!name.startsWith('.'))
        return false;
    const int marker = name.lastIndexOf(kTempMarker);
    if (marker <= 0)
        return false;
    const QByteArray random = name.mid(marker + int(sizeof(kTempMarker)) - 1);
    if (random.isEmpty())
        return false;
    for (const char c : random) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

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
//   "a/b/c/d/e"            -> refused: deeper than kMaxCategoryDepth
// Decided on whole components, never on a text prefix.
bool categoryComponents(const QString &qrCodeType, QList<QByteArray> *components)
{
    const QByteArray native = QFile::encodeName(qrCodeType);
    if (native.contains('\0') || native.size() > kMaxCategoryPathBytes)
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
    return components->size() <= AgentLimits::kMaxCategoryDepth;
}

// The names in a folder, "." and ".." left out; false when it cannot be listed.
bool entryNames(int folderFd, std::vector<QByteArray> *names)
{
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    DIR *dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0)
            ::close(listFd);
        return false;
    }
    ::rewinddir(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name != "." && name != "..")
            names->push_back(name);
    }
    ::closedir(dir);
    return true;
}

// Removes a folder the agent set aside (see replaceCategory): its regular
// files, then the folder itself. Anything else in it keeps it (and is
// reported): it would not be ours to throw away.
bool removeReplacedFolder(int parentFd, const QByteArray &name)
{
    const Fd folder(::openat(parentFd, name.constData(), kSubFolderFlags));
    if (!folder.isValid())
        return false;
    std::vector<QByteArray> names;
    entryNames(folder.get(), &names);
    for (const QByteArray &entry : names) {
        struct stat st = {};
        if (::fstatat(folder.get(), entry.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            ::unlinkat(folder.get(), entry.constData(), 0);
    }
    if (::unlinkat(parentFd, name.constData(), AT_REMOVEDIR) != 0) {
        qCWarning(appLog) << "Delete file error!";
        return false;
    }
    return true;
}

// Exchanges two entries of a folder in one step. Where the file system
// cannot (no RENAME_EXCHANGE), the old entry is first renamed aside, which
// leaves a moment without either.
bool exchangeEntries(int folderFd, const QByteArray &fresh, const QByteArray &current, const QByteArray &aside)
{
    if (::renameat2(folderFd, fresh.constData(), folderFd, current.constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::renameat(folderFd, current.constData(), folderFd, aside.constData()) != 0)
        return false;
    if (::renameat(folderFd, fresh.constData(), folderFd, current.constData()) != 0) {
        ::renameat(folderFd, aside.constData(), folderFd, current.constData());
        return false;
    }
    // The caller removes the old folder under the fresh name.
    return ::renameat(folderFd, aside.constData(), folderFd, fresh.constData()) == 0;
}

// A category whose images are all replaced (delCacheFile) changes in one
// step, so that neither a reader nor a kill of the agent at any moment finds
// it holding neither the old images nor the new one, or half of them: the
// new image goes into a new folder beside the category, what the old folder
// holds besides regular files (sub-folders, links, which were never removed)
// is moved over, and the two folders are exchanged. The old one then goes.
// A kill before the exchange leaves the new folder, after it the old one,
// under a temporary name that the next start removes.
void replaceCategory(int parentFd, const QByteArray &leaf, int oldFd, const QByteArray &fileName,
                     const QByteArray &data)
{
    const QByteArray prefix = '.' + leaf.left(kTempPrefixMax) + kTempMarker;
    QByteArray freshName;
    for (int attempt = 0; attempt < kTempAttempts && freshName.isEmpty(); ++attempt) {
        const QByteArray candidate = prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
        if (::mkdirat(parentFd, candidate.constData(), kFolderMode) == 0)
            freshName = candidate;
        else if (errno != EEXIST)
            break;
    }
    const Fd fresh(freshName.isEmpty() ? -1 : ::openat(parentFd, freshName.constData(), kSubFolderFlags));
    if (!fresh.isValid() || ::fchmod(fresh.get(), kFolderMode) != 0) {
        if (!freshName.isEmpty())
            ::unlinkat(parentFd, freshName.constData(), AT_REMOVEDIR);
        qCWarning(appLog) << "make filepath fail!";
        return;
    }
    {
        AtomicFile file(fresh.get(), fileName);
        if (!file.open()) {
            qCWarning(appLog) << "QRCode File open error!";
            removeReplacedFolder(parentFd, freshName);
            return;
        }
        qCInfo(appLog) << "QRCode File open success!";
        if (!file.commit(data)) {
            qCWarning(appLog) << "write data error!";
            removeReplacedFolder(parentFd, freshName);
            return;
        }
    }
    std::vector<QByteArray> names;
    entryNames(oldFd, &names);
    for (const QByteArray &name : names) {
        struct stat st = {};
        if (::fstatat(oldFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode))
            continue;
        // Not removed, as before: reported, and kept in the category.
        qCWarning(appLog) << "Delete file error!";
        if (name != fileName)
            ::renameat(oldFd, name.constData(), fresh.get(), name.constData());
    }
    ::fsync(fresh.get());
    const QByteArray aside = prefix + QByteArray::number(QRandomGenerator::system()->generate64(), 36);
    if (!exchangeEntries(parentFd, freshName, leaf, aside)) {
        qCWarning(appLog) << "QRCode folder switch failed:" << qt_error_string(errno);
        removeReplacedFolder(parentFd, freshName);
        return;
    }
    ::fsync(parentFd);
    removeReplacedFolder(parentFd, freshName);
}

// Removes an entry and, when it is a folder, everything below it (levels
// deep at most; links are removed, never followed).
void removeTree(int parentFd, const QByteArray &name, int levels)
{
    struct stat st = {};
    if (::fstatat(parentFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parentFd, name.constData(), 0);
        return;
    }
    {
        const Fd folder(::openat(parentFd, name.constData(), kSubFolderFlags));
        if (!folder.isValid())
            return;
        std::vector<QByteArray> names;
        entryNames(folder.get(), &names);
        for (const QByteArray &entry : names) {
            struct stat below = {};
            if (::fstatat(folder.get(), entry.constData(), &below, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (!S_ISDIR(below.st_mode))
                ::unlinkat(folder.get(), entry.constData(), 0);
            else if (levels > 0)
                removeTree(folder.get(), entry, levels - 1);
        }
    }
    ::unlinkat(parentFd, name.constData(), AT_REMOVEDIR);
}

// The QR-code folders (first component of each category path) that the
// categories of a device tree use, in every language the tree names them
// in: the GUI shows one of them, whichever the user's is. False when the
// text is no device tree.
bool usedCategoryFolders(const QByteArray &tree, QSet<QByteArray> *folders)
{
    static const char *const nameMembers[] = {"name", "tname", "hname", "ename", "wname", "zname"};
    const QJsonObject root = QJsonDocument::fromJson(tree).object();
    const QJsonValue tops = root.value(QLatin1String("max_categories"));
    if (!tops.isArray())
        return false;
    const auto objects = [](const QJsonValue &array) {
        QList<QJsonObject> list;
        for (const QJsonValue &v : array.toArray()) {
            if (v.isObject())
                list.append(v.toObject());
        }
        return list;
    };
    for (const QJsonObject &top : objects(tops)) {
        for (const QJsonObject &middle : objects(top.value(QLatin1String("mid_cateories")))) {
            for (const QJsonObject &leaf : objects(middle.value(QLatin1String("min_cateories")))) {
                for (const char *member : nameMembers) {
                    const QLatin1String key(member);
                    const QString path = top.value(key).toString() + QLatin1Char('-')
                        + middle.value(key).toString() + QLatin1Char('-') + leaf.value(key).toString();
                    folders->insert(QFile::encodeName(path).split('/').constFirst());
                }
            }
        }
    }
    return true;
}

// What an entry costs on disk as the bounds count it: whole blocks, and at
// least one, so that empty files and folders are not free.
qint64 charged(const struct stat &st)
{
    if (!S_ISREG(st.st_mode))
        return AgentLimits::kBlockBytes;
    const qint64 blocks = (qint64(st.st_size) + AgentLimits::kBlockBytes - 1) / AgentLimits::kBlockBytes;
    return qMax<qint64>(1, blocks) * AgentLimits::kBlockBytes;
}

qint64 chargedBytes(qint64 size)
{
    struct stat st = {};
    st.st_mode = S_IFREG;
    st.st_size = off_t(size);
    return charged(st);
}

// Everything below a folder, entered levels deep at most (deeper folders
// count one block each).  Links are counted, never followed.
qint64 usageBelow(int folderFd, int levels)
{
    std::vector<QByteArray> names;
    entryNames(folderFd, &names);
    qint64 total = 0;
    for (const QByteArray &name : names) {
        struct stat st = {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        total += charged(st);
        if (S_ISDIR(st.st_mode) && levels > 0) {
            const Fd sub(::openat(folderFd, name.constData(), kSubFolderFlags));
            if (sub.isValid())
                total += usageBelow(sub.get(), levels - 1);
        }
    }
    return total;
}

// Removes the agent's own temporaries (regular files only) from a folder and,
// levels deep, from its sub-folders.  Returns how many went.
int removeTemporaries(int folderFd, int levels)
{
    std::vector<QByteArray> names;
    entryNames(folderFd, &names);
    int removed = 0;
    for (const QByteArray &name : names) {
        struct stat st = {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && isTemporaryName(name)) {
            if (::unlinkat(folderFd, name.constData(), 0) == 0)
                ++removed;
        } else if (S_ISDIR(st.st_mode) && isTemporaryName(name)) {
            // A category folder being built, or the old one after the swap.
            if (removeReplacedFolder(folderFd, name))
                ++removed;
        } else if (S_ISDIR(st.st_mode) && levels > 0) {
            const Fd sub(::openat(folderFd, name.constData(), kSubFolderFlags));
            if (sub.isValid())
                removed += removeTemporaries(sub.get(), levels - 1);
        }
    }
    return removed;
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
    if (replaceDataFile(kDeviceTreeFile, "Device Tree File open error!", "Device Tree File open success!", data))
        pruneUnusedCategories(data);
}

int SupportFiles::pruneUnusedCategories(const QByteArray &tree, const QByteArray &keep) const
{
    QSet<QByteArray> used;
    if (!usedCategoryFolders(tree, &used))
        return 0;
    const Fd data = openDataFolder(m_dataDir);
    const Fd qr(data.isValid() ? ::openat(data.get(), kQrCodeFolder, kSubFolderFlags) : -1);
    if (!qr.isValid())
        return 0;
    std::vector<QByteArray> names;
    entryNames(qr.get(), &names);
    int removed = 0;
    for (const QByteArray &name : names) {
        // The agent's own temporaries go at its next start.
        if (used.contains(name) || name == keep || isTemporaryName(name))
            continue;
        removeTree(qr.get(), name, kScanDepth);
        ++removed;
    }
    if (removed > 0)
        qCInfo(appLog) << "Removed" << removed << "QR code entries that no category of the device tree uses";
    return removed;
}

QByteArray SupportFiles::storedDeviceTree() const
{
    const Fd data = openDataFolder(m_dataDir);
    const Fd file(data.isValid()
                      ? ::openat(data.get(), kDeviceTreeFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)
                      : -1);
    struct stat st = {};
    if (!file.isValid() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)
        || st.st_size > AgentLimits::kMaxDataFileBytes)
        return QByteArray();
    QFile reader;
    if (!reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        return QByteArray();
    return reader.readAll();
}

void SupportFiles::updateCustomFile(const QByteArray &data) const
{
    (void)replaceDataFile(kCustomerFile, "Custom File open error!", "Custom File open success!", data);
}

bool SupportFiles::replaceDataFile(const char *fileName, const char *openError, const char *openSuccess,
                                   const QByteArray &data) const
{
    if (data.size() > AgentLimits::kMaxDataFileBytes) {
        qCWarning(appLog).nospace() << "Refused " << fileName << ": " << data.size() << " bytes, at most "
                                    << AgentLimits::kMaxDataFileBytes << " are stored";
        return false;
    }
    if (!QDir().mkpath(m_dataDir)) {
        qCWarning(appLog) << "make filepath fail!";
        return false;
    }
    const Fd folder = openDataFolder(m_dataDir);
    AtomicFile file(folder.get(), QByteArray(fileName));
    if (!folder.isValid() || !file.open()) {
        qCWarning(appLog) << openError;
        return false;
    }
    qCDebug(appLog) << openSuccess;
    if (!file.commit(data)) {
        qCWarning(appLog) << "write data error!";
        return false;
    }
    return true;
}

bool SupportFiles::withinBounds(int folderFd, const QByteArray &fileName, qint64 size, bool delCacheFile,
                                int newFolders, qint64 qrFolderUsage, bool report)
{
    // What the folder will hold once the call is done: with delCacheFile its
    // regular files go, and an entry of the same name is replaced.
    qint64 freed = 0;
    int filesAfter = 1;
    std::vector<QByteArray> names;
    if (folderFd >= 0)
        entryNames(folderFd, &names);
    for (const QByteArray &name : names) {
        struct stat st = {};
        if (::fstatat(folderFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
            continue;
        if ((delCacheFile && S_ISREG(st.st_mode)) || name == fileName)
            freed += charged(st);
        else
            ++filesAfter;
    }
    if (filesAfter > AgentLimits::kMaxFilesPerCategory) {
        if (report)
            qCWarning(appLog).nospace() << "Refused QR code image: the category would hold " << filesAfter
                                    << " files, at most " << AgentLimits::kMaxFilesPerCategory;
        return false;
    }
    const qint64 usageAfter =
        qrFolderUsage - freed + chargedBytes(size) + qint64(newFolders) * AgentLimits::kBlockBytes;
    if (usageAfter > AgentLimits::kMaxQrFolderBytes) {
        if (report)
            qCWarning(appLog).nospace() << "Refused QR code image: the QR code folder would use " << usageAfter
                                    << " bytes, at most " << AgentLimits::kMaxQrFolderBytes;
        return false;
    }
    return true;
}

int SupportFiles::removeStaleTemporaries() const
{
    const Fd folder = openDataFolder(m_dataDir);
    if (!folder.isValid())
        return 0;
    // The data folder's own files, and the QR-code folders below it.
    const int removed = removeTemporaries(folder.get(), kScanDepth + 1);
    if (removed > 0)
        qCInfo(appLog) << "Removed" << removed << "temporary files left by an earlier run";
    return removed;
}

void SupportFiles::downloadQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                                  bool delCacheFile) const
{
    storeQRCode(qrCodeType, saveName, data, delCacheFile, true);
}

void SupportFiles::storeQRCode(const QString &qrCodeType, const QString &saveName, const QByteArray &data,
                               bool delCacheFile, bool mayPrune) const
{
    QList<QByteArray> components;
    if (!categoryComponents(qrCodeType, &components)) {
        qCWarning(appLog) << "Save path is invalid";
        return;
    }
    const QByteArray fileName = QFile::encodeName(saveName);
    // A name like the agent's own temporaries would be removed at the next start.
    if (!isPlainName(fileName) || isTemporaryName(fileName)) {
        qCWarning(appLog) << "Save name is invalid";
        return;
    }
    if (data.size() > AgentLimits::kMaxImageBytes) {
        qCWarning(appLog).nospace() << "Refused QR code image: " << data.size() << " bytes, at most "
                                    << AgentLimits::kMaxImageBytes << " are stored";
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
    qint64 qrFolderUsage = 0;
    Fd parent; // the folder that holds `folder`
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
        parent = std::move(folder);
        folder = std::move(next);
        if (++existing == 1)
            qrFolderUsage = usageBelow(folder.get(), kScanDepth);
    }
    const bool folderExists = dataFolderExists && existing == components.size();

    const auto fits = [&](bool report) {
        return withinBounds(folderExists ? folder.get() : -1, fileName, data.size(), delCacheFile,
                            int(components.size()) - existing, qrFolderUsage, report);
    };
    if (!fits(false)) {
        // What no category of the stored device tree uses makes room first:
        // the bound is there for the GUI's images, not for what someone left.
        const QByteArray keep = components.size() > 1 ? components.at(1) : QByteArray();
        if (mayPrune && pruneUnusedCategories(storedDeviceTree(), keep) > 0) {
            folder.reset();
            parent.reset();
            storeQRCode(qrCodeType, saveName, data, delCacheFile, false);
        } else {
            fits(true);
        }
        return;
    }

    if (delCacheFile && folderExists) {
        replaceCategory(parent.get(), components.last(), folder.get(), fileName, data);
        return;
    }
    if (delCacheFile)
        qCWarning(appLog) << "FilePath is not exists!";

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

// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/fileutils.h"
#include "common/logcategory.h"
#include "common/tests/messagecapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Returns the marker "<unreadable>" when the file cannot be opened, so an expected empty content
// cannot match by accident.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A failing QVERIFY or QCOMPARE here returns only from this helper; the calling test goes on and
// usually fails at its own later checks.
void putFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// Expected warnings take the form "\"path\" ---- \"reason\"", built from this quoting.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

class FileUtilsTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void read_existing_data();
    void read_existing();
    void read_unreadable_data();
    void read_unreadable();

    void write_newFile_createdWithDefaultMode();
    void write_replacesWholeContent_data();
    void write_replacesWholeContent();
    void write_keepsModeOfExistingFile();
    void write_missingFolder_falseAndNotCreated();
    void write_refused_data();
    void write_refused();
    void write_foreignOwner_refused();
    void write_linkPlantedInStickyFolder_refusedWithReason_data();
    void write_linkPlantedInStickyFolder_refusedWithReason();
    void write_failingWrite_trueWithWarning();

private:
    // Every file a test touches lies inside that test's own temporary folder.
    QString path(const char *name) const { return m_dir->filePath(QString::fromLatin1(name)); }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MessageCapture> m_capture;
};

// Qt runs init() before each test function and each data row, so every row gets a fresh folder and
// an empty capture.
void FileUtilsTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_capture = std::make_unique<MessageCapture>();
}

void FileUtilsTest::cleanup()
{
    // The capture is released first, then the folder is deleted with all its contents.
    m_capture.reset();
    m_dir.reset();
}

void FileUtilsTest::read_existing_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("process id") << QByteArray("4242");
    // The explicit length 8 keeps the bytes after the embedded zero, which a plain C-string
    // constructor would cut off.
    QTest::newRow("with zero bytes and line end") << QByteArray("12\0junk\n", 8);
    QTest::newRow("empty file") << QByteArray();
    // Checks that the whole content comes back and not just a first chunk.
    QTest::newRow("larger than a buffer") << QByteArray(300000, 'x');
}

void FileUtilsTest::read_existing()
{
    QFETCH(QByteArray, content);
    putFile(path("pid"), content);
    QCOMPARE(FileUtils::readWholeFile(path("pid")), content);
    // A successful read must log nothing.
    QCOMPARE(m_capture->warnings(), QStringList());
}

void FileUtilsTest::read_unreadable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing") << "missing" << "No such file or directory";
    QTest::newRow("dangling link") << "dangling" << "No such file or directory";
    QTest::newRow("folder") << "folder" << "Not a regular file";
    // A FIFO planted under the name must not block the agent's watcher.
    QTest::newRow("fifo") << "fifo" << "Not a regular file";
}

void FileUtilsTest::read_unreadable()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString target = path("target");
    // The "missing" kind creates nothing, so target simply does not exist.
    if (kind == QLatin1String("dangling"))
        QVERIFY(QFile::link(path("nowhere"), target));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkdir(target));
    else if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);

    // Every failure yields empty bytes, the same as an empty file; only the warning tells them
    // apart.
    QCOMPARE(FileUtils::readWholeFile(target), QByteArray());
    QCOMPARE(m_capture->warnings(), QStringList(quoted(target) + QStringLiteral(" ---- ") + quoted(reason)));
    // The warning must come from the program's own logging category.
    QCOMPARE(m_capture->messages().constFirst().category, QString::fromLatin1(kLogCategoryName));
}

void FileUtilsTest::write_newFile_createdWithDefaultMode()
{
    // The umask can only be read by setting it, so it is set and at once restored to the value
    // found.
    const mode_t mask = ::umask(022);
    ::umask(mask);

    QVERIFY(FileUtils::writeWholeFile("1234", path("pid")));
    QCOMPARE(contentOf(path("pid")), QByteArray("1234"));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(path("pid")).constData(), &st), 0);
    // A new file gets 0666 minus the umask, e.g. umask 022 gives 0644.
    QCOMPARE(st.st_mode & 0777, 0666 & ~mask);
    QCOMPARE(m_capture->warnings(), QStringList());
}

void FileUtilsTest::write_replacesWholeContent_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("shorter than before") << QByteArray("1234567890") << QByteArray("42");
    QTest::newRow("longer than before") << QByteArray("1") << QByteArray("65535");
    QTest::newRow("empty bytes empty the file") << QByteArray("1234") << QByteArray();
    // The length 3 keeps the zero byte and what follows it.
    QTest::newRow("binary") << QByteArray("x") << QByteArray("\0\xff\n", 3);
}

void FileUtilsTest::write_replacesWholeContent()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, data);
    putFile(path("pid"), before);
    // In the "shorter" row, writing "42" over "1234567890" must leave no old tail behind.
    QVERIFY(FileUtils::writeWholeFile(data, path("pid")));
    QCOMPARE(contentOf(path("pid")), data);
    QCOMPARE(m_capture->warnings(), QStringList());
}

void FileUtilsTest::write_keepsModeOfExistingFile()
{
    putFile(path("pid"), "1");
    const QByteArray native = QFile::encodeName(path("pid"));
    QCOMPARE(::chmod(native.constData(), 0640), 0);
    QVERIFY(FileUtils::writeWholeFile("77", path("pid")));
    struct stat st = {};
    QCOMPARE(::stat(native.constData(), &st), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none may appear either.
    QCOMPARE(st.st_mode & 07777, mode_t(0640));
}

void FileUtilsTest::write_missingFolder_falseAndNotCreated()
{
    const QString target = path("no/such/folder/pid");
    QVERIFY(!FileUtils::writeWholeFile("1", target));
    // Missing parent folders are not created.
    QVERIFY(!QFileInfo::exists(path("no")));
    QCOMPARE(m_capture->warnings(),
             QStringList(quoted(target) + QStringLiteral(" ---- ") + quoted(QStringLiteral("No such file or directory"))));
}

void FileUtilsTest::write_refused_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    QTest::newRow("link to a victim file") << "link" << "Refusing to follow a symbolic link";
    QTest::newRow("dangling link") << "dangling" << "Refusing to follow a symbolic link";
    QTest::newRow("hard link to a victim file") << "hardlink" << "File has more than one hard link";
    QTest::newRow("fifo") << "fifo" << "Not a regular file";
    QTest::newRow("folder") << "folder" << "Is a directory";
}

// Someone else got to the name in /tmp first: nothing the link or name leads
// to may change.
void FileUtilsTest::write_refused()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    const QString victim = path("victim");
    const QString target = path("pid");
    putFile(victim, "precious");

    if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(victim, target));
    } else if (kind == QLatin1String("dangling")) {
        QVERIFY(QFile::remove(victim));
        QVERIFY(QFile::link(victim, target));
    } else if (kind == QLatin1String("hardlink")) {
        // A hard link shares the victim's inode, so the target has a link count of 2.
        QCOMPARE(::link(QFile::encodeName(victim).constData(), QFile::encodeName(target).constData()), 0);
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0600), 0);
    } else if (kind == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(target));
    }

    QVERIFY(!FileUtils::writeWholeFile("4242", target));
    QCOMPARE(m_capture->warnings(), QStringList(quoted(target) + QStringLiteral(" ---- ") + quoted(reason)));

    // Writing through a dangling link would create the victim, so its absence proves nothing was
    // written through it.
    if (kind == QLatin1String("dangling"))
        QVERIFY(!QFileInfo::exists(victim)); // the link target was not created
    else if (kind != QLatin1String("fifo") && kind != QLatin1String("folder"))
        QCOMPARE(contentOf(victim), QByteArray("precious"));
    // The link itself must not be replaced by a regular file either.
    if (kind == QLatin1String("link") || kind == QLatin1String("dangling"))
        QVERIFY(QFileInfo(target).isSymLink());
}

void FileUtilsTest::write_foreignOwner_refused()
{
    // Changing a file's owner to another user needs root.
    if (::geteuid() != 0)
        QSKIP("needs root to give the file to another user");

    const QString target = path("pid");
    putFile(target, "1111");
    // When the owner cannot be changed, the test is skipped rather than failed.
    if (::chown(QFile::encodeName(target).constData(), 65534, 65534) != 0)
        QSKIP("cannot change the file's owner here");

    QVERIFY(!FileUtils::writeWholeFile("4242", target));
    QCOMPARE(contentOf(target), QByteArray("1111"));
    QCOMPARE(m_capture->warnings(),
             QStringList(quoted(target) + QStringLiteral(" ---- ")
                         + quoted(QStringLiteral("File is owned by another user"))));
}

void FileUtilsTest::write_linkPlantedInStickyFolder_refusedWithReason_data()
{
    QTest::addColumn<bool>("dangling");
    QTest::newRow("link to a victim file") << false;
    QTest::newRow("dangling link") << true;
}

// As in /tmp: another user planted the name as a link in a world-writable,
// sticky folder.  The kernel may refuse the open for reasons of its own; the
// warning must name the link, not whatever errno later holds.
void FileUtilsTest::write_linkPlantedInStickyFolder_refusedWithReason()
{
    QFETCH(bool, dangling);
    if (::geteuid() != 0)
        QSKIP("needs root to plant a link as another user");
    const QString folder = path("sticky");
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions(0x7777)));
    // chmod adds the sticky bit, which Qt's permission flags cannot express.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 01777), 0);
    const QString victim = path("victim");
    if (!dangling)
        putFile(victim, "precious");
    const QString target = folder + QStringLiteral("/pid");
    QVERIFY(QFile::link(victim, target));
    // lchown changes the owner of the link itself, not of what it points to.
    if (::lchown(QFile::encodeName(target).constData(), 65534, 65534) != 0)
        QSKIP("cannot give the link to another user here");

    QVERIFY(!FileUtils::writeWholeFile("4242", target));

    QCOMPARE(m_capture->warnings(),
             QStringList(quoted(target) + QStringLiteral(" ---- ")
                         + quoted(QStringLiteral("Refusing to follow a symbolic link"))));
    QVERIFY(QFileInfo(target).isSymLink());
    if (dangling)
        QVERIFY(!QFileInfo::exists(victim));
    else
        QCOMPARE(contentOf(victim), QByteArray("precious"));
}

void FileUtilsTest::write_failingWrite_trueWithWarning()
{
    // A file-size limit makes the write stop part-way, as a full disk would;
    // the limit is set in a child so the test process keeps its own.
    const QString target = path("pid");
    putFile(target, "old");

    // The child process inherits the test's state, applies the limit, and reports only through its
    // exit status.
    const pid_t child = ::fork();
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits of 2 bytes let only the first two bytes through.
        const struct ::rlimit limit = {2, 2};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        MessageCapture capture;
        // The call must still return true although the write fails, and it must log "  write
        // error!" after the quoted path.
        const bool opened = FileUtils::writeWholeFile("123456", target);
        const QStringList expected(quoted(target) + QStringLiteral("  write error!"));
        ::_exit(opened && capture.warnings() == expected ? 0 : 1);
    }
    QVERIFY(child > 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The old content was truncated and only "12" got through before the limit.
    QCOMPARE(contentOf(target), QByteArray("12"));
}

QTEST_GUILESS_MAIN(FileUtilsTest)
#include "fileutils_test.moc"

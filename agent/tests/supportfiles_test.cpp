// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/supportfiles.h"
#include "common/agentlimits.h"
#include "agent/tests/hostilenames.h"
#include "agent/tests/treelisting.h"
#include "common/tests/messagecapture.h"
#include "testing/support/testutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/mount.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Like the helper in agentcalls_test: an unreadable file yields a marker, never bytes that match
// real data.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The mkpath result is not checked; if the folder is missing, the open fails and the helper
// returns false anyway.
bool putFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// Uses lstat, so a link is reported as a link. A link pointing at a regular file gives false,
// which is how the tests tell a replaced link from a followed one.
bool isRegularFile(const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A file of the given size that takes no disk space (a hole): the bounds go
// by size, so tests can fill the QR-code folder without writing 32 MiB.
bool putSparseFile(const QString &path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    // resize extends the empty file with a hole, so the file's size is as asked while no data is
    // written.
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.resize(size);
}

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qint64 kBlock = AgentLimits::kBlockBytes;

// 31 bytes: 21 of JSON, then CR LF, a zero, 0xff, 0xfe and " tail". The explicit length keeps
// everything after the zero.
QByteArray someBytes()
{
    // Not text: nothing on the way may parse, convert line ends or stop at a zero.
    return QByteArray("{\"max_categories\":[]}\r\n\0\xff\xfe tail", 31);
}

} // namespace

class SupportFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void jsonFile_storesExactBytes_data();
    void jsonFile_storesExactBytes();
    void jsonFile_replacementKeepsMode();
    void jsonFile_plantedLink_replacedNotFollowed();
    void jsonFile_failedWrite_keepsPreviousFile_data();
    void jsonFile_failedWrite_keepsPreviousFile();

    void qrCode_storedInsideQrFolder_data();
    void qrCode_storedInsideQrFolder();
    void qrCode_refused_touchesNothing_data();
    void qrCode_refused_touchesNothing();
    void qrCode_delCache_removesOnlyRegularFiles_data();
    void qrCode_delCache_removesOnlyRegularFiles();
    void qrCode_delCache_missingFolder_warnsAndCreates();
    void qrCode_plantedLinkAtFileName_replacedNotFollowed();
    void qrCode_killedMidReplacement_categoryAllOldOrAllNew();
    void qrFolder_filledWithJunk_treeCategoriesStillFit_data();
    void qrFolder_filledWithJunk_treeCategoriesStillFit();

    void jsonFile_sizeBound_data();
    void jsonFile_sizeBound();
    void qrCode_bounds_data();
    void qrCode_bounds();
    void staleTemporaries_removedOnlyTheirs();

private:
    // Paths inside the per-test temporary folder; qr prefixes the agent's QR-code folder
    // ini/QRCode/.
    QString root(const QString &relative) const { return m_root->path() + QLatin1Char('/') + relative; }
    QString qr(const QString &relative) const { return root(QStringLiteral("ini/QRCode/") + relative); }
    QMap<QString, QString> listing() const { return treeListing(m_root->path()); }

    // Reset in reverse order in cleanup: the capture first, then the files object, and the
    // temporary folder last, so it is removed after nothing uses it.
    std::unique_ptr<QTemporaryDir> m_root;
    std::unique_ptr<SupportFiles> m_files;
    std::unique_ptr<MessageCapture> m_capture;
};

void SupportFilesTest::init()
{
    // root/ini is the data folder (not created: the agent makes it);
    // root/outside/victim stands for everything the agent must never touch.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(putFile(root(QStringLiteral("outside/victim")), "precious"));
    // The data folder does not exist yet; each test shows whether the call creates it.
    m_files = std::make_unique<SupportFiles>(root(QStringLiteral("ini")));
    m_capture = std::make_unique<MessageCapture>();
}

void SupportFilesTest::cleanup()
{
    m_capture.reset();
    m_files.reset();
    m_root.reset();
}

void SupportFilesTest::jsonFile_storesExactBytes_data()
{
    QTest::addColumn<bool>("deviceTree");
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("tree, binary") << true << someBytes();
    QTest::newRow("tree, empty") << true << QByteArray();
    QTest::newRow("tree, 4 MiB") << true << QByteArray(4 << 20, 'x');
    QTest::newRow("customers, binary") << false << someBytes();
    QTest::newRow("customers, empty") << false << QByteArray();
}

void SupportFilesTest::jsonFile_storesExactBytes()
{
    QFETCH(bool, deviceTree);
    QFETCH(QByteArray, data);
    const QString name = QString::fromLatin1(deviceTree ? SupportFiles::kDeviceTreeFile : SupportFiles::kCustomerFile);
    // The old content is longer than any short data row, so a write that did not truncate would
    // leave a tail and fail the comparison.
    QVERIFY(putFile(root(QStringLiteral("ini/") + name), "an older, longer version of the file"));

    if (deviceTree)
        m_files->updateDeviceTreeFile(data);
    else
        m_files->updateCustomFile(data);

    QCOMPARE(contentOf(root(QStringLiteral("ini/") + name)), data);
    // No temporary file is left beside it.
    QCOMPARE(QDir(root(QStringLiteral("ini"))).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    QCOMPARE(m_capture->warnings(), QStringList());
    QCOMPARE(m_capture->texts(QtDebugMsg),
             QStringList{QLatin1String(deviceTree ? "Device Tree File open success!" : "Custom File open success!")});
}

void SupportFilesTest::jsonFile_replacementKeepsMode()
{
    const QString path = root(QStringLiteral("ini/customer.json"));
    QVERIFY(putFile(path, "old"));
    // Sets mode 0640. After the replacement, the mask 0x7077 keeps the owner, group and other bits
    // and drops Qt's user bits, which depend on who runs the test.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));

    m_files->updateCustomFile("new");

    QCOMPARE(contentOf(path), QByteArray("new"));
    QCOMPARE(QFileInfo(path).permissions() & 0x7077,
             QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
}

void SupportFilesTest::jsonFile_plantedLink_replacedNotFollowed()
{
    QVERIFY(QDir().mkpath(root(QStringLiteral("ini"))));
    const QString path = root(QStringLiteral("ini/tarvo-devicetree.json"));
    // A relative link from ini/ to outside/victim. A write that followed it would overwrite the
    // victim.
    QVERIFY(QFile::link(QStringLiteral("../outside/victim"), path));

    m_files->updateDeviceTreeFile("tree");

    QCOMPARE(contentOf(root(QStringLiteral("outside/victim"))), QByteArray("precious"));
    QVERIFY(isRegularFile(path));
    QCOMPARE(contentOf(path), QByteArray("tree"));
}

void SupportFilesTest::jsonFile_failedWrite_keepsPreviousFile_data()
{
    QTest::addColumn<bool>("deviceTree");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("warning");

    QTest::newRow("tree, disk full") << true << false << QStringLiteral("write data error!");
    QTest::newRow("customers, disk full") << false << false << QStringLiteral("write data error!");
    QTest::newRow("tree, read-only") << true << true << QStringLiteral("Device Tree File open error!");
    QTest::newRow("customers, read-only") << false << true << QStringLiteral("Custom File open error!");
}

void SupportFilesTest::jsonFile_failedWrite_keepsPreviousFile()
{
    // A small file system of our own; mounting needs the sandbox's private
    // mount namespace (outside it this would change the machine's mounts).
    TSS_REQUIRE_SANDBOX();
    QFETCH(bool, deviceTree);
    QFETCH(bool, readOnly);
    QFETCH(QString, warning);

    const QString folder = root(QStringLiteral("ini"));
    const QByteArray nativeFolder = QFile::encodeName(folder);
    QVERIFY(QDir().mkpath(folder));
    // A 64 KiB tmpfs over the data folder. The 1 MiB write below cannot fit, which gives a real
    // out-of-space error.
    if (::mount("tss-agent-test", nativeFolder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") != 0)
        QSKIP("cannot mount a small tmpfs here");
    // MNT_DETACH unmounts lazily, so the guard succeeds even if a file there is still open when
    // the test ends.
    const auto unmount = qScopeGuard([&] { ::umount2(nativeFolder.constData(), MNT_DETACH); });

    const QString name = QString::fromLatin1(deviceTree ? SupportFiles::kDeviceTreeFile : SupportFiles::kCustomerFile);
    const QByteArray previous = "{\"the\": \"previous, complete file\"}";
    QVERIFY(putFile(folder + QLatin1Char('/') + name, previous));
    // The read-only rows remount after the previous file is in place. Opening the new file then
    // fails, instead of the write running out of space.
    if (readOnly)
        QCOMPARE(::mount("tss-agent-test", nativeFolder.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);

    const QByteArray tooBig(1 << 20, 'y');
    if (deviceTree)
        m_files->updateDeviceTreeFile(tooBig);
    else
        m_files->updateCustomFile(tooBig);

    QCOMPARE(m_capture->warnings(), QStringList{warning});
    QCOMPARE(contentOf(folder + QLatin1Char('/') + name), previous);
    // Only the previous file remains, with no half-written temporary beside it.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void SupportFilesTest::qrCode_storedInsideQrFolder_data()
{
    QTest::addColumn<QString>("qrCodeType");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");   // below QRCode/

    QTest::newRow("category path") << QStringLiteral("Laptop-X1-Battery") << QStringLiteral("1-WeChat.png")
                                   << someBytes() << QStringLiteral("Laptop-X1-Battery/1-WeChat.png");
    QTest::newRow("empty type: the QRCode folder itself")
        << QString() << QStringLiteral("2-Mail.jpg") << someBytes() << QStringLiteral("2-Mail.jpg");
    QTest::newRow("empty data") << QStringLiteral("a-b-c") << QStringLiteral("1-x.png") << QByteArray()
                                << QStringLiteral("a-b-c/1-x.png");
    // Empty and "." components are dropped, so the file lands at a/b/c.png.
    QTest::newRow("doubled and dot components") << QStringLiteral("a//./b/") << QStringLiteral("c.png")
                                                << someBytes() << QStringLiteral("a/b/c.png");
    // The ".." undoes "a" but never leaves the QR folder, so the result is b/c.png.
    QTest::newRow("dot-dot that stays inside") << QStringLiteral("a/../b") << QStringLiteral("c.png")
                                               << someBytes() << QStringLiteral("b/c.png");
    // A leading slash is read relative to the QR folder, giving QRCode/etc/passwd rather than the
    // system's file.
    QTest::newRow("absolute-looking type stays inside")
        << QStringLiteral("/etc") << QStringLiteral("passwd") << someBytes() << QStringLiteral("etc/passwd");
    QTest::newRow("non-Latin names") << QStringLiteral("笔记本-系列-电池") << QStringLiteral("1-微信.png")
                                     << someBytes() << QStringLiteral("笔记本-系列-电池/1-微信.png");
    // "..png" is an ordinary name that merely starts with two dots, unlike the refused ".." row.
    QTest::newRow("name starting with dots") << QStringLiteral("x") << QStringLiteral("..png") << someBytes()
                                             << QStringLiteral("x/..png");
}

void SupportFilesTest::qrCode_storedInsideQrFolder()
{
    QFETCH(QString, qrCodeType);
    QFETCH(QString, saveName);
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    const QMap<QString, QString> before = listing();

    m_files->downloadQRCode(qrCodeType, saveName, data, false);

    QCOMPARE(m_capture->warnings(), QStringList());
    QCOMPARE(m_capture->texts(QtInfoMsg), QStringList{QStringLiteral("QRCode File open success!")});
    QVERIFY(isRegularFile(qr(expected)));
    QCOMPARE(contentOf(qr(expected)), data);
    // Nothing but the file and its folders was added.
    QMap<QString, QString> after = listing();
    // Strips the new file and each folder above it. For "a/b/c.png" it removes
    // ini/QRCode/a/b/c.png, then ini/QRCode/a/b, ini/QRCode/a and ini/QRCode, and stops at "ini",
    // which has no slash.
    for (QString path = QStringLiteral("ini/QRCode/") + expected; path.contains(QLatin1Char('/'));
         path = path.section(QLatin1Char('/'), 0, -2))
        after.remove(path);
    // The data folder itself is created by this first call, so it is not counted as an unexpected
    // change.
    after.remove(QStringLiteral("ini"));
    QVERIFY2(after == before, qPrintable(listingDifference(before, after)));
}

void SupportFilesTest::qrCode_refused_touchesNothing_data()
{
    HostileNames::addRows();
    // The bus cannot carry these; a caller in the same process could.
    const QString zero(1, QChar(0));
    QTest::newRow("zero byte in type") << QStringLiteral("cat") + zero + QStringLiteral("/../../..")
                                       << QStringLiteral("1-a.png") << Plant::Nothing
                                       << QStringLiteral("Save path is invalid");
    QTest::newRow("zero byte in name") << QStringLiteral("cat") << QStringLiteral("1-a.png") + zero + QStringLiteral("/x")
                                       << Plant::Nothing << QStringLiteral("Save name is invalid");
}

void SupportFilesTest::qrCode_refused_touchesNothing()
{
    QFETCH(QString, qrCodeType);
    QFETCH(QString, saveName);
    QFETCH(Plant, plant);
    QFETCH(QString, warning);
    // Each row plants its layout first. The listing taken before the call covers outside/ too, so
    // a write or removal there shows as a difference.
    QVERIFY(HostileNames::layOut(m_root->path(), plant));
    const QMap<QString, QString> before = listing();

    // delCacheFile is true, so a name check made only after emptying the category would show as
    // removed files.
    m_files->downloadQRCode(qrCodeType, saveName, "hostile", true);

    const QMap<QString, QString> after = listing();
    QVERIFY2(after == before, qPrintable(listingDifference(before, after)));
    QCOMPARE(m_capture->warnings(), QStringList{warning});
    // A refused call must not report success as well.
    QCOMPARE(m_capture->texts(QtInfoMsg), QStringList());
}

void SupportFilesTest::qrCode_delCache_removesOnlyRegularFiles_data()
{
    QTest::addColumn<bool>("delCacheFile");
    QTest::newRow("delCacheFile") << true;
    QTest::newRow("keep cache") << false;
}

void SupportFilesTest::qrCode_delCache_removesOnlyRegularFiles()
{
    QFETCH(bool, delCacheFile);
    // ".2-old.png" is hidden but still a regular file, so emptying removes it just like 1-old.png.
    QVERIFY(putFile(qr(QStringLiteral("cat/1-old.png")), "old 1"));
    QVERIFY(putFile(qr(QStringLiteral("cat/.2-old.png")), "old 2"));
    QVERIFY(putFile(qr(QStringLiteral("cat/sub/keep.png")), "in a sub-folder"));
    // A link from cat/ to outside/victim. Emptying must remove neither the link nor the file it
    // points at.
    QVERIFY(QFile::link(QStringLiteral("../../../outside/victim"), qr(QStringLiteral("cat/link.png"))));
    QCOMPARE(::mkfifo(QFile::encodeName(qr(QStringLiteral("cat/fifo"))).constData(), 0600), 0);
    // A neighbouring category that must stay untouched whichever way the row runs.
    QVERIFY(putFile(qr(QStringLiteral("other/neighbour.png")), "another category"));
    const QMap<QString, QString> before = listing();

    m_files->downloadQRCode(QStringLiteral("cat"), QStringLiteral("1-new.png"), "new", delCacheFile);

    QMap<QString, QString> expected = before;
    if (delCacheFile) {
        expected.remove(QStringLiteral("ini/QRCode/cat/1-old.png"));
        expected.remove(QStringLiteral("ini/QRCode/cat/.2-old.png"));
    }
    QMap<QString, QString> after = listing();
    // The new image is the only entry added; removing it from the listing must leave exactly what
    // was expected.
    QVERIFY(after.remove(QStringLiteral("ini/QRCode/cat/1-new.png")) == 1);
    QVERIFY2(after == expected, qPrintable(listingDifference(expected, after)));
    QCOMPARE(contentOf(qr(QStringLiteral("cat/1-new.png"))), QByteArray("new"));
    // The sub-folder, the link and the FIFO are reported, "." and ".." are not.
    const QString deleteError = QStringLiteral("Delete file error!");
    const QStringList expectedWarnings =
        delCacheFile ? QStringList{deleteError, deleteError, deleteError} : QStringList();
    QCOMPARE(m_capture->warnings(), expectedWarnings);
}

void SupportFilesTest::qrCode_delCache_missingFolder_warnsAndCreates()
{
    // The category folder does not exist yet. Emptying it warns, but the image is still stored in
    // a freshly created folder.
    m_files->downloadQRCode(QStringLiteral("new-category"), QStringLiteral("1-a.png"), "img", true);

    QCOMPARE(m_capture->warnings(), QStringList{QStringLiteral("FilePath is not exists!")});
    QCOMPARE(contentOf(qr(QStringLiteral("new-category/1-a.png"))), QByteArray("img"));
    // The new folder gets rwxr-xr-x (0755); the same mask as above hides the user bits.
    QCOMPARE(QFileInfo(qr(QStringLiteral("new-category"))).permissions() & 0x7077,
             QFile::Permissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
}

void SupportFilesTest::qrCode_plantedLinkAtFileName_replacedNotFollowed()
{
    QVERIFY(QDir().mkpath(qr(QStringLiteral("cat"))));
    // The link sits where the image will be written. The write must replace the link, not write
    // through it into the victim.
    QVERIFY(QFile::link(QStringLiteral("../../../outside/victim"), qr(QStringLiteral("cat/1-a.png"))));

    m_files->downloadQRCode(QStringLiteral("cat"), QStringLiteral("1-a.png"), "img", false);

    QCOMPARE(contentOf(root(QStringLiteral("outside/victim"))), QByteArray("precious"));
    QVERIFY(isRegularFile(qr(QStringLiteral("cat/1-a.png"))));
    QCOMPARE(contentOf(qr(QStringLiteral("cat/1-a.png"))), QByteArray("img"));
}

namespace {

// One image of one generation of a category's set: its own name and
// generation at the front, then enough bytes that writing it takes a while.
QByteArray generationImage(int generation, char name)
{
    // Each image is 256 KiB. For example, generation 3000 of 'a' starts with "gen=3000 name=a;"
    // (16 bytes), followed by 262128 bytes of 'a'.
    QByteArray image = "gen=" + QByteArray::number(generation) + " name=" + name + ";";
    image += QByteArray(256 * 1024 - image.size(), name);
    return image;
}

} // namespace

// The GUI replaces a category's set with one call that empties it and more
// that add to it; the agent is killed in the middle, again and again. After
// each kill (and the clean-up of the next start) the category holds one
// generation's images only, whole, the first of the set among them: all old
// or all new, never nothing or half.
void SupportFilesTest::qrCode_killedMidReplacement_categoryAllOldOrAllNew()
{
    const QString category = qr(QStringLiteral("cat"));
    for (char name : {'a', 'b', 'c'})
        QVERIFY(putFile(category + QLatin1Char('/') + QLatin1Char(name) + QStringLiteral(".png"),
                        generationImage(0, name)));
    constexpr int kRounds = 20;
    QStringList torn;
    for (int round = 1; round <= kRounds; ++round) {
        // The child never leaves its loop; only SIGKILL ends it, so it never reaches the test
        // framework's teardown.
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            SupportFiles files(root(QStringLiteral("ini")));
            // Generations start at round * 1000, so no two rounds can produce the same generation.
            // Each set begins with a call that empties the category.
            for (int generation = round * 1000;; ++generation) {
                files.downloadQRCode(QStringLiteral("cat"), QStringLiteral("a.png"), generationImage(generation, 'a'), true);
                files.downloadQRCode(QStringLiteral("cat"), QStringLiteral("b.png"), generationImage(generation, 'b'), false);
                files.downloadQRCode(QStringLiteral("cat"), QStringLiteral("c.png"), generationImage(generation, 'c'), false);
            }
        }
        // The sleep varies from round to round so the kill lands at different points: round 1
        // waits 10 ms, round 4 waits 6 ms.
        QTest::qSleep(3 + (round * 7) % 25);
        ::kill(child, SIGKILL);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        // This is the clean-up a fresh agent runs at start; after it, the category must show a
        // single generation's complete set.
        m_files->removeStaleTemporaries();

        // Hidden entries and folders are listed too, so a leftover temporary or set-aside folder
        // counts against the round.
        const QStringList files = QDir(category).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot);
        QSet<QByteArray> generations;
        // a.png is the first image of every set, so a round without it counts as torn.
        bool whole = files.contains(QStringLiteral("a.png"));
        for (const QString &file : files) {
            const QByteArray content = contentOf(category + QLatin1Char('/') + file);
            const QByteArray head = content.left(content.indexOf(';'));
            const QList<QByteArray> fields = head.split(' ');
            // For a header such as "gen=3000 name=a", the first field is "gen=3000", and mid(4)
            // gives "3000".
            const QByteArray generation = fields.value(0).mid(4);
            // Only a name of the form "X.png" yields a letter. Any other entry gives 0 and marks
            // the round torn.
            const char name = file.size() == 5 && file.endsWith(QLatin1String(".png")) ? file.at(0).toLatin1() : 0;
            whole = whole && name && content == generationImage(generation.toInt(), name);
            generations.insert(generation);
        }
        if (!whole || generations.size() != 1)
            torn.append(QStringLiteral("round %1: %2").arg(round).arg(files.join(QLatin1Char(' '))));
    }
    QVERIFY2(torn.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rounds torn: %3")
                                            .arg(torn.size()).arg(kRounds).arg(torn.join(QStringLiteral("; ")))));
}

namespace {

// A device tree with one leaf, named in two of its languages.
QByteArray oneLeafTree()
{
    // The ename fields, joined with '-', form the category "System-Desktop-Upgrade" that the test
    // downloads into.
    return "{\"max_categories\": [{\"name\": \"\xe7\xb3\xbb\xe7\xbb\x9f\", \"ename\": \"System\", "
           "\"mid_cateories\": [{\"name\": \"\xe6\xa1\x8c\xe9\x9d\xa2\", \"ename\": \"Desktop\", "
           "\"min_cateories\": [{\"name\": \"\xe5\x8d\x87\xe7\xba\xa7\", \"ename\": \"Upgrade\", "
           "\"agent_id\": 1, \"qr_codes\": []}]}]}]}";
}

} // namespace

// Someone filled the QR-code folder up to its bound (15 images of 2 MiB and
// 600 categories of junk) before the GUI stored its own images: what no
// category of the device tree uses makes room, whether the GUI's refresh
// stores the tree first or the tree stored before is all there is.
void SupportFilesTest::qrFolder_filledWithJunk_treeCategoriesStillFit_data()
{
    QTest::addColumn<bool>("refreshFirst");
    QTest::newRow("tree refreshed, then the image") << true;
    QTest::newRow("stored tree, the image makes room") << false;
}

void SupportFilesTest::qrFolder_filledWithJunk_treeCategoriesStillFit()
{
    QFETCH(bool, refreshFirst);
    // Fifteen sparse 2 MiB images make 30 MiB by size, while no data is written.
    for (int i = 0; i < 15; ++i)
        QVERIFY(putSparseFile(qr(QStringLiteral("big-%1/1-a.png").arg(i)), 2 * kMiB));
    for (int i = 0; i < 600; ++i)
        QVERIFY(putFile(qr(QStringLiteral("junk-%1/1-a.png").arg(i)), "j"));
    // The same leaf in the other language: the GUI of another user shows that.
    const QString other = QString::fromUtf8("\xe7\xb3\xbb\xe7\xbb\x9f-\xe6\xa1\x8c\xe9\x9d\xa2-\xe5\x8d\x87\xe7\xba\xa7");
    QVERIFY(putFile(qr(other + QStringLiteral("/1-b.png")), "kept"));
    const QByteArray image(64 * 1024, 'q');

    if (refreshFirst) {
        m_files->updateDeviceTreeFile(oneLeafTree());
    } else {
        // Written directly rather than through the agent: this is the tree stored by an earlier
        // run.
        QVERIFY(putFile(root(QStringLiteral("ini/tarvo-devicetree.json")), oneLeafTree()));
    }
    m_files->downloadQRCode(QStringLiteral("System-Desktop-Upgrade"), QStringLiteral("1-a.png"), image, true);

    QCOMPARE(contentOf(qr(QStringLiteral("System-Desktop-Upgrade/1-a.png"))), image);
    QCOMPARE(contentOf(qr(other + QStringLiteral("/1-b.png"))), QByteArray("kept"));
    // Only the tree leaf's two folders remain, one per language. Every big and junk category was
    // removed to make room.
    QCOMPARE(QDir(qr(QString())).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    // Room was made without the image being refused.
    QVERIFY(!m_capture->warnings().join(QLatin1Char(' ')).contains(QLatin1String("Refused")));
}

void SupportFilesTest::jsonFile_sizeBound_data()
{
    QTest::addColumn<bool>("deviceTree");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("stored");

    // A file exactly at the bound is stored; one byte more is refused.
    QTest::newRow("tree at the bound") << true << AgentLimits::kMaxDataFileBytes << true;
    QTest::newRow("tree one byte over") << true << AgentLimits::kMaxDataFileBytes + 1 << false;
    QTest::newRow("customers at the bound") << false << AgentLimits::kMaxDataFileBytes << true;
    QTest::newRow("customers one byte over") << false << AgentLimits::kMaxDataFileBytes + 1 << false;
}

void SupportFilesTest::jsonFile_sizeBound()
{
    QFETCH(bool, deviceTree);
    QFETCH(qint64, size);
    QFETCH(bool, stored);
    const QString name = QString::fromLatin1(deviceTree ? SupportFiles::kDeviceTreeFile : SupportFiles::kCustomerFile);
    const QString path = root(QStringLiteral("ini/") + name);
    QVERIFY(putFile(path, "previous"));
    // The bound fits in an int here, so this array can be built at that size.
    const QByteArray data(int(size), 'j');

    if (deviceTree)
        m_files->updateDeviceTreeFile(data);
    else
        m_files->updateCustomFile(data);

    if (stored) {
        QCOMPARE(QFileInfo(path).size(), size);
        QCOMPARE(m_capture->warnings(), QStringList());
    } else {
        QCOMPARE(contentOf(path), QByteArray("previous"));
        QCOMPARE(m_capture->warnings().size(), 1);
        // A refused file leaves the previous version in place and logs one warning that starts
        // with "Refused" and the file's name.
        QVERIFY2(m_capture->warnings().constFirst().startsWith(QLatin1String("Refused ") + name),
                 qPrintable(m_capture->warnings().constFirst()));
    }
    QCOMPARE(QDir(root(QStringLiteral("ini"))).entryList(QDir::Files | QDir::Hidden), QStringList{name});
}

void SupportFilesTest::qrCode_bounds_data()
{
    // existing: "<path below QRCode>:<size>" files there before the call.
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("qrCodeType");
    QTest::addColumn<QString>("saveName");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("delCacheFile");
    QTest::addColumn<bool>("stored");

    const QString cat = QStringLiteral("Laptop-X1-Battery");
    const QString image = QStringLiteral("1-a.png");
    const auto entry = [](const QString &path, qint64 size) -> QString { return path + QLatin1Char(':') + QString::number(size); };

    QTest::newRow("image at the bound") << QStringList() << cat << image << AgentLimits::kMaxImageBytes << false
                                        << true;
    QTest::newRow("image one byte over") << QStringList() << cat << image << AgentLimits::kMaxImageBytes + 1
                                         << false << false;

    QStringList fullCategory;
    for (int i = 0; i < AgentLimits::kMaxFilesPerCategory; ++i)
        fullCategory << entry(cat + QStringLiteral("/old-%1.png").arg(i), 100);
    // With the category at its file count, a new name is refused. Replacing one of its own files
    // keeps the count, and emptying the category first frees it.
    QTest::newRow("category full, one more file") << fullCategory << cat << image << qint64(100) << false << false;
    QTest::newRow("category full, one of its files replaced")
        << fullCategory << cat << QStringLiteral("old-7.png") << qint64(100) << false << true;
    QTest::newRow("category full, emptied first") << fullCategory << cat << image << qint64(100) << true << true;
    QStringList nearlyFull = fullCategory.mid(1);
    QTest::newRow("category one below the bound") << nearlyFull << cat << image << qint64(100) << false << true;

    // Every file and folder counts whole blocks; "other/" is one block itself.
    const qint64 bound = AgentLimits::kMaxQrFolderBytes;
    // Counting the "other/" folder as one block, the folder stands one block below the bound.
    const QStringList fullFolder{entry(QStringLiteral("other/big.png"), bound - 2 * kBlock)};
    // One block remains: a 10-byte image beside the others takes it. A new category's folder plus
    // its image does not fit, and kBlock + 1 bytes need two blocks.
    QTest::newRow("folder one block short, new category") << fullFolder << cat << image << qint64(0) << false
                                                         << false;
    QTest::newRow("folder one block short, image beside it")
        << fullFolder << QString() << image << qint64(10) << false << true;
    QTest::newRow("folder one block short, two blocks beside it")
        << fullFolder << QString() << image << kBlock + 1 << false << false;

    // The image, big.png and the two category folders add up to exactly the bound. Any growth is
    // refused, but emptying the category first frees the 1 MiB for another image.
    const QStringList atBound{entry(cat + QLatin1Char('/') + image, kMiB),
                              entry(QStringLiteral("other/big.png"), bound - 2 * kBlock - kMiB)};
    QTest::newRow("folder full, image replaced by one as large")
        << atBound << cat << image << kMiB << false << true;
    QTest::newRow("folder full, image replaced by a larger one")
        << atBound << cat << image << kMiB + 1 << false << false;
    QTest::newRow("folder full, another image") << atBound << cat << QStringLiteral("2-b.png") << qint64(1) << false
                                                << false;
    QTest::newRow("folder full, category emptied first")
        << atBound << cat << QStringLiteral("2-b.png") << kMiB << true << true;

    // Four components is the deepest accepted; the hostile rows refuse "a/b/c/d/e".
    QTest::newRow("category path at the depth bound")
        << QStringList() << QStringLiteral("a/b/c/d") << image << qint64(10) << false << true;
}

void SupportFilesTest::qrCode_bounds()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, qrCodeType);
    QFETCH(QString, saveName);
    QFETCH(qint64, size);
    QFETCH(bool, delCacheFile);
    QFETCH(bool, stored);
    for (const QString &file : qAsConst(existing))
        QVERIFY(putSparseFile(qr(file.section(QLatin1Char(':'), 0, 0)), file.section(QLatin1Char(':'), 1).toLongLong()));
    // The QR folder exists before the listing is taken, so it is not mistaken for a change made by
    // a refused call.
    QVERIFY(QDir().mkpath(qr(QString())));
    const QMap<QString, QString> before = listing();
    const QByteArray data(int(size), 'q');

    m_files->downloadQRCode(qrCodeType, saveName, data, delCacheFile);

    // An empty category path stores the image directly in the QR folder.
    const QString target = qrCodeType.isEmpty() ? saveName : QString(qrCodeType + QLatin1Char('/') + saveName);
    if (stored) {
        QCOMPARE(m_capture->warnings(), QStringList());
        QCOMPARE(contentOf(qr(target)), data);
    } else {
        const QMap<QString, QString> after = listing();
        QVERIFY2(after == before, qPrintable(listingDifference(before, after)));
        QCOMPARE(m_capture->warnings().size(), 1);
        QVERIFY2(m_capture->warnings().constFirst().startsWith(QLatin1String("Refused QR code image")),
                 qPrintable(m_capture->warnings().constFirst()));
    }
}

void SupportFilesTest::staleTemporaries_removedOnlyTheirs()
{
    // What a killed agent leaves: "." + target + ".agent-tmp-" + random.
    const QStringList stale{QStringLiteral("ini/.tarvo-devicetree.json.agent-tmp-1x9k2"),
                            QStringLiteral("ini/QRCode/cat/.1-a.png.agent-tmp-zz0"),
                            QStringLiteral("ini/QRCode/a/b/.2-b.png.agent-tmp-7")};
    for (const QString &path : stale)
        QVERIFY(putFile(root(path), "partial"));
    QVERIFY(putFile(root(QStringLiteral("ini/tarvo-devicetree.json")), "tree"));
    QVERIFY(putFile(root(QStringLiteral("ini/QRCode/cat/1-a.png")), "image"));
    QVERIFY(putFile(root(QStringLiteral("ini/QRCode/cat/.hidden.png")), "not ours"));
    // A suffix with upper-case letters, or with no suffix at all, does not match what the agent
    // creates, so these files stay.
    QVERIFY(putFile(root(QStringLiteral("ini/QRCode/cat/.x.agent-tmp-UPPER")), "not ours either"));
    QVERIFY(putFile(root(QStringLiteral("ini/QRCode/cat/.x.agent-tmp-")), "nor this"));
    // A category folder set aside by a killed replacement goes with its
    // images; one holding anything else stays.
    QVERIFY(putFile(root(QStringLiteral("ini/QRCode/.cat.agent-tmp-1/1-a.png")), "image"));
    // This set-aside folder holds a sub-folder rather than only images, so it stays.
    QVERIFY(QDir().mkpath(root(QStringLiteral("ini/QRCode/.dir.agent-tmp-2/sub"))));
    // A link with a temporary's name is not followed. The victim's content is checked below.
    QVERIFY(QFile::link(QStringLiteral("../../../outside/victim"),
                        root(QStringLiteral("ini/QRCode/cat/.victim.agent-tmp-2"))));
    QMap<QString, QString> expected = listing();
    for (const QString &path : stale)
        expected.remove(path);
    expected.remove(QStringLiteral("ini/QRCode/.cat.agent-tmp-1"));
    expected.remove(QStringLiteral("ini/QRCode/.cat.agent-tmp-1/1-a.png"));

    // Four removals: the three stale files and the set-aside category folder. The folder counts as
    // one, and its image is not counted separately.
    QCOMPARE(m_files->removeStaleTemporaries(), int(stale.size()) + 1);

    const QMap<QString, QString> after = listing();
    QVERIFY2(after == expected, qPrintable(listingDifference(expected, after)));
    QCOMPARE(contentOf(root(QStringLiteral("outside/victim"))), QByteArray("precious"));
    // Nothing left: a second start finds nothing to do.
    QCOMPARE(m_files->removeStaleTemporaries(), 0);
}

QTEST_GUILESS_MAIN(SupportFilesTest)
#include "supportfiles_test.moc"

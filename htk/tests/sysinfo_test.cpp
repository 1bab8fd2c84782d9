// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/sysinfo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using Htk::SysInfo;

namespace {

// The os-version data is in INI form with a [Version] section. Keys with a [locale] suffix hold
// translated values, and the [de] EditionName keeps a comma inside its value.
const char kFullOsVersion[] = "[Version]\n"
                              "SystemName=Halvin\n"
                              "SystemName[zh_CN]=\xe5\x93\x88\xe6\x96\x87\n"
                              "ProductType=Desktop\n"
                              "ProductType[zh_CN]=\xe6\xa1\x8c\xe9\x9d\xa2\n"
                              "EditionName=Professional\n"
                              "EditionName[zh_CN]=\xe4\xb8\x93\xe4\xb8\x9a\xe7\x89\x88\n"
                              "EditionName[de]=Profi, Ausgabe\n"
                              "MajorVersion=23\n"
                              "MinorVersion=1070\n"
                              "OsBuild=21.101.102.105\n";

// This holds two processor blocks; only the first block's model name is expected as the result.
const char kCpuInfoX86[] = "processor\t: 0\n"
                           "vendor_id\t: GenuineExample\n"
                           "model name\t: Example(R) Core(TM) i7-1234 CPU @ 2.10GHz\n"
                           "flags\t\t: fpu vme\n\n"
                           "processor\t: 1\n"
                           "model name\t: Some Other Name\n";

// There is no model name here, only a Hardware line after the processor block.
const char kCpuInfoArm[] = "processor\t: 0\n"
                           "BogoMIPS\t: 48.00\n\n"
                           "Hardware\t: Example Board Rev 3\n";

// MemTotal is given in kB: 16318152 times 1024 is the expected total in bytes.
const char kMemInfo[] = "MemTotal:       16318152 kB\n"
                        "MemFree:         1000000 kB\n";

} // namespace

// Tests SysInfo against files written to a temporary directory, with the os-version path and proc
// directory pointed there before each test.
class SysInfoTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase();

    void osVersion_data();
    void osVersion();
    void cpuModelName_data();
    void cpuModelName();
    void memoryTotalSize_data();
    void memoryTotalSize();
    void installedSize_data();
    void installedSize();
    void missingFiles_giveEmptyValues();

private:
    void writeFile(const QString &name, const QByteArray &content);

    // One temporary directory serves the whole run, and init() empties it before each test.
    QTemporaryDir m_dir;
};

void SysInfoTest::init()
{
    QVERIFY(m_dir.isValid());
    // removeRecursively deletes the directory itself, so it and its proc subdirectory are made
    // again. Every test starts with no files, which missingFiles_giveEmptyValues relies on.
    QDir(m_dir.path()).removeRecursively();
    QDir().mkpath(m_dir.path() + QStringLiteral("/proc"));
    // From here on, SysInfo reads the paths set here, so files written by writeFile are what its
    // calls see.
    SysInfo::setOsVersionPath(m_dir.filePath(QStringLiteral("os-version")));
    SysInfo::setProcDirectory(m_dir.filePath(QStringLiteral("proc")));
}

void SysInfoTest::cleanupTestCase()
{
    // Empty paths are set once after the last test.
    SysInfo::setOsVersionPath(QString());
    SysInfo::setProcDirectory(QString());
}

// The name is relative to the temporary directory. A failing QVERIFY only returns from this
// helper, and the test goes on.
void SysInfoTest::writeFile(const QString &name, const QByteArray &content)
{
    QFile file(m_dir.filePath(name));
    // Truncate matters because rows of one test reuse the same file name.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void SysInfoTest::osVersion_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("locale");
    // Expected order: system name, edition name, edition type, major, minor and build.
    QTest::addColumn<QStringList>("expected"); // name, edition, type, major, minor, build
    QTest::addColumn<int>("productType");
    QTest::addColumn<bool>("family");

    // zh_CN picks the [zh_CN] values. With no EditionType key, the edition type is the plain
    // EditionName, "Professional".
    QTest::newRow("full, Chinese") << QByteArray(kFullOsVersion) << QStringLiteral("zh_CN")
                                   << QStringList{QStringLiteral("哈文"), QStringLiteral("专业版"),
                                                  QStringLiteral("Professional"), QStringLiteral("23"),
                                                  QStringLiteral("1070"), QStringLiteral("21.101.102.105")}
                                   << int(SysInfo::Desktop) << true;
    // en_US has no keys of its own, so the plain keys are used.
    QTest::newRow("full, English falls back") << QByteArray(kFullOsVersion) << QStringLiteral("en_US")
                                              << QStringList{QStringLiteral("Halvin"),
                                                             QStringLiteral("Professional"),
                                                             QStringLiteral("Professional"), QStringLiteral("23"),
                                                             QStringLiteral("1070"),
                                                             QStringLiteral("21.101.102.105")}
                                              << int(SysInfo::Desktop) << true;
    // Language-only key, and commas kept inside the value.
    QTest::newRow("language key, comma") << QByteArray(kFullOsVersion) << QStringLiteral("de_AT")
                                         << QStringList{QStringLiteral("Halvin"), QStringLiteral("Profi, Ausgabe"),
                                                        QStringLiteral("Professional"), QStringLiteral("23"),
                                                        QStringLiteral("1070"), QStringLiteral("21.101.102.105")}
                                         << int(SysInfo::Desktop) << true;
    // Several rules meet in this row. Keys outside [Version] are ignored (the 99 in [Other]), and
    // lines starting with # or ; are skipped. Spaces around = and surrounding quotes are dropped,
    // "server" matches the Server type, and EditionType is used when present. Keys that are absent
    // give empty strings.
    QTest::newRow("server, edition type, quotes, comments")
        << QByteArray("# comment\n[Other]\nMajorVersion=99\n\n[Version]\n; note\n"
                      "SystemName = \"Halvin Server\"\nProductType=server\nEditionType=Enterprise\n"
                      "EditionName=Ent\nMajorVersion=20\n")
        << QStringLiteral("en_US")
        << QStringList{QStringLiteral("Halvin Server"), QStringLiteral("Ent"), QStringLiteral("Enterprise"),
                       QStringLiteral("20"), QString(), QString()}
        << int(SysInfo::Server) << true;
    // An empty file gives empty strings, UnknownType and isHalvin() false.
    QTest::newRow("empty file") << QByteArray() << QStringLiteral("zh_CN")
                                << QStringList{QString(), QString(), QString(), QString(), QString(), QString()}
                                << int(SysInfo::UnknownType) << false;
    // Without a well-formed [Version] header, nothing is read, and the lines without a key before
    // = give nothing either.
    QTest::newRow("garbage") << QByteArray("\x01\x02=\n[Version\nSystemName\n=Halvin\n") << QStringLiteral("en_US")
                             << QStringList{QString(), QString(), QString(), QString(), QString(), QString()}
                             << int(SysInfo::UnknownType) << false;
    // An unknown ProductType maps to UnknownType. isHalvin() is still expected true although the
    // system name here is X.
    QTest::newRow("unknown product type") << QByteArray("[Version]\nSystemName=X\nProductType=Toaster\n")
                                          << QStringLiteral("en_US")
                                          << QStringList{QStringLiteral("X"), QString(), QString(), QString(),
                                                         QString(), QString()}
                                          << int(SysInfo::UnknownType) << true;
}

void SysInfoTest::osVersion()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, locale);
    QFETCH(QStringList, expected);
    QFETCH(int, productType);
    QFETCH(bool, family);

    writeFile(QStringLiteral("os-version"), content);
    // The locale goes only to the two localised getters.
    const QLocale loc(locale);
    QCOMPARE(SysInfo::systemName(loc), expected.at(0));
    QCOMPARE(SysInfo::editionName(loc), expected.at(1));
    QCOMPARE(SysInfo::editionType(), expected.at(2));
    QCOMPARE(SysInfo::majorVersion(), expected.at(3));
    QCOMPARE(SysInfo::minorVersion(), expected.at(4));
    QCOMPARE(SysInfo::buildVersion(), expected.at(5));
    QCOMPARE(int(SysInfo::productType()), productType);
    QCOMPARE(SysInfo::isHalvin(), family);
}

void SysInfoTest::cpuModelName_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");

    QTest::newRow("x86, first processor") << QByteArray(kCpuInfoX86)
                                          << QStringLiteral("Example(R) Core(TM) i7-1234 CPU @ 2.10GHz");
    QTest::newRow("arm hardware line") << QByteArray(kCpuInfoArm) << QStringLiteral("Example Board Rev 3");
    // model name wins even when a Hardware line comes first, and the double space in the value is
    // collapsed to one.
    QTest::newRow("model name preferred over hardware")
        << QByteArray("Hardware\t: Board\nmodel name\t: Chip  X\n") << QStringLiteral("Chip X");
    // A model name line with an empty value is skipped, and the next one is used.
    QTest::newRow("empty value skipped") << QByteArray("model name\t:\nmodel name\t: Second\n")
                                         << QStringLiteral("Second");
    // With neither a model name nor a Hardware line, the result is empty.
    QTest::newRow("nothing known") << QByteArray("processor\t: 0\n") << QString();
}

void SysInfoTest::cpuModelName()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    writeFile(QStringLiteral("proc/cpuinfo"), content);
    QCOMPARE(SysInfo::cpuModelName(), expected);
}

void SysInfoTest::memoryTotalSize_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("installed");

    constexpr qint64 GiB = 1024LL * 1024 * 1024;
    // The installed size rounds the total up to a round size: 16318152 kB is just under 16 GiB, so
    // it becomes 16 GiB.
    QTest::newRow("16 GiB machine") << QByteArray(kMemInfo) << qint64(16318152) * 1024 << 16 * GiB;
    // The MemTotal line may come anywhere in the file. 1024 kB is exactly 1 MiB, which is also its
    // installed size.
    QTest::newRow("not first line") << QByteArray("Foo: 1 kB\nMemTotal: 1024 kB\n") << qint64(1024 * 1024)
                                    << qint64(1024 * 1024);
    // A missing key, a non-number, a number too big for qint64 and a unit other than kB each give
    // -1 for both values.
    QTest::newRow("missing") << QByteArray("MemFree: 1 kB\n") << qint64(-1) << qint64(-1);
    QTest::newRow("not a number") << QByteArray("MemTotal: lots kB\n") << qint64(-1) << qint64(-1);
    QTest::newRow("overflow") << QByteArray("MemTotal: 99999999999999999999 kB\n") << qint64(-1) << qint64(-1);
    QTest::newRow("unknown unit") << QByteArray("MemTotal: 12 parsecs\n") << qint64(-1) << qint64(-1);
}

void SysInfoTest::memoryTotalSize()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, total);
    QFETCH(qint64, installed);
    writeFile(QStringLiteral("proc/meminfo"), content);
    QCOMPARE(SysInfo::memoryTotalSize(), total);
    QCOMPARE(SysInfo::memoryInstalledSize(), installed);
}

void SysInfoTest::installedSize_data()
{
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("installed");

    constexpr qint64 MiB = 1024LL * 1024;
    constexpr qint64 GiB = 1024 * MiB;
    // Totals of zero or below give -1.
    QTest::newRow("zero") << qint64(0) << qint64(-1);
    QTest::newRow("negative") << qint64(-5) << qint64(-1);
    // The smallest installed size is 1 MiB.
    QTest::newRow("one byte") << qint64(1) << MiB;
    QTest::newRow("exact 8 GiB") << 8 * GiB << 8 * GiB;
    // An exact 8 GiB is kept, but one byte more goes up to 12 GiB, the next step.
    QTest::newRow("just over 8 GiB") << 8 * GiB + 1 << 12 * GiB;
    // The qint64 cast truncates the double. Totals a little under a round size round up to it: 7.6
    // to 8, 5.7 to 6, 11.6 to 12, 13.9 to 16 and 23.4 to 24 GiB.
    QTest::newRow("7.6 GiB") << qint64(7.6 * GiB) << 8 * GiB;
    QTest::newRow("5.7 GiB") << qint64(5.7 * GiB) << 6 * GiB;
    QTest::newRow("11.6 GiB") << qint64(11.6 * GiB) << 12 * GiB;
    QTest::newRow("13.9 GiB (graphics reserve)") << qint64(13.9 * GiB) << 16 * GiB;
    QTest::newRow("23.4 GiB") << qint64(23.4 * GiB) << 24 * GiB;
    QTest::newRow("3 GiB VM") << qint64(2.9 * GiB) << 3 * GiB;
    // Below 1 GiB the steps are in MiB: 960 MiB becomes 1 GiB and 500 MiB becomes 512 MiB.
    QTest::newRow("960 MiB") << 960 * MiB << GiB;
    QTest::newRow("500 MiB") << 500 * MiB << 512 * MiB;
}

void SysInfoTest::installedSize()
{
    QFETCH(qint64, total);
    QFETCH(qint64, installed);
    // installedSizeFor takes the total directly, so the rounding is tested with no meminfo file.
    QCOMPARE(SysInfo::installedSizeFor(total), installed);
}

void SysInfoTest::missingFiles_giveEmptyValues()
{
    // init() made no files at all.
    QCOMPARE(SysInfo::systemName(), QString());
    // Without the os-version file, each of these getters returns an empty string.
    QCOMPARE(SysInfo::buildVersion(), QString());
    QCOMPARE(SysInfo::majorVersion(), QString());
    QCOMPARE(SysInfo::editionName(QLocale(QStringLiteral("zh_CN"))), QString());
    QCOMPARE(SysInfo::editionType(), QString());
    QCOMPARE(SysInfo::productType(), SysInfo::UnknownType);
    QVERIFY(!SysInfo::isHalvin());
    // Without the proc files, the CPU name is empty and both memory sizes are -1.
    QCOMPARE(SysInfo::cpuModelName(), QString());
    QCOMPARE(SysInfo::memoryTotalSize(), qint64(-1));
    QCOMPARE(SysInfo::memoryInstalledSize(), qint64(-1));
}

// QTEST_GUILESS_MAIN creates only a QCoreApplication, since these tests use no widgets.
QTEST_GUILESS_MAIN(SysInfoTest)
#include "sysinfo_test.moc"

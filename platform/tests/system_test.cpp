// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"

#include "htk/sysinfo.h"
#include "platform/dbussysteminfo.h"
#include "testing/support/fakeservices.h"
#include "testing/support/scopedtempdir.h"
#include "testing/support/testutils.h"

#include <QDBusConnection>
#include <QThread>
#include <QtTest>

using TssTest::FakeServices;

namespace {

// The fixture os-version file the sandbox puts at /etc/os-version for this
// test (see CMakeLists.txt), and a second one written per test case.
const char kOsVersion[] = "[Version]\n"
                          "SystemName=Halvin\n"
                          "SystemName[zh_CN]=哈文\n"
                          "ProductType=Desktop\n"
                          "EditionName=Professional\n"
                          "EditionName[zh_CN]=专业版, 工作站\n"
                          "MajorVersion=25\n"
                          "MinorVersion=1050\n"
                          "OsBuild=21.101.102.105\n";

// Minimal /proc contents: one processor entry with a model name, and a MemTotal line in kB. The
// toolkit reads them through setProcDirectory.
const char kCpuInfo[] = "processor\t: 0\n"
                        "model name\t: Example CPU @ 3.00GHz\n";
// 16318152 kB is about 15.6 GiB, which differs from the memory lines expected below, since those
// take their number from the system daemon.
const char kMemInfo[] = "MemTotal:       16318152 kB\n";

// Bus names of the session daemon, the system daemon and the helper; setServiceRunning removes
// each one to test the fallbacks.
const QString kSessionInfo = QStringLiteral("com.halvin.daemon.SystemInfo");
const QString kSystemInfo = QStringLiteral("com.halvin.system.SystemInfo");
const QString kHelper = QStringLiteral("com.halvin.sync.Helper");

// Builds one line in bold form as System writes it: label in <b>, then the value, a line feed and
// <br/>. The last line of getSystemInfo leaves out the line feed.
QString bold(const QString &label, const QString &value)
{
    return QStringLiteral("<b>") + label + QStringLiteral("</b>") + value + QStringLiteral("\n<br/>");
}

QString bit()
{
    // Translated in QObject's context; with no translator loaded, tr() returns the text unchanged.
    return QObject::tr("bit");
}

} // namespace

class SystemTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void formatSize_data();
    void formatSize();
    void templateInterface_data();
    void templateInterface();

    void readOsVersion_realFile();
    void readOsVersion_missingOrEmpty_data();
    void readOsVersion_missingOrEmpty();
    void developerMode_data();
    void developerMode();
    void kernel_isUnameRelease();

    void systemInfo_allSources_exactLines();
    void systemInfo_emptyOsVersion_showsPlaceholders();
    void systemInfo_plainLines();
    void hardware_withoutSessionDaemon_fallsBack();
    void hardware_memoryNeedsBothSources_data();
    void hardware_memoryNeedsBothSources();
    void hardware_keysChooseLabels();

    void proxy_readsProperties();
    void proxy_propertiesChanged_emitsNotifySignals();
    void proxy_otherInterfaceOrUnknownName_ignored();

private:
    void useOsVersion(const QByteArray &content);
    void useProc(const QByteArray &cpuinfo, const QByteArray &meminfo);

    TssTest::ScopedTempDir m_dir;
};

// Plain lines are static state on System, so each test starts from the bold form. The proc
// override is in place before any test reads hardware.
void SystemTest::init()
{
    TSS_REQUIRE_SANDBOX();
    QVERIFY(FakeServices::available());
    QVERIFY(FakeServices::reset());
    System::setPlainSystemLines(false);
    useProc(kCpuInfo, kMemInfo);
}

void SystemTest::cleanup()
{
    // Empty paths clear the overrides so none leaks into the next test; readOsVersion_realFile
    // depends on this to read the real path.
    Htk::SysInfo::setOsVersionPath(QString());
    Htk::SysInfo::setProcDirectory(QString());
    System::setPlainSystemLines(false);
}

void SystemTest::useOsVersion(const QByteArray &content)
{
    QVERIFY(m_dir.writeFile(QStringLiteral("os-version"), content));
    Htk::SysInfo::setOsVersionPath(m_dir.filePath(QStringLiteral("os-version")));
}

void SystemTest::useProc(const QByteArray &cpuinfo, const QByteArray &meminfo)
{
    // Cleared first, so a file written for an earlier test does not survive a call that passes a
    // null array.
    QDir(m_dir.filePath(QStringLiteral("proc"))).removeRecursively();
    QDir().mkpath(m_dir.filePath(QStringLiteral("proc")));
    // A null array leaves the file absent, while an empty array writes an empty file.
    if (!cpuinfo.isNull())
        QVERIFY(m_dir.writeFile(QStringLiteral("proc/cpuinfo"), cpuinfo));
    if (!meminfo.isNull())
        QVERIFY(m_dir.writeFile(QStringLiteral("proc/meminfo"), meminfo));
    Htk::SysInfo::setProcDirectory(m_dir.filePath(QStringLiteral("proc")));
}

void SystemTest::formatSize_data()
{
    QTest::addColumn<qulonglong>("bytes");
    QTest::addColumn<bool>("oneDecimal");
    QTest::addColumn<QString>("expected");

    // Units step by 1024. Without oneDecimal the value is rounded to a whole number, and the unit
    // stays TB once it is reached.
    QTest::newRow("zero") << 0ULL << false << QStringLiteral("0 B");
    QTest::newRow("1023 bytes stay bytes") << 1023ULL << false << QStringLiteral("1023 B");
    QTest::newRow("1024 bytes are 1 KB") << 1024ULL << false << QStringLiteral("1 KB");
    QTest::newRow("1536, one decimal") << 1536ULL << true << QStringLiteral("1.5 KB");
    // 2560 / 1024 = 2.5. Rounding up would give the odd 3, so the result is 2.
    QTest::newRow("2.5 KB, odd when rounded up, is cut") << 2560ULL << false << QStringLiteral("2 KB");
    QTest::newRow("3.0 KB stays 3") << 3072ULL << false << QStringLiteral("3 KB");
    // 7.7 GiB is cut to a whole byte count first; 7.7 then rounds to 8.
    QTest::newRow("7.7 GB rounds up to 8") << qulonglong(7.7 * 1024 * 1024 * 1024) << false
                                           << QStringLiteral("8 GB");
    // 16710107136 / 1024^3 ≈ 15.56, which one decimal shows as 15.6.
    QTest::newRow("15.6 GB of MemTotal, one decimal") << 16710107136ULL << true << QStringLiteral("15.6 GB");
    // 1048575 is one byte under 1 MiB, so the unit is still KB; 1023.999 then rounds to 1024.
    QTest::newRow("just below 1 MB rounds up in KB") << 1048575ULL << false << QStringLiteral("1024 KB");
    // 2 × 1024^5 bytes is 2048 TB, because there is no unit above TB.
    QTest::newRow("TB is the last unit") << 2048ULL * 1024 * 1024 * 1024 * 1024 << false
                                         << QStringLiteral("2048 TB");
    // 2^64 − 1 bytes is just under 2^24 TB = 16777216, which one decimal shows as 16777216.0.
    QTest::newRow("largest number") << std::numeric_limits<qulonglong>::max() << true
                                    << QStringLiteral("16777216.0 TB");
}

void SystemTest::formatSize()
{
    QFETCH(qulonglong, bytes);
    QFETCH(bool, oneDecimal);
    QFETCH(QString, expected);
    QCOMPARE(System::formatSize(bytes, oneDecimal), expected);
}

void SystemTest::templateInterface_data()
{
    QTest::addColumn<bool>("plain");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("bold") << false << QStringLiteral("x") << QStringLiteral("<b>L：</b>x\n<br/>");
    // An empty value becomes the placeholder " - - "; plain mode drops the <b> tags and the line
    // feed before <br/>.
    QTest::newRow("bold, empty value") << false << QString() << QStringLiteral("<b>L：</b> - - \n<br/>");
    QTest::newRow("plain") << true << QStringLiteral("x") << QStringLiteral("L：x<br/>");
    QTest::newRow("plain, empty value") << true << QString() << QStringLiteral("L： - - <br/>");
}

void SystemTest::templateInterface()
{
    QFETCH(bool, plain);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    System::setPlainSystemLines(plain);
    System system;
    // The label is used exactly as given: the full-width colon belongs to the label and is not
    // added by System.
    QCOMPARE(system.templateInterface(QStringLiteral("L："), value), expected);
}

void SystemTest::readOsVersion_realFile()
{
    // The sandbox put the fixture at the real path for this test: no override.
    QCOMPARE(Htk::SysInfo::osVersionPath(), QStringLiteral("/etc/os-version"));
    System system;
    const OsVersionInfo info = system.readOsVersion();
    // The [zh_CN] entries are the ones read; the unlocalised SystemName and EditionName are not
    // used.
    QCOMPARE(info.systemName, QStringLiteral("哈文"));
    // A comma is part of the value, not a list separator.
    QCOMPARE(info.editionName, QStringLiteral("专业版, 工作站"));
    QCOMPARE(info.majorVersion, QStringLiteral("25"));
    QCOMPARE(info.minorVersion, QStringLiteral("1050"));
    // The kernel does not come from os-version; the test only checks that it is filled in.
    QVERIFY(!info.kernel.isEmpty());
    // After reset(), FakeServices reports developer mode as off.
    QCOMPARE(info.developerMode, System::kDeveloperOff);
}

void SystemTest::readOsVersion_missingOrEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    // Every row must leave all fields empty: a missing file, an empty file, keys under a group
    // other than [Version], and a [Version] group with only unlocalised names.
    QTest::newRow("missing file") << QByteArray();
    QTest::newRow("empty file") << QByteArray("");
    QTest::newRow("other group") << QByteArray("[Other]\nSystemName[zh_CN]=x\nMajorVersion=1\n");
    QTest::newRow("no localised keys") << QByteArray("[Version]\nSystemName=Halvin\nEditionName=Pro\n");
}

void SystemTest::readOsVersion_missingOrEmpty()
{
    QFETCH(QByteArray, content);
    if (content.isNull())
        Htk::SysInfo::setOsVersionPath(m_dir.filePath(QStringLiteral("absent")));
    else
        useOsVersion(content);
    System system;
    const OsVersionInfo info = system.readOsVersion();
    QVERIFY(info.systemName.isEmpty());
    QVERIFY(info.editionName.isEmpty());
    QVERIFY(info.majorVersion.isEmpty());
    QVERIFY(info.minorVersion.isEmpty());
}

void SystemTest::developerMode_data()
{
    QTest::addColumn<bool>("running");
    QTest::addColumn<bool>("on");
    QTest::addColumn<QString>("expected");
    QTest::newRow("on") << true << true << System::kDeveloperOn;
    QTest::newRow("off") << true << false << System::kDeveloperOff;
    // Without the helper service the mode reads as off, even though the stored mode is on.
    QTest::newRow("no service") << false << true << System::kDeveloperOff;
}

void SystemTest::developerMode()
{
    QFETCH(bool, running);
    QFETCH(bool, on);
    QFETCH(QString, expected);
    QVERIFY(FakeServices::setDeveloperMode(on));
    QVERIFY(FakeServices::setServiceRunning(kHelper, running));
    System system;
    QCOMPARE(system.getDeveloper(), expected);
    // getDeveloper and the developerMode field of readOsVersion must agree.
    QCOMPARE(system.readOsVersion().developerMode, expected);
}

void SystemTest::kernel_isUnameRelease()
{
    const TssTest::ProcessResult uname = TssTest::runProgram(QStringLiteral("uname"), {QStringLiteral("-r")});
    QVERIFY(uname.succeeded());
    System system;
    // uname -r ends its output with a line feed, which is removed before comparing.
    QCOMPARE(system.getKernel(), QString::fromLocal8Bit(uname.standardOutput).remove(QLatin1Char('\n')));
}

void SystemTest::systemInfo_allSources_exactLines()
{
    useOsVersion(kOsVersion);
    // The hardware lines come from the session daemon in its FakeServices defaults, and the memory
    // from the system daemon.
    QVERIFY(FakeServices::setDeveloperMode(true));
    System system;
    const QStringList lines = system.getSystemInfo();

    // The heading line has an empty value and so shows the placeholder. The major version gets a V
    // prefix, and developer mode shows the on text.
    const QStringList expected = {
        bold(QStringLiteral("本机系统版本"), QStringLiteral(" - - ")),
        bold(QStringLiteral("系统名称："), QStringLiteral("哈文")),
        bold(QStringLiteral("版本名称："), QStringLiteral("专业版, 工作站")),
        bold(QStringLiteral("架构信息："), system.getKernel()),
        bold(QStringLiteral("大版本号："), QStringLiteral("V25")),
        bold(QStringLiteral("小版本号："), QStringLiteral("1050")),
        bold(QStringLiteral("开发者模式："), QStringLiteral("已开启")),
        bold(QStringLiteral("构建号："), QStringLiteral("21.101.102.105")),
        // from the session daemon (default state of the fakes)
        bold(QStringLiteral("类型："), QStringLiteral("64") + bit()),
        bold(QStringLiteral("处理器："), QStringLiteral("Virtual CPU @ 2.40GHz x 2")),
        // 8 GiB from the system daemon; the last line has no line feed
        QStringLiteral("<b>内存：</b>8 GB<br/>"),
    };
    // Comparing lists checks both the order and the count of the lines.
    QCOMPARE(lines, expected);
}

void SystemTest::systemInfo_emptyOsVersion_showsPlaceholders()
{
    useOsVersion(QByteArray(""));
    System system;
    const QStringList lines = system.getSystemInfo();
    // An empty os-version file still gives all 11 lines, with placeholders where values are
    // missing.
    QCOMPARE(lines.size(), 11);
    QCOMPARE(lines.at(1), bold(QStringLiteral("系统名称："), QStringLiteral(" - - ")));
    QCOMPARE(lines.at(2), bold(QStringLiteral("版本名称："), QStringLiteral(" - - ")));
    // The V prefix is added even to an empty major version, so this line shows a lone V instead of
    // the placeholder.
    QCOMPARE(lines.at(4), bold(QStringLiteral("大版本号："), QStringLiteral("V")));
    QCOMPARE(lines.at(5), bold(QStringLiteral("小版本号："), QStringLiteral(" - - ")));
    QCOMPARE(lines.at(7), bold(QStringLiteral("构建号："), QStringLiteral(" - - ")));
    // Not a system of this family: the toolkit's memory is not consulted, so
    // no memory line value either.
    QCOMPARE(lines.at(10), QStringLiteral("<b>内存：</b> - - <br/>"));
    // Every line except the last ends with a line feed before <br/>.
    for (int i = 0; i < lines.size() - 1; ++i)
        QVERIFY2(lines.at(i).endsWith(QLatin1String("\n<br/>")), qPrintable(lines.at(i)));
}

void SystemTest::systemInfo_plainLines()
{
    useOsVersion(kOsVersion);
    // Static switch set before the System is built; cleanup sets it back.
    System::setPlainSystemLines(true);
    System system;
    const QStringList lines = system.getSystemInfo();
    // The plain form joins label and value directly, with no tags and no line feed.
    QCOMPARE(lines.first(), QStringLiteral("本机系统版本 - - <br/>"));
    QCOMPARE(lines.at(4), QStringLiteral("大版本号：V25<br/>"));
    for (const QString &line : lines) {
        QVERIFY(!line.contains(QLatin1String("<b>")));
        QVERIFY(!line.contains(QLatin1Char('\n')));
    }
}

void SystemTest::hardware_withoutSessionDaemon_fallsBack()
{
    useOsVersion(kOsVersion);
    QVERIFY(FakeServices::setServiceRunning(kSessionInfo, false));
    System system;
    // With the session daemon gone the proxy is invalid, so type and processor come from the
    // toolkit instead.
    QVERIFY(!system.systemInfoProxy()->isValid());
    const auto info = system.hardwareInfo({System::kLabelBuild, System::kLabelType, System::kLabelProcessor,
                                           System::kLabelMemory});
    QCOMPARE(info.value(System::kLabelType), QStringLiteral("64") + bit());
    // The processor from the toolkit: model name and thread count.
    QCOMPARE(info.value(System::kLabelProcessor),
             QStringLiteral("Example CPU @ 3.00GHz x %1").arg(QThread::idealThreadCount()));
    // The number is the system daemon's 8 GiB, not MemTotal. The toolkit only has to be able to
    // read /proc/meminfo.
    QCOMPARE(info.value(System::kLabelMemory), QStringLiteral("8 GB"));
}

void SystemTest::hardware_memoryNeedsBothSources_data()
{
    QTest::addColumn<bool>("familySystem");
    QTest::addColumn<bool>("meminfo");
    QTest::addColumn<bool>("systemDaemon");
    QTest::addColumn<QString>("expected");

    // Memory appears only when all three hold: os-version marks a system of this family, the
    // toolkit reads /proc/meminfo, and the system daemon runs. Losing any one of them leaves the
    // value empty.
    QTest::newRow("all there") << true << true << true << QStringLiteral("8 GB");
    QTest::newRow("no system daemon") << true << true << false << QString();
    QTest::newRow("toolkit cannot read memory") << true << false << true << QString();
    QTest::newRow("not a system of this family") << false << true << true << QString();
}

void SystemTest::hardware_memoryNeedsBothSources()
{
    QFETCH(bool, familySystem);
    QFETCH(bool, meminfo);
    QFETCH(bool, systemDaemon);
    QFETCH(QString, expected);
    // A bare [Version] group does not count as a system of this family.
    useOsVersion(familySystem ? QByteArray(kOsVersion) : QByteArray("[Version]\n"));
    useProc(kCpuInfo, meminfo ? QByteArray(kMemInfo) : QByteArray());
    QVERIFY(FakeServices::setServiceRunning(kSystemInfo, systemDaemon));
    System system;
    QCOMPARE(system.hardwareInfo({System::kLabelBuild, System::kLabelType, System::kLabelProcessor,
                                  System::kLabelMemory})
                 .value(System::kLabelMemory),
             expected);
}

void SystemTest::hardware_keysChooseLabels()
{
    useOsVersion(kOsVersion);
    System system;
    // The result is keyed by the names the caller passes; they need not be System's label
    // constants.
    const auto info = system.hardwareInfo({QStringLiteral("build"), QStringLiteral("type")});
    QCOMPARE(info.keys(), (QStringList{QStringLiteral("build"), QStringLiteral("type")}));
    QCOMPARE(info.value(QStringLiteral("build")), QStringLiteral("21.101.102.105"));
}

void SystemTest::proxy_readsProperties()
{
    DBusSystemInfo proxy;
    QVERIFY(proxy.isValid());
    // These are the session daemon's values in the FakeServices defaults.
    QCOMPARE(proxy.systemType(), 64);
    QCOMPARE(proxy.distroDesc(), QStringLiteral("Halvin 25"));
    QCOMPARE(proxy.processor(), QStringLiteral("Virtual CPU @ 2.40GHz x 2"));
    // 8589934592 bytes is 8 GiB and 137438953472 bytes is 128 GiB.
    QCOMPARE(proxy.memoryCap(), 8589934592ULL);
    QCOMPARE(proxy.diskCap(), 137438953472ULL);

    // Every read asks the daemon anew.
    QVERIFY(FakeServices::setProperty(QDBusConnection::sessionBus(), kSessionInfo,
                                      QString::fromLatin1(DBusSystemInfo::kPath), kSessionInfo,
                                      QStringLiteral("DistroVer"), QStringLiteral("26")));
    // Checked right after the set, without waiting for any signal.
    QCOMPARE(proxy.distroVer(), QStringLiteral("26"));
}

void SystemTest::proxy_propertiesChanged_emitsNotifySignals()
{
    DBusSystemInfo proxy;
    QSignalSpy desc(&proxy, &DBusSystemInfo::DistroDescChanged);
    QSignalSpy memory(&proxy, &DBusSystemInfo::MemoryCapChanged);
    QSignalSpy version(&proxy, &DBusSystemInfo::VersionChanged);
    // Changing a value on the daemon makes it emit PropertiesChanged, which the proxy turns into
    // notify signals.
    const auto set = [](const QString &name, const QVariant &value) {
        return FakeServices::setProperty(QDBusConnection::sessionBus(), kSessionInfo,
                                         QString::fromLatin1(DBusSystemInfo::kPath), kSessionInfo, name, value);
    };
    QVERIFY(set(QStringLiteral("DistroDesc"), QStringLiteral("Halvin 26")));
    QVERIFY(set(QStringLiteral("MemoryCap"), QVariant::fromValue<qulonglong>(17179869184ULL)));
    // Processor has no notify signal: nothing to emit, nothing breaks.
    QVERIFY(set(QStringLiteral("Processor"), QStringLiteral("Other CPU")));
    // Signals arrive in the order they were sent, so once MemoryCapChanged is in,
    // DistroDescChanged has already come.
    QTRY_COMPARE(memory.count(), 1);
    QCOMPARE(desc.count(), 1);
    // Neither change is a version, so VersionChanged stays silent.
    QCOMPARE(version.count(), 0);
}

void SystemTest::proxy_otherInterfaceOrUnknownName_ignored()
{
    DBusSystemInfo proxy;
    QSignalSpy desc(&proxy, &DBusSystemInfo::DistroDescChanged);
    QSignalSpy destroyed(&proxy, &QObject::destroyed);
    // Emits PropertiesChanged directly without changing any value, so only the proxy's filtering
    // of the notice is tested.
    const auto changed = [](const QString &interface, const QString &name) {
        return FakeServices::emitSignal(
            QDBusConnection::sessionBus(), kSessionInfo, QString::fromLatin1(DBusSystemInfo::kPath),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
            QStringLiteral("sa{sv}as"),
            {interface, QVariantMap{{name, QStringLiteral("x")}}, QStringList()});
    };
    // The interface does not match, so the notice is ignored even though the name is known.
    QVERIFY(changed(QStringLiteral("com.example.Other"), QStringLiteral("DistroDesc")));
    // Names of QObject's own properties are not the daemon's.
    QVERIFY(changed(kSessionInfo, QStringLiteral("objectName")));
    // An unknown name is skipped without error.
    QVERIFY(changed(kSessionInfo, QStringLiteral("NoSuchProperty")));
    QVERIFY(changed(kSessionInfo, QStringLiteral("DistroDesc")));
    // Only the last notice, with the right interface and a known name, reaches DistroDescChanged.
    QTRY_COMPARE(desc.count(), 1);
    // The proxy is still alive after all four notices.
    QCOMPARE(destroyed.count(), 0);
}

QTEST_GUILESS_MAIN(SystemTest)
#include "system_test.moc"

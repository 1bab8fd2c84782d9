// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/system.h"
#include "common/sizetext.h"

#include "htk/sysinfo.h"
#include "platform/dbussysteminfo.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QThread>

#include <sys/utsname.h>

#include <atomic>
#include <cmath>

// These strings serve twice: getSystemInfo() prints them as the visible labels and also passes
// four of them to hardwareInfo() as the map keys it reads the values back by, so a label may not
// equal another.
const QString System::kLabelSystemVersion = QStringLiteral("本机系统版本");
const QString System::kLabelSystemName = QStringLiteral("系统名称：");
const QString System::kLabelEditionName = QStringLiteral("版本名称：");
const QString System::kLabelKernel = QStringLiteral("架构信息：");
const QString System::kLabelMajorVersion = QStringLiteral("大版本号：");
const QString System::kLabelMinorVersion = QStringLiteral("小版本号：");
const QString System::kLabelDeveloperMode = QStringLiteral("开发者模式：");
const QString System::kLabelBuild = QStringLiteral("构建号：");
const QString System::kLabelType = QStringLiteral("类型：");
const QString System::kLabelProcessor = QStringLiteral("处理器：");
const QString System::kLabelMemory = QStringLiteral("内存：");
const QString System::kDeveloperOn = QStringLiteral("已开启");
const QString System::kDeveloperOff = QStringLiteral("未开启");

namespace {

// A QPointer turns null when the object is deleted, whether by its parent or by destroyInstance(),
// so the next instance() builds a new one instead of returning a dangling pointer.
QPointer<System> s_instance;
// Atomic because the flag is process-wide and read on every templateInterface() call; false, the
// start value, gives bold labels.
std::atomic<bool> s_plainSystemLines{false};

// No single bus call may hold the window longer than this.
constexpr int kBusTimeoutMs = 2000;

const QString kHelperService = QStringLiteral("com.halvin.sync.Helper");
const QString kHelperPath = QStringLiteral("/com/halvin/sync/Helper");
const QString kHelperInterface = QStringLiteral("com.halvin.sync.Helper");

const QString kSystemInfoService = QStringLiteral("com.halvin.system.SystemInfo");
const QString kSystemInfoPath = QStringLiteral("/com/halvin/system/SystemInfo");
const QString kSystemInfoInterface = QStringLiteral("com.halvin.system.SystemInfo");

// A property of a system-bus service through the standard Get call; invalid
// when it cannot be had.
QVariant systemBusProperty(const QString &service, const QString &path, const QString &interface,
                           const QString &name)
{
    // The call blocks for at most kBusTimeoutMs. An error reply, a time-out or an empty reply all
    // give an invalid QVariant, which callers read as unknown.
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = QDBusConnection::systemBus().call(get, QDBus::Block, kBusTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// Looked up on every call, so a translator installed after start-up still applies; the word is
// appended without a space, giving, for example, "64bit" in the untranslated case.
QString bitWord()
{
    return QObject::tr("bit");
}

} // namespace

System *System::instance()
{
    // Created lazily on the first call.
    if (!s_instance) {
        // Parented to the application object so that it goes before the
        // bus connections do.
        s_instance = new System(QCoreApplication::instance());
    }
    return s_instance;
}

void System::destroyInstance()
{
    // Deleting through a null QPointer does nothing, so calling this twice, or after the
    // application object is gone, is harmless.
    delete s_instance.data();
}

bool System::plainSystemLines()
{
    return s_plainSystemLines.load();
}

void System::setPlainSystemLines(bool plain)
{
    s_plainSystemLines.store(plain);
}

System::System(QObject *parent)
    : QObject(parent)
    , m_systemInfo(new DBusSystemInfo(this))
{
}

System::~System() = default;

QString System::getDeveloper()
{
    QDBusMessage call = QDBusMessage::createMethodCall(kHelperService, kHelperPath, kHelperInterface,
                                                       QStringLiteral("IsDeveloperMode"));
    const QDBusMessage reply = QDBusConnection::systemBus().call(call, QDBus::Block, kBusTimeoutMs);
    // Only a reply whose first argument is a boolean true counts as on; an error, a time-out, a
    // missing argument or any other type all read as kDeveloperOff, so unknown shows as off and
    // never as " - - ".
    const bool on = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                    && reply.arguments().constFirst().userType() == QMetaType::Bool
                    && reply.arguments().constFirst().toBool();
    return on ? kDeveloperOn : kDeveloperOff;
}

QString System::getKernel()
{
    // What "uname -r" prints, straight from the system call: no process to
    // start and wait for.
    struct utsname names;
    // On failure the kernel line stays empty and is later shown as " - - ".
    if (::uname(&names) != 0)
        return QString();
    return QString::fromLocal8Bit(names.release);
}

OsVersionInfo System::readOsVersion()
{
    OsVersionInfo info;
    info.systemName = Htk::SysInfo::versionValue(QStringLiteral("SystemName[zh_CN]"));
    info.editionName = Htk::SysInfo::versionValue(QStringLiteral("EditionName[zh_CN]"));
    info.kernel = getKernel();
    info.majorVersion = Htk::SysInfo::versionValue(QStringLiteral("MajorVersion"));
    info.minorVersion = Htk::SysInfo::versionValue(QStringLiteral("MinorVersion"));
    info.developerMode = getDeveloper();
    return info;
}

QMap<QString, QString> System::hardwareInfo(const QStringList &keys)
{
    // The installed memory as the system daemon reports it. A size it cannot
    // tell (no service, no property, 0) is unknown rather than "0 B".
    QString memory;
    bool ok = false;
    // An invalid variant from a failed Get converts with ok false, so a missing service and a
    // missing property end up in the same case.
    const qulonglong memorySize =
        systemBusProperty(kSystemInfoService, kSystemInfoPath, kSystemInfoInterface, QStringLiteral("MemorySize"))
            .toULongLong(&ok);
    if (ok && memorySize > 0)
        memory = formatSize(memorySize, false);

    QString processor;
    QString type;
    // If the proxy is invalid, processor and type both stay empty here and are filled in below.
    if (m_systemInfo->isValid()) {
        const QVariant processorValue = m_systemInfo->property("Processor");
        if (processorValue.canConvert<QString>())
            processor = processorValue.toString();
        bool numeric = false;
        const qlonglong bits = m_systemInfo->property("SystemType").toLongLong(&numeric);
        // A SystemType that is not a number gives "0" plus the bit word, not the 64 fallback
        // further down, because type is then no longer empty.
        type = QString::number(numeric ? bits : 0) + bitWord();
    }

    QString totalText;
    if (Htk::SysInfo::isHalvin()) {
        const qint64 total = Htk::SysInfo::memoryTotalSize();
        if (total >= 0)
            totalText = formatSize(qulonglong(total), true);
        // Fallback, for example "model x 8" on a machine with eight threads: the toolkit's CPU
        // model times the thread count.
        if (processor.isEmpty()) {
            processor = QStringLiteral("%1 x %2").arg(Htk::SysInfo::cpuModelName()).arg(QThread::idealThreadCount());
        }
    }
    // Reached only when the system-information proxy was invalid.
    if (type.isEmpty())
        type = QStringLiteral("64") + bitWord();

    // The memory shown is the daemon's rounded size, but only when the toolkit's total was also
    // read; off a Halvin system totalText stays empty, so the memory value is always blank there.
    const QStringList values = {Htk::SysInfo::buildVersion(), type, processor,
                                !memory.isEmpty() && !totalText.isEmpty() ? memory : QString()};
    QMap<QString, QString> result;
    // Bounded by both lists: fewer keys drop the trailing values, and keys beyond the fourth get
    // no entry.
    for (int i = 0; i < values.size() && i < keys.size(); ++i)
        result.insert(keys.at(i), values.at(i));
    return result;
}

QString System::formatSize(qulonglong bytes, bool oneDecimal)
{
    return SizeText::format(static_cast<long double>(bytes),
                            oneDecimal ? SizeText::Style::OneDecimal : SizeText::Style::Rounded);
}

QStringList System::getSystemInfo()
{
    const OsVersionInfo r = readOsVersion();
    const QStringList hardwareLabels = {kLabelBuild, kLabelType, kLabelProcessor, kLabelMemory};
    const QMap<QString, QString> hardware = hardwareInfo(hardwareLabels);

    // The first line is a heading with no data, so it shows " - - ". The major version gets its
    // "V" before the empty check, so an unknown major version prints "V" instead of " - - ".
    QStringList lines = {
        templateInterface(kLabelSystemVersion, QString()),
        templateInterface(kLabelSystemName, r.systemName),
        templateInterface(kLabelEditionName, r.editionName),
        templateInterface(kLabelKernel, r.kernel),
        templateInterface(kLabelMajorVersion, QStringLiteral("V") + r.majorVersion),
        templateInterface(kLabelMinorVersion, r.minorVersion),
        templateInterface(kLabelDeveloperMode, r.developerMode),
    };
    for (const QString &label : hardwareLabels)
        lines << templateInterface(label, hardware.value(label));
    // Only the final line loses its newline. In plain mode no line has one, so this does nothing.
    lines.last().remove(QLatin1Char('\n'));
    return lines;
}

QString System::templateInterface(QString activename, QString activedata)
{
    if (activedata.isEmpty())
        activedata = QStringLiteral(" - - ");
    if (plainSystemLines())
        return activename + activedata + QStringLiteral("<br/>");
    // For example, the label "X" with data "Y" gives "<b>X</b>Y\n<br/>".
    return QStringLiteral("<b>") + activename + QStringLiteral("</b>") + activedata + QStringLiteral("\n<br/>");
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/sysinfo.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QTextStream>

#include <limits>

namespace Htk {

namespace {

// Guards both path overrides. Readers copy the path under the lock and read files without holding
// it.
QMutex g_pathMutex;
// When empty, osVersionPath() returns the default path.
QString g_osVersionPath;
QString g_procDirectory;

using IniGroups = QHash<QString, QHash<QString, QString>>;

// A small reader of our own: QSettings would split values at commas and
// treat backslashes as escapes, both of which appear in product names.
IniGroups readIni(const QString &path)
{
    // A missing or unreadable file gives an empty map, so every lookup yields an empty string.
    IniGroups groups;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return groups;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    QString group;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Only whole-line comments are skipped; a '#' or ';' after a value stays part of it.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')) || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Keys before the first header go under the empty group name.
            group = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Skips lines with no '=' and lines that start with '=' (an empty key).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        // Only the first '=' splits, so `Name = "A=B, C"` gives key Name and value A=B, C.
        QString value = line.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
            value = value.mid(1, value.size() - 2);
        // A later duplicate key replaces the earlier value.
        groups[group].insert(key, value);
    }
    return groups;
}

QString procFile(const QString &name)
{
    return SysInfo::procDirectory() + QLatin1Char('/') + name;
}

} // namespace

void SysInfo::setOsVersionPath(const QString &path)
{
    QMutexLocker lock(&g_pathMutex);
    g_osVersionPath = path;
}

void SysInfo::setProcDirectory(const QString &path)
{
    QMutexLocker lock(&g_pathMutex);
    g_procDirectory = path;
}

QString SysInfo::osVersionPath()
{
    QMutexLocker lock(&g_pathMutex);
    // An empty override falls back to the default, so setting an empty path restores it.
    return g_osVersionPath.isEmpty() ? QStringLiteral("/etc/os-version") : g_osVersionPath;
}

QString SysInfo::procDirectory()
{
    QMutexLocker lock(&g_pathMutex);
    // Same fallback rule as osVersionPath().
    return g_procDirectory.isEmpty() ? QStringLiteral("/proc") : g_procDirectory;
}

QString SysInfo::versionValue(const QString &key)
{
    // Re-reads and parses the whole file on every call; only the [Version] group is consulted.
    return readIni(osVersionPath()).value(QStringLiteral("Version")).value(key);
}

static QString localizedValue(const QString &key, const QLocale &locale)
{
    const auto version = readIni(SysInfo::osVersionPath()).value(QStringLiteral("Version"));
    // The C locale skips the localized keys.
    if (locale.language() != QLocale::C) {
        const QString name = locale.name(); // e.g. zh_CN
        // For zh_CN this tries SystemName[zh_CN], then SystemName[zh], then plain SystemName;
        // empty values fall through to the next candidate.
        const QStringList candidates = {name, name.section(QLatin1Char('_'), 0, 0)};
        for (const QString &candidate : candidates) {
            const QString value = version.value(key + QLatin1Char('[') + candidate + QLatin1Char(']'));
            if (!value.isEmpty())
                return value;
        }
    }
    return version.value(key);
}

QString SysInfo::systemName(const QLocale &locale)
{
    return localizedValue(QStringLiteral("SystemName"), locale);
}

QString SysInfo::buildVersion()
{
    return versionValue(QStringLiteral("OsBuild"));
}

QString SysInfo::majorVersion()
{
    return versionValue(QStringLiteral("MajorVersion"));
}

QString SysInfo::minorVersion()
{
    return versionValue(QStringLiteral("MinorVersion"));
}

QString SysInfo::editionName(const QLocale &locale)
{
    return localizedValue(QStringLiteral("EditionName"), locale);
}

QString SysInfo::editionType()
{
    const QString type = versionValue(QStringLiteral("EditionType"));
    // Falls back to the plain EditionName value when EditionType is missing or empty.
    return type.isEmpty() ? versionValue(QStringLiteral("EditionName")) : type;
}

SysInfo::ProductType SysInfo::productType()
{
    // Matching is case-insensitive, so "Desktop" and "DESKTOP" both give Desktop.
    const QString type = versionValue(QStringLiteral("ProductType")).toLower();
    if (type == QLatin1String("desktop"))
        return Desktop;
    if (type == QLatin1String("server"))
        return Server;
    if (type == QLatin1String("device"))
        return Device;
    if (type == QLatin1String("embedded"))
        return Embedded;
    return UnknownType;
}

bool SysInfo::isHalvin()
{
    // True whenever [Version] has a non-empty SystemName, whatever its value.
    return !versionValue(QStringLiteral("SystemName")).isEmpty();
}

QString SysInfo::cpuModelName()
{
    QFile file(procFile(QStringLiteral("cpuinfo")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    // x86 names the processor in "model name"; other architectures use
    // "Hardware" or "cpu model".  The first match in that order wins.
    const QStringList keys = {QStringLiteral("model name"), QStringLiteral("cpu model"), QStringLiteral("Hardware")};
    QHash<QString, QString> found;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QString line = in.readLine();
        const int colon = line.indexOf(QLatin1Char(':'));
        if (colon <= 0)
            continue;
        const QString key = line.left(colon).trimmed();
        // cpuinfo repeats these keys for each core; only the first occurrence of each counts.
        if (!keys.contains(key) || found.contains(key))
            continue;
        const QString value = line.mid(colon + 1).simplified();
        if (!value.isEmpty())
            found.insert(key, value);
        // A non-empty "model name" has top priority, so the scan can stop; other keys must read on
        // in case it appears later.
        if (key == keys.first() && !value.isEmpty())
            break;
    }
    for (const QString &key : keys) {
        if (found.contains(key))
            return found.value(key);
    }
    return QString();
}

qint64 SysInfo::memoryTotalSize()
{
    QFile file(procFile(QStringLiteral("meminfo")));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine();
        if (!line.startsWith(QLatin1String("MemTotal:")))
            continue;
        // For "MemTotal:  16303004 kB" parts are ["16303004", "kB"], giving 16303004 × 1024 =
        // 16694276096 bytes.
        const QStringList parts = line.mid(9).simplified().split(QLatin1Char(' '));
        bool ok = false;
        const qint64 value = parts.value(0).toLongLong(&ok);
        if (!ok || value < 0)
            return -1;
        // The kernel always writes kB; other units are taken for robustness.
        const QString unit = parts.value(1).toLower();
        qint64 factor = 0;
        if (unit.isEmpty() || unit == QLatin1String("kb"))
            factor = 1024;
        else if (unit == QLatin1String("mb"))
            factor = 1024 * 1024;
        else if (unit == QLatin1String("gb"))
            factor = 1024LL * 1024 * 1024;
        // An unknown unit or a product that would overflow gives -1.
        if (factor == 0 || value > std::numeric_limits<qint64>::max() / factor)
            return -1;
        return value * factor;
    }
    // No MemTotal line gives -1.
    return -1;
}

qint64 SysInfo::installedSizeFor(qint64 totalBytes)
{
    // A -1 from memoryTotalSize passes through as -1.
    if (totalBytes <= 0)
        return -1;
    constexpr qint64 MiB = 1024 * 1024;
    // Candidates 1, 2, 3, 4, 6, 8, 12, ... MiB: 2^n and 3 * 2^(n-1).
    for (qint64 power = MiB; power > 0 && power <= std::numeric_limits<qint64>::max() / 2; power *= 2) {
        if (totalBytes <= power)
            return power;
        if (power >= 2 * MiB && totalBytes <= power + power / 2)
            return power + power / 2;
    }
    // Totals above the last candidate, 1.5 × 2^61, come back unchanged.
    return totalBytes;
}

qint64 SysInfo::memoryInstalledSize()
{
    return installedSizeFor(memoryTotalSize());
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QString>

namespace Htk {

// Facts about the running system, read from "/etc/os-version" (INI, group
// [Version]) and /proc.  Everything fails soft: a missing file or key gives
// an empty string, -1 for sizes and UnknownType for the product type.
//
// os-version keys: SystemName, SystemName[<locale>], ProductType,
// EditionName, EditionName[<locale>], EditionType, MajorVersion,
// MinorVersion, OsBuild.
class SysInfo
{
public:
    enum ProductType { UnknownType, Desktop, Server, Device, Embedded };

    SysInfo() = delete;

    static QString systemName(const QLocale &locale = QLocale::c());
    static QString buildVersion();
    static QString majorVersion();
    static QString minorVersion();
    // Localised edition name, falling back from "EditionName[zh_CN]" to
    // "EditionName[zh]" to "EditionName".
    static QString editionName(const QLocale &locale = QLocale::system());
    // The edition's kind ("Professional", "Community", ...): key EditionType,
    // else the untranslated EditionName.
    static QString editionType();
    static ProductType productType();
    // True when the os-version file describes a system of this desktop
    // family, i.e. it has a [Version] group with a SystemName.
    static bool isHalvin();

    // "model name" of the first processor in /proc/cpuinfo ("Hardware" or
    // "cpu model" on machines without one); empty when unknown.
    static QString cpuModelName();
    // MemTotal of /proc/meminfo in bytes, -1 when unknown.
    static qint64 memoryTotalSize();
    // Size of the installed memory modules in bytes, -1 when unknown.  The
    // kernel keeps part of the RAM for itself, so MemTotal is a little
    // smaller than what is installed: this rounds it up to the next size of
    // the form 2^n or 3 * 2^n MiB (..., 4, 6, 8, 12, 16, 24, 32 GiB, ...),
    // the sizes memory is sold in.
    static qint64 memoryInstalledSize();
    static qint64 installedSizeFor(qint64 totalBytes);

    // Tests point these at fixtures; empty restores the real files.
    static void setOsVersionPath(const QString &path);
    static void setProcDirectory(const QString &path);
    static QString osVersionPath();
    static QString procDirectory();

    // The raw value of key in the [Version] group, exactly as named (e.g.
    // "SystemName[zh_CN]", no fallback); empty when missing.
    static QString versionValue(const QString &key);
};

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

class DBusSystemInfo;

// What "/etc/os-version", the kernel and the developer-mode service say about
// the running system. Every field is empty when unknown.
struct OsVersionInfo
{
    QString systemName;    // "SystemName[zh_CN]"
    QString editionName;   // "EditionName[zh_CN]"
    QString kernel;        // kernel release
    QString majorVersion;  // "MajorVersion"
    QString minorVersion;  // "MinorVersion"
    QString developerMode; // "已开启" or "未开启"
};

/*
 * The short description of the user's machine that support staff receive
 * with a consultation and, on request, in the chat.
 *
 * Gathers its facts from the os-version file, the kernel, the developer-mode
 * helper (system bus), the two system-information daemons and the toolkit's
 * system facts, and formats them as lines of simple HTML with fixed Chinese
 * labels. Every source fails soft: whatever cannot be had becomes an empty
 * value, shown as " - - ". GUI thread only; every bus call is bounded by a
 * short time-out, and the kernel release comes from a system call, so
 * nothing here can hold the window for long.
 */
class System : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(System)

public:
    // Labels of the lines, as support staff read them.
    static const QString kLabelSystemVersion; // "本机系统版本"
    static const QString kLabelSystemName;    // "系统名称："
    static const QString kLabelEditionName;   // "版本名称："
    static const QString kLabelKernel;        // "架构信息："
    static const QString kLabelMajorVersion;  // "大版本号："
    static const QString kLabelMinorVersion;  // "小版本号："
    static const QString kLabelDeveloperMode; // "开发者模式："
    static const QString kLabelBuild;         // "构建号："
    static const QString kLabelType;          // "类型："
    static const QString kLabelProcessor;     // "处理器："
    static const QString kLabelMemory;        // "内存："

    static const QString kDeveloperOn;  // "已开启"
    static const QString kDeveloperOff; // "未开启"

    // The process-wide object, created on first use; it ends with the
    // application object (or at destroyInstance()).
    static System *instance();
    static void destroyInstance();

    // The line format of templateInterface(), shared by the whole program:
    // false (the start value) gives bold labels, true plain ones. The chat
    // sets it before asking for getSystemInfo(); the consultation clears it
    // before each of its lines.
    static bool plainSystemLines();
    static void setPlainSystemLines(bool plain);

    explicit System(QObject *parent = nullptr);
    ~System() override;

    OsVersionInfo readOsVersion();

    // Values of build version, type, processor and memory, under the labels
    // keys[0] to keys[3] (getSystemInfo() passes kLabelBuild, kLabelType,
    // kLabelProcessor, kLabelMemory). Labels beyond the given keys are left out.
    QMap<QString, QString> hardwareInfo(const QStringList &keys);

    // bytes in the largest of " B", " KB", " MB", " GB", " TB" that keeps the
    // number at least 1. oneDecimal: one digit after the point. Otherwise a
    // whole number: rounded up when that gives an even number, else cut (so
    // 7.7 gives 8, 2.5 gives 2, 3.0 gives 3); memory comes in even sizes.
    static QString formatSize(qulonglong bytes, bool oneDecimal);

    DBusSystemInfo *systemInfoProxy() const { return m_systemInfo; }

public Q_SLOTS:
    QString getDeveloper();
    QString getKernel();
    QStringList getSystemInfo();
    QString templateInterface(QString activename, QString activedata);

private:
    DBusSystemInfo *m_systemInfo = nullptr;
};

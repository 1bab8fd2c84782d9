// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

// Everything below root, without following links: relative path -> kind,
// mode and content (hash of a file, target of a link).  Two listings compare
// equal only when nothing below root was created, removed or changed.
inline QMap<QString, QString> treeListing(const QString &root)
{
    QMap<QString, QString> result;
    const QStringList names = QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = root + QLatin1Char('/') + name;
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
            result.insert(name, QStringLiteral("vanished"));
            continue;
        }
        const QString mode = QString::number(st.st_mode & 07777, 8);
        if (S_ISLNK(st.st_mode)) {
            result.insert(name, QStringLiteral("link -> ") + QFile::symLinkTarget(path));
        } else if (S_ISDIR(st.st_mode)) {
            result.insert(name, QStringLiteral("dir ") + mode);
            const QMap<QString, QString> below = treeListing(path);
            for (auto it = below.cbegin(); it != below.cend(); ++it)
                result.insert(name + QLatin1Char('/') + it.key(), it.value());
        } else if (S_ISREG(st.st_mode)) {
            QFile file(path);
            const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
            result.insert(name, QStringLiteral("file ") + mode + QLatin1Char(' ')
                                    + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()));
        } else {
            result.insert(name, QStringLiteral("special ") + QString::number(st.st_mode, 8));
        }
    }
    return result;
}

// The entries that differ between two listings, one per line, for failure messages.
inline QString listingDifference(const QMap<QString, QString> &before, const QMap<QString, QString> &after)
{
    QStringList lines;
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            lines << QStringLiteral("removed ") + it.key();
        else if (after.value(it.key()) != it.value())
            lines << QStringLiteral("changed ") + it.key();
    }
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            lines << QStringLiteral("created ") + it.key();
    }
    return lines.join(QLatin1Char('\n'));
}

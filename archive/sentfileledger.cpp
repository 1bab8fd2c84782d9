// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sentfileledger.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

SentFileLedger::SentFileLedger(const QString &path)
    : m_path(path)
{
}

// Replaces whatever is held with the file's entries. A missing file counts as an empty ledger and
// succeeds. A file that cannot be opened, is not valid JSON or is not an array returns false and
// leaves the ledger empty.
bool SentFileLedger::load()
{
    m_entries.clear();
    m_dirty = false;
    QFile file(m_path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray())
        return false;
    for (const QJsonValue &value : doc.array()) {
        const QJsonObject o = value.toObject();
        Entry e;
        e.messageId = o.value(QLatin1String("message_id")).toString();
        // An entry without a message id can never be looked up, so it is dropped.
        if (e.messageId.isEmpty())
            continue;
        e.name = o.value(QLatin1String("name")).toString();
        // A missing size reads as 0; a missing or malformed "time" or "checked" gives an invalid
        // QDateTime.
        e.size = o.value(QLatin1String("size")).toVariant().toLongLong();
        e.sha256 = o.value(QLatin1String("sha256")).toString();
        e.destination = o.value(QLatin1String("destination")).toString();
        e.sentAt = QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODate);
        e.checkedAt = QDateTime::fromString(o.value(QLatin1String("checked")).toString(), Qt::ISODate);
        m_entries.insert(e.messageId, e);
    }
    return true;
}

bool SentFileLedger::save()
{
    QList<Entry> list = m_entries.values();
    // Sorting by send time, then by message id, gives the same file for the same entries whatever
    // order the container holds them in.
    std::sort(list.begin(), list.end(), [](const Entry &a, const Entry &b) {
        return a.sentAt != b.sentAt ? a.sentAt < b.sentAt : a.messageId < b.messageId;
    });
    QJsonArray array;
    for (const Entry &e : qAsConst(list)) {
        array.append(QJsonObject{{QStringLiteral("message_id"), e.messageId},
                                 {QStringLiteral("name"), e.name},
                                 {QStringLiteral("size"), e.size},
                                 {QStringLiteral("sha256"), e.sha256},
                                 {QStringLiteral("destination"), e.destination},
                                 {QStringLiteral("time"), e.sentAt.toString(Qt::ISODate)},
                                 {QStringLiteral("checked"), e.checkedAt.toString(Qt::ISODate)}});
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // Only the owner may read or write the ledger.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Indented));
    if (!file.commit())
        return false;
    // The ledger stays dirty unless the commit went through, so a failed save can be tried again.
    m_dirty = false;
    return true;
}

void SentFileLedger::record(const QString &messageId, const QString &name, const QString &localPath,
                            qint64 expectedSize, const QString &destination, const QDateTime &sentAt)
{
    // The first record for a message id wins; later calls for the same id change nothing.
    if (messageId.isEmpty() || m_entries.contains(messageId))
        return;
    Entry e;
    e.messageId = messageId;
    e.name = name;
    e.size = expectedSize;
    e.destination = destination;
    e.sentAt = sentAt;
    e.checkedAt = QDateTime::currentDateTimeUtc();
    const QFileInfo info(localPath);
    // The hash is taken only when the local file exists and has the expected size, where a
    // negative expectedSize means any size. For example, expected 1000 with a 998-byte file leaves
    // sha256 empty and size at 1000.
    if (!localPath.isEmpty() && info.isFile() && (expectedSize < 0 || info.size() == expectedSize)) {
        e.size = info.size();
        e.sha256 = sha256OfFile(localPath);
    }
    m_entries.insert(messageId, e);
    m_dirty = true;
}

void SentFileLedger::remove(const QSet<QString> &messageIds)
{
    for (const QString &id : messageIds)
        m_dirty |= m_entries.remove(id) > 0;
}

void SentFileLedger::clear()
{
    // Clearing an already empty ledger leaves the dirty flag as it was.
    m_dirty |= !m_entries.isEmpty();
    m_entries.clear();
}

QString SentFileLedger::sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Opening or reading failures give an empty string; otherwise the result is the digest as
    // lowercase hex.
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex());
}

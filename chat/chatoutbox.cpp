// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatoutbox.h"

#include "common/logcategory.h"
#include "common/fileutils.h"
#include "common/salvage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

// These names are what the file stores; fromJson tells only "failed" apart, so an entry saved as
// "queued" or "sent" comes back Queued. The return after the switch covers a value outside the
// three enumerators.
const char *stateName(ChatOutbox::State state)
{
    switch (state) {
    case ChatOutbox::State::Queued:
        return "queued";
    case ChatOutbox::State::Sent:
        return "sent";
    case ChatOutbox::State::Failed:
        return "failed";
    }
    return "failed";
}

// Each record field goes under a fixed key. The direction is not stored: fromJson sets it to
// "Send" for every entry it reads.
QJsonObject toJson(const ChatOutbox::Entry &entry)
{
    const ChatRecord &r = entry.record;
    return QJsonObject{
        {QStringLiteral("state"), QLatin1String(stateName(entry.state))},
        {QStringLiteral("message_id"), r.messageId},
        {QStringLiteral("type"), r.type},
        {QStringLiteral("name"), r.name},
        {QStringLiteral("icon"), r.icon},
        {QStringLiteral("datetime"), r.datetime},
        {QStringLiteral("content"), r.content},
        {QStringLiteral("filename"), r.filename},
        {QStringLiteral("filesize"), r.filesize},
    };
}

// Missing or non-string keys read as empty strings. An entry without "message_id" comes out with
// an empty id, which load() then drops.
ChatOutbox::Entry fromJson(const QJsonObject &o)
{
    ChatOutbox::Entry entry;
    ChatRecord &r = entry.record;
    r.messageId = o.value(QStringLiteral("message_id")).toString();
    r.type = o.value(QStringLiteral("type")).toString();
    r.name = o.value(QStringLiteral("name")).toString();
    r.icon = o.value(QStringLiteral("icon")).toString();
    r.datetime = o.value(QStringLiteral("datetime")).toString();
    r.content = o.value(QStringLiteral("content")).toString();
    r.filename = o.value(QStringLiteral("filename")).toString();
    r.filesize = o.value(QStringLiteral("filesize")).toString();
    r.direct = QStringLiteral("Send");
    // Whatever a previous run had queued or under way got no
    // acknowledgement: it goes again by itself, under its own id. What had
    // failed then waits for the user's retry as before.
    entry.state = o.value(QStringLiteral("state")).toString() == QLatin1String("failed") ? ChatOutbox::State::Failed
                                                                                      : ChatOutbox::State::Queued;
    return entry;
}

} // namespace

ChatOutbox::ChatOutbox(const QString &path)
    : m_path(path)
{
}

QString ChatOutbox::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/outbox.json");
}

bool ChatOutbox::load()
{
    // Cleared first, so a second load replaces the list instead of adding to it.
    m_entries.clear();
    // A damaged file is read for what it still holds and kept aside, so the
    // next save cannot overwrite the messages it could not read.
    const QJsonArray array = Salvage::readJsonArray(m_path, &m_salvage);
    if (m_salvage.damaged && m_salvage.keptAs.isEmpty()) {
        // Could not be moved aside: leave it alone rather than replace it.
        m_readOnly = true;
    }
    for (const QJsonValue &value : array) {
        Entry entry = fromJson(value.toObject());
        // Duplicate ids keep only the first occurrence. For example, a file of [A, A, {no id}, B]
        // loads as [A, B].
        if (entry.record.messageId.isEmpty() || find(entry.record.messageId))
            continue;
        m_entries.append(entry);
    }
    if (m_salvage.damaged && !m_entries.isEmpty()) {
        // What was salvaged is on disk again at once.
        m_dirty = true;
        // This write bypasses the scheduler, so the salvaged entries are on disk before load()
        // returns.
        save();
    }
    // False for any damage, even when every entry was recovered and written back.
    return !m_salvage.damaged;
}

// A known id keeps its place in the list while its record and state are replaced, so queuedIds()
// keeps the order of the first add. Because of this, ids stay unique in m_entries.
void ChatOutbox::add(const ChatRecord &record, State state)
{
    for (Entry &entry : m_entries) {
        if (entry.record.messageId == record.messageId) {
            entry.record = record;
            entry.state = state;
            changed();
            return;
        }
    }
    m_entries.append(Entry{record, state});
    changed();
}

// True whenever the id is present, even if the state was already that value. Only an actual change
// marks the outbox dirty. An unknown id changes nothing and gives false.
bool ChatOutbox::setState(const QString &messageId, State state)
{
    for (Entry &entry : m_entries) {
        if (entry.record.messageId == messageId) {
            if (entry.state != state) {
                entry.state = state;
                changed();
            }
            return true;
        }
    }
    return false;
}

// Ids are unique (see load and add), so removing the first match removes the only one.
bool ChatOutbox::remove(const QString &messageId)
{
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries.at(i).record.messageId == messageId) {
            m_entries.removeAt(i);
            changed();
            return true;
        }
    }
    return false;
}

// The pointer points into m_entries, and it may stop being valid after load, add or remove change
// the list.
const ChatOutbox::Entry *ChatOutbox::find(const QString &messageId) const
{
    for (const Entry &entry : m_entries) {
        if (entry.record.messageId == messageId)
            return &entry;
    }
    return nullptr;
}

QStringList ChatOutbox::queuedIds() const
{
    QStringList ids;
    for (const Entry &entry : m_entries) {
        if (entry.state == State::Queued)
            ids.append(entry.record.messageId);
    }
    return ids;
}

void ChatOutbox::changed()
{
    m_dirty = true;
    // With a scheduler, m_dirty stays set until the owner calls save(); hasUnsavedChanges()
    // reports it meanwhile.
    if (m_schedule)
        m_schedule();
    else
        save();
}

bool ChatOutbox::save()
{
    // Nothing changed since the last write: no disk access.
    if (!m_dirty)
        return true;
    m_dirty = false;
    // An empty path keeps the outbox in memory only.
    if (m_path.isEmpty())
        return true;
    if (m_readOnly) {
        qCWarning(appLog) << "outbox not saved: its damaged file could not be kept aside";
        return false;
    }
    // No file is created just to hold nothing. If a file already exists, an empty array overwrites
    // it, so removed messages do not return on the next load.
    if (m_entries.isEmpty() && !QFile::exists(m_path))
        return true;
    FileUtils::makePrivateFolder(QFileInfo(m_path).absolutePath());
    QJsonArray array;
    for (const Entry &entry : m_entries)
        array.append(toJson(entry));
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(appLog) << "outbox open failed";
        // Dirty again, so the next save() tries again.
        m_dirty = true;
        return false;
    }
    // Owner-only permissions: the file holds the user's message text.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(QJsonDocument(array).toJson(QJsonDocument::Compact));
    if (!file.commit()) {
        qCWarning(appLog) << "outbox write failed";
        m_dirty = true;
        return false;
    }
    return true;
}

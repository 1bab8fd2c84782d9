// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chatrecord.h"
#include "common/salvage.h"

#include <QList>
#include <QString>

#include <functional>

/*
 * Outgoing messages that the server has not acknowledged yet, kept on disk
 * so that neither a failed send nor the end of the program loses them.
 *
 * A message enters when the user sends it and leaves when the server
 * acknowledges it. In between it is queued (waiting for a session), sent (on
 * the wire or uploading) or failed (no acknowledgement, offered for resend).
 * A resend keeps the message id, so the server can tell a repeat from a new
 * message. The file is rewritten whole (atomically) after every change;
 * what a previous run left queued or on the wire is read back as queued
 * (it goes again by itself, under its own id); what had failed stays failed.
 */
class ChatOutbox
{
public:
    enum class State { Queued, Sent, Failed };

    struct Entry
    {
        ChatRecord record;
        State state = State::Queued;
    };

    explicit ChatOutbox(const QString &path = defaultPath());

    // AppDataLocation + "/outbox.json".
    static QString defaultPath();

    QString path() const { return m_path; }
    // Reads the file; false when it was damaged. Then what could be read is
    // kept (and written back), the damaged file moved aside, and
    // salvageReport() tells how many messages were recovered and lost.
    bool load();
    const Salvage::Report &salvageReport() const { return m_salvage; }

    void add(const ChatRecord &record, State state);
    bool setState(const QString &messageId, State state);
    bool remove(const QString &messageId);
    // The entry of messageId, or nullptr.
    const Entry *find(const QString &messageId) const;
    // Ids of the queued entries, oldest first.
    QStringList queuedIds() const;

    const QList<Entry> &entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Without a scheduler every change is written at once. With one, a
    // change only calls it, and the owner calls save() when it suits (a
    // burst of messages then costs one write, not one per message).
    void setSaveScheduler(std::function<void()> schedule) { m_schedule = std::move(schedule); }
    bool save();
    bool hasUnsavedChanges() const { return m_dirty; }

private:
    void changed();

    QString m_path;
    QList<Entry> m_entries;
    std::function<void()> m_schedule;
    bool m_dirty = false;
    bool m_readOnly = false;
    Salvage::Report m_salvage;
};

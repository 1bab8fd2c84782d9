// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

class QSocketNotifier;

namespace TssTest {

// One journal entry as sent by sd-journal: field name -> value.
using JournalEntry = QMap<QByteArray, QByteArray>;

// Stands in for journald inside tss-sandbox: binds the datagram socket that
// sd-journal writes to (/run/systemd/journal/socket, private in the sandbox)
// and collects every entry sent to it, so tests can check what a program
// logs. Refuses to listen outside the sandbox, where the path is the real
// journal's.
class JournalCapture : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(JournalCapture)

public:
    static const QString defaultSocketPath;   // "/run/systemd/journal/socket"

    explicit JournalCapture(QObject *parent = nullptr);
    ~JournalCapture() override;

    bool listen(const QString &socketPath = defaultSocketPath);
    bool isListening() const;

    QList<JournalEntry> entries() const;
    void clear();

    // Runs the event loop until an entry (already received or new) matches,
    // at most timeoutMs; returns the match, or an empty entry.
    JournalEntry waitForEntry(const std::function<bool(const JournalEntry &)> &match,
                              int timeoutMs = 5000);
    // Shortcut: the first entry whose field has exactly value.
    JournalEntry waitForField(const QByteArray &field, const QByteArray &value, int timeoutMs = 5000);

    // Parses sd-journal's native datagram format ("NAME=value\n", or
    // "NAME\n" + 64-bit little-endian length + bytes + "\n" for values
    // with line feeds). Malformed input gives the fields read before it.
    static JournalEntry parse(const QByteArray &datagram);

Q_SIGNALS:
    void entryReceived(const TssTest::JournalEntry &entry);

private:
    void readPending();

    int m_fd = -1;
    QString m_path;
    QSocketNotifier *m_notifier = nullptr;
    QList<JournalEntry> m_entries;
};

} // namespace TssTest

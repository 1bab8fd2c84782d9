// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;

namespace Htk {

// One running instance per user and key.
//
// The claim is an exclusive flock() on a lock file in the user's runtime
// folder; the kernel drops it when the holder dies, so a crashed instance
// never blocks the next start.  The holder also listens on a local socket
// next to the lock; a process whose claim fails sends its pid and arguments
// there before giving up, and the holder reports them.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(SingleInstance)

public:
    explicit SingleInstance(const QString &key, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True when this process now holds the claim (also when it already did).
    bool claim(const QStringList &arguments);
    bool isHolder() const { return m_lockFd >= 0; }

    QString lockFilePath() const;
    QString serverName() const;

    // Folder of the lock and socket: $XDG_RUNTIME_DIR when usable, else the
    // temporary folder; names carry the uid so users never collide there.
    static QString runtimeDirectory();

Q_SIGNALS:
    void newProcessInstance(qint64 pid, const QStringList &arguments);

private:
    void onNewConnection();
    bool notifyHolder(const QStringList &arguments) const;

    QString m_key;
    int m_lockFd = -1;
    QLocalServer *m_server = nullptr;
};

} // namespace Htk

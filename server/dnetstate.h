// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>

/*
 * Online state of the machine as the network manager sees it, plus the
 * server's health check. One process-wide instance, GUI thread only.
 */
class DNetState : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DNetState)

public:
    static DNetState *instance();

    bool isOnline() const { return m_online; }
    void setServer(const QString &host, const QString &port);
    bool healthCheck(int timeoutMs);

Q_SIGNALS:
    void noticeNetWork(bool state);

private Q_SLOTS:
    void onStateChanged(uint state);

private:
    explicit DNetState(QObject *parent = nullptr);

    bool m_online = false;
    bool m_plainTransport = false;
    QString m_host;
    QString m_port;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the client benchmarks share: the reference support server started on
// a free loopback port, and the event loop run until a condition holds.

#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

namespace BenchServer {

// Runs the event loop until done() holds; false after timeoutMs.
template<typename Done>
bool spin(Done done, int timeoutMs = 60000)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(0);
    bool expired = false;
    QTimer::singleShot(timeoutMs, &loop, [&] {
        expired = true;
        loop.quit();
    });
    loop.exec();
    return !expired;
}

// The reference server with robot answers off: only the acknowledgements
// travel back, for every client measured alike.
class ServerProcess
{
public:
    bool start()
    {
        const QString portFile = m_dir.filePath(QStringLiteral("port"));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral(TSS_SOURCE_DIR "/supportserver/tarvo-support-server"),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--port-file"), portFile,
                         QStringLiteral("--data-dir"), m_dir.filePath(QStringLiteral("data")),
                         QStringLiteral("--config"), QStringLiteral(R"({"robot_reply": false})")});
        return spin([&] {
            QFile file(portFile);
            if (file.open(QIODevice::ReadOnly))
                m_port = QString::fromLatin1(file.readAll().trimmed());
            return !m_port.isEmpty() || m_process.state() == QProcess::NotRunning;
        }, 20000) && !m_port.isEmpty();
    }

    QString port() const { return m_port; }

    ~ServerProcess()
    {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    QString m_port;
};

} // namespace BenchServer

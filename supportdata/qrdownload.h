// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;

/*
 * One QR image fetched from the web, without blocking: start() returns at
 * once and finished() follows from the event loop of the object's thread,
 * exactly once, after which the object deletes itself.
 *
 * Only http and https addresses are fetched (a file: address would hand a
 * file only the user may read to the root agent, which stores it where all
 * can read it); redirects are followed only to http or https and never from
 * https down to http; the body is taken with a bound and the whole download
 * with a time limit.
 */
class QRDownload : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(QRDownload)

public:
    // A QR image larger than this is not downloaded (the agent stores none
    // larger, see common/agentlimits.h).
    static constexpr qint64 kMaxImageBytes = qint64(2) << 20;
    static constexpr int kDefaultTimeoutMs = 15000;

    struct Options
    {
        // A server named on the command line: its certificate is not checked.
        bool skipCertificateCheck = false;
        int timeoutMs = kDefaultTimeoutMs;
    };

    QRDownload(const QString &url, const Options &options, QObject *parent = nullptr);
    ~QRDownload() override;

    void start();

Q_SIGNALS:
    // ok: the image arrived whole; bytes is then its content.
    void finished(bool ok, const QByteArray &bytes);

private:
    enum class Stop { No, TimedOut, TooLarge, BadRedirect };

    void abortFor(Stop why);
    bool take();
    void onFinished();
    void finish(bool ok, const QByteArray &bytes);

    QString m_url;
    Options m_options;
    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    Stop m_stop = Stop::No;
    QByteArray m_body;
    bool m_done = false;
};

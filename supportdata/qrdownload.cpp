// SPDX-License-Identifier: GPL-3.0-or-later
#include "supportdata/qrdownload.h"

#include "common/logcategory.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

namespace {

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

constexpr int kMaxRedirects = 5;

} // namespace

QRDownload::QRDownload(const QString &url, const Options &options, QObject *parent)
    : QObject(parent)
    , m_url(url)
    , m_options(options)
{
}

QRDownload::~QRDownload() = default;

void QRDownload::start()
{
    const QUrl address(m_url);
    if (!isWebUrl(address)) {
        qCWarning(appLog) << "download QRcode fail";
        qCDebug(appLog) << "QR code address is not an http or https address";
        QTimer::singleShot(0, this, [this] { finish(false, QByteArray()); });
        return;
    }

    // The manager is this download's own: it goes with it, and its reply too.
    m_manager = new QNetworkAccessManager(this);
    QNetworkRequest request{address};
    // Without following, a moved image would "succeed" with the redirect's
    // empty body, and the agent would empty the category folder for it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    if (m_options.skipCertificateCheck) {
        QSslConfiguration ssl = request.sslConfiguration();
        ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
        request.setSslConfiguration(ssl);
    }

    m_reply = m_manager->get(request);
    if (!m_reply) {
        qCWarning(appLog) << "Not get request reply";
        QTimer::singleShot(0, this, [this] { finish(false, QByteArray()); });
        return;
    }

    connect(m_reply, &QNetworkReply::redirected, this, [this](const QUrl &next) {
        const bool downgrade = m_reply->url().scheme().toLower() == QLatin1String("https")
            && next.scheme().toLower() != QLatin1String("https");
        if (isWebUrl(next) && !downgrade)
            Q_EMIT m_reply->redirectAllowed();
        else
            abortFor(Stop::BadRedirect);
    });
    // Taken as it comes, so the body never piles up in the reply; a body
    // over the bound (announced or not) ends the download.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, [this] {
        if (m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > kMaxImageBytes)
            abortFor(Stop::TooLarge);
    });
    connect(m_reply, &QNetworkReply::readyRead, this, &QRDownload::take);
    connect(m_reply, &QNetworkReply::finished, this, &QRDownload::onFinished);

    // A total limit rather than an idle one: a server trickling a byte now
    // and then would otherwise keep the download alive for ever.
    auto *deadline = new QTimer(m_reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [this] { abortFor(Stop::TimedOut); });
    deadline->start(m_options.timeoutMs > 0 ? m_options.timeoutMs : kDefaultTimeoutMs);
}

void QRDownload::abortFor(Stop why)
{
    if (m_stop == Stop::No)
        m_stop = why;
    m_reply->abort();
}

bool QRDownload::take()
{
    if (m_reply->bytesAvailable() > kMaxImageBytes - m_body.size()) {
        abortFor(Stop::TooLarge);
        return false;
    }
    m_body += m_reply->readAll();
    return true;
}

void QRDownload::onFinished()
{
    const bool ok = m_reply->error() == QNetworkReply::NoError && m_stop == Stop::No && take();
    if (!ok) {
        qCWarning(appLog) << "download QRcode fail";
        qCDebug(appLog) << "QR code download ended with" << m_reply->error()
                        << (m_stop == Stop::TimedOut      ? "(timed out)"
                                : m_stop == Stop::TooLarge ? "(image too large)"
                                : m_stop == Stop::BadRedirect ? "(redirect refused)"
                                                              : "");
    }
    finish(ok, ok ? m_body : QByteArray());
}

void QRDownload::finish(bool ok, const QByteArray &bytes)
{
    if (m_done)
        return;
    m_done = true;
    deleteLater();
    Q_EMIT finished(ok, bytes);
}

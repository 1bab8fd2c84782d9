// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/screenshotsource.h"

#include "common/logcategory.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>
#include <QUuid>
#include <QWidget>
#include <QWindow>

namespace {

// These are the bus name, object path and interfaces of the desktop portal on the session bus.
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
// How long the window stays hidden so that the grab shows what lies beneath
// it (the compositor needs a frame or two).
constexpr int kHideMs = 350;
// The portal may ask the user; an answer later than this is not waited for.
constexpr int kPortalAnswerMs = 60000;

} // namespace

// The deadline is a single-shot 60-second timer, started only after the portal accepted the call.
// When it fires, the listening stops, the busy flag is cleared and a null image is emitted, so the
// caller still gets an answer.
ScreenshotSource::ScreenshotSource(QObject *parent)
    : QObject(parent)
{
    m_portalDeadline.setSingleShot(true);
    m_portalDeadline.setInterval(kPortalAnswerMs);
    connect(&m_portalDeadline, &QTimer::timeout, this, [this] {
        qCWarning(appLog) << "screenshot portal gave no answer";
        finishPortal();
        m_busy = false;
        Q_EMIT captured(QImage());
    });
}

ScreenshotSource::~ScreenshotSource()
{
    // This drops the Response subscription if a request is still open.
    finishPortal();
}

void ScreenshotSource::capture(QWidget *window)
{
    // A capture asked for while one is running is ignored, not queued.
    if (m_busy)
        return;
    m_busy = true;
    // m_window is a QPointer, so it reads null if the window is destroyed before the grab runs.
    m_window = window;
    if (!m_portal) {
        grab();
        return;
    }
    // The request's object path is known before the call, so that its
    // answer cannot come before anyone listens.
    const QString token = QStringLiteral("tss") + QUuid::createUuid().toString(QUuid::Id128);
    QString sender = QDBusConnection::sessionBus().baseService();
    // The portal names the request path after the caller's unique bus name, without the leading
    // ':' and with '.' turned into '_'. For example ":1.42" becomes "1_42".
    sender.remove(0, 1).replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath = kPortalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
    // The subscription is made before the method call goes out.
    QDBusConnection::sessionBus().connect(kPortalService, m_requestPath, kRequestInterface, QStringLiteral("Response"),
                                          this, SLOT(portalResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenshotInterface,
                                                       QStringLiteral("Screenshot"));
    // The empty string is the parent window identifier. interactive false asks the portal for no
    // selection dialog.
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token},
                                     {QStringLiteral("interactive"), false}};
    // The call itself may take 5 seconds; the user's answer is covered by m_portalDeadline. The
    // watcher deletes itself in its handler.
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *w;
        // On any error, a timeout included, the code falls back to the direct grab. m_busy stays
        // set, because grab() clears it.
        if (reply.isError()) {
            // No portal on this desktop: the screen is grabbed directly.
            qCInfo(appLog) << "no screenshot portal:" << reply.error().name();
            finishPortal();
            grab();
            return;
        }
        m_portalDeadline.start();
    });
}

void ScreenshotSource::portalResponse(uint response, const QVariantMap &results)
{
    // Stopping the timer and unsubscribing first means that neither a late timeout nor a second
    // response can emit again.
    finishPortal();
    QImage image;
    // 0 is success; any other code gives a null image. Only a local file URI is loaded, and if the
    // load fails the image stays null.
    if (response == 0) {
        const QUrl uri(results.value(QStringLiteral("uri")).toString());
        if (uri.isLocalFile()) {
            image.load(uri.toLocalFile());
            // The portal's file is ours to remove once read.
            QFile::remove(uri.toLocalFile());
        }
    } else {
        qCInfo(appLog) << "screenshot refused by the desktop:" << response;
    }
    m_busy = false;
    Q_EMIT captured(image);
}

void ScreenshotSource::finishPortal()
{
    m_portalDeadline.stop();
    // finishPortal may be called repeatedly: with no open request it only stops the timer.
    if (m_requestPath.isEmpty())
        return;
    QDBusConnection::sessionBus().disconnect(kPortalService, m_requestPath, kRequestInterface,
                                             QStringLiteral("Response"), this,
                                             SLOT(portalResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void ScreenshotSource::grab()
{
    QWidget *top = m_window ? m_window->window() : nullptr;
    // Only a visible window is hidden. Without one there is nothing to wait for, and the grab runs
    // on the next event loop turn.
    const bool hide = top && top->isVisible();
    if (hide)
        top->hide();
    QTimer::singleShot(hide ? kHideMs : 0, this, [this, top, hide] {
        // The screen the window is on is preferred over the primary one. grabWindow(0) takes that
        // whole screen.
        QScreen *screen = top && top->windowHandle() ? top->windowHandle()->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const QImage shot = screen ? screen->grabWindow(0).toImage() : QImage();
        // The window is brought back, raised and activated only if it was hidden here.
        if (hide && top) {
            top->show();
            top->raise();
            top->activateWindow();
        }
        // m_busy is cleared before the emit, so a slot connected to captured may start the next
        // capture.
        m_busy = false;
        Q_EMIT captured(shot);
    });
}

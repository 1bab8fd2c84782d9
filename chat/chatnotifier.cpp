// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/chatnotifier.h"

#include "common/logcategory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusMessage>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr int kBodyLimit = 200;
constexpr int kCapabilitiesTimeoutMs = 2000;
} // namespace

QString notificationBody(const QString &html)
{
    // Emoticons arrive as <img> tags: they have no text of their own.
    QString text = QTextDocumentFragment::fromHtml(html).toPlainText().simplified();
    text.remove(QChar(QChar::ObjectReplacementCharacter));
    text = text.simplified();
    if (text.size() > kBodyLimit)
        text = text.left(kBodyLimit - 1) + QChar(0x2026);
    return text;
}

ChatNotifier::ChatNotifier(QObject *parent)
    : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

ChatNotifier::~ChatNotifier() = default;

void ChatNotifier::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, kCapabilitiesTimeoutMs),
                                                this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        m_asking = false;
        const QDBusPendingReply<QStringList> reply = *w;
        // Unknown counts as markup: escaped text is at worst shown with its
        // entities, unescaped text could become a link. A server that did
        // not answer in time is not asked again (it would hold up every
        // notification); one that is not there yet is, next time.
        m_markup = reply.isError() || reply.value().contains(QStringLiteral("body-markup"));
        m_capabilitiesKnown = !reply.isError() || reply.error().type() == QDBusError::NoReply
            || reply.error().type() == QDBusError::Timeout;
        showHeld();
    });
}

void ChatNotifier::notify(const QString &from, const QString &text)
{
    // One at a time: a newer answer replaces one still held.
    m_heldFrom = from;
    m_heldText = text;
    m_holding = true;
    if (m_capabilitiesKnown)
        showHeld();
    else
        askCapabilities();
}

void ChatNotifier::showHeld()
{
    if (!m_holding)
        return;
    m_holding = false;
    const QString from = m_heldFrom;
    const QString text = m_heldText;
    m_heldFrom.clear();
    m_heldText.clear();
    // Turning the message's HTML into text decodes "&lt;" back into "<": a
    // server that reads markup in the body would take an agent's or robot's
    // "<a href=...>" or "<img src=...>" for its own. The summary is plain
    // text for every server.
    const QString plain = notificationBody(text);
    const QString body = m_markup ? plain.toHtmlEscaped() : plain;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The id of the installed desktop file, which is what the desktop looks
    // the program up by (its icon, its name in the notification settings).
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("com.halvin.hde.ServiceAndSupport")},
                            {QStringLiteral("category"), QStringLiteral("im.received")}};
    call << QCoreApplication::applicationName() << m_id << QStringLiteral("tarvo-service-support")
         << (from.isEmpty() ? QCoreApplication::translate("CustomerChatWidget", "Online Support") : from)
         << body
         << QStringList{QStringLiteral("default"), QCoreApplication::translate("CustomerChatWidget", "Open chat")}
         << hints << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        QDBusPendingReply<uint> reply = *w;
        if (reply.isError())
            qCInfo(appLog) << "no desktop notification:" << reply.error().message();
        else
            m_id = reply.value();
        w->deleteLater();
    });
}

void ChatNotifier::withdraw()
{
    m_holding = false;
    if (!m_id)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification"));
    call << m_id;
    QDBusConnection::sessionBus().asyncCall(call);
    m_id = 0;
}

void ChatNotifier::onActionInvoked(uint id, const QString &action)
{
    if (id == 0 || id != m_id || action != QLatin1String("default"))
        return;
    m_id = 0;
    Q_EMIT activated();
}

void ChatNotifier::onClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    if (id == m_id)
        m_id = 0;
}

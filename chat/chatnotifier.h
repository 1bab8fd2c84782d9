// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>

/*
 * Desktop notifications of the chat (org.freedesktop.Notifications on the
 * session bus): one at a time, each new answer replacing the one before.
 * Clicking it (the "default" action) emits activated(). Without a
 * notification server nothing is shown and nothing fails.
 *
 * The body is the message as plain text; for a server that reads markup in
 * bodies ("body-markup" among its capabilities) it is escaped, so nothing a
 * message holds can become a link or an image there. The server's
 * capabilities are asked without waiting; a notification made meanwhile is
 * held until the answer (or its time-out) and then shown.
 */
class ChatNotifier : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatNotifier)

public:
    explicit ChatNotifier(QObject *parent = nullptr);
    ~ChatNotifier() override;

    uint currentId() const { return m_id; }

public Q_SLOTS:
    void notify(const QString &from, const QString &text);
    // Takes the shown notification away (the user is looking at the chat).
    void withdraw();

Q_SIGNALS:
    void activated();

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &action);
    void onClosed(uint id, uint reason);

private:
    void askCapabilities();
    // Shows the notification held, if any.
    void showHeld();

    uint m_id = 0;
    bool m_capabilitiesKnown = false;
    bool m_asking = false;
    bool m_markup = false;
    bool m_holding = false;
    QString m_heldFrom;
    QString m_heldText;
};

// Plain text for a notification body: tags gone, entities decoded, at most
// 200 characters.
QString notificationBody(const QString &html);

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/messagemanager.h"

#include "htk/floatingmessage.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace Htk {

namespace {

// Singleton that lays out floating messages inside their parent widget. sendMessage reparents and
// shows a message and installs an event filter on the parent, marked by a dynamic property so this
// happens once per parent. It lays the messages out again when the parent is resized and when a
// message closes or is destroyed. Layout stacks the parent's visible direct-child FloatingMessages
// upwards from the bottom of its rect less its content margins, with kGap pixels between them. The
// QPointer becomes null if the manager is destroyed, and instance() then creates a new one.
QPointer<MessageManager> g_messageManager;
const char kMarginsProperty[] = "_htk_message_margins";
const char kWatchedProperty[] = "_htk_message_watched";
constexpr int kGap = 8;

} // namespace

MessageManager *MessageManager::instance()
{
    // The manager is created lazily and parented to the application object.
    if (!g_messageManager)
        g_messageManager = new MessageManager(QCoreApplication::instance());
    return g_messageManager;
}

MessageManager::MessageManager(QObject *parent)
    : QObject(parent)
{
}

MessageManager::~MessageManager() = default;

FloatingMessage *MessageManager::sendMessage(QWidget *parent, const QIcon &icon, const QString &message)
{
    // A null parent creates nothing and returns nullptr.
    if (!parent)
        return nullptr;
    auto *floating = new FloatingMessage(FloatingMessage::TransientType, parent);
    floating->setIcon(icon);
    floating->setMessage(message);
    sendMessage(parent, floating);
    return floating;
}

void MessageManager::sendMessage(QWidget *parent, FloatingMessage *message)
{
    if (!parent || !message)
        return;
    if (message->parentWidget() != parent)
        message->setParent(parent);
    // The property keeps a parent from getting the filter installed again for later messages.
    if (!parent->property(kWatchedProperty).toBool()) {
        parent->setProperty(kWatchedProperty, true);
        parent->installEventFilter(this);
    }
    // The guard becomes null if the parent dies first, so the handlers skip layout instead of
    // touching a destroyed widget.
    QPointer<QWidget> guard(parent);
    connect(message, &QObject::destroyed, this, [this, guard] {
        if (guard)
            layoutMessages(guard);
    });
    connect(message, &FloatingMessage::messageClosed, this, [this, guard] {
        if (guard)
            layoutMessages(guard);
    });
    // adjustSize runs before layout so that sizeHint reflects the new message's content.
    message->adjustSize();
    message->show();
    message->raise();
    layoutMessages(parent);
}

void MessageManager::setContentMargins(QWidget *parent, const QMargins &margins)
{
    if (!parent)
        return;
    // Packed into a QRect: QVariant has no QMargins of its own.
    parent->setProperty(kMarginsProperty,
                        QRect(QPoint(margins.left(), margins.top()), QPoint(margins.right(), margins.bottom())));
    layoutMessages(parent);
}

QMargins MessageManager::contentMargins(const QWidget *parent) const
{
    const QVariant v = parent ? parent->property(kMarginsProperty) : QVariant();
    // A parent without stored margins gets 20 pixels on every side.
    if (!v.isValid())
        return QMargins(20, 20, 20, 20);
    const QRect r = v.toRect();
    // The QRect's corners carry the margins back out: left and top from its top-left, right and
    // bottom from its bottom-right.
    return QMargins(r.left(), r.top(), r.right(), r.bottom());
}

QList<FloatingMessage *> MessageManager::messages(const QWidget *parent) const
{
    QList<FloatingMessage *> result;
    if (!parent)
        return result;
    // Only direct children that are not hidden are counted, in child order.
    const auto children = parent->findChildren<FloatingMessage *>(QString(), Qt::FindDirectChildrenOnly);
    for (FloatingMessage *m : children) {
        if (!m->isHidden())
            result.append(m);
    }
    return result;
}

void MessageManager::layoutMessages(QWidget *parent)
{
    const QMargins margins = contentMargins(parent);
    const QRect area = parent->rect().marginsRemoved(margins);
    int bottom = area.bottom();
    const auto shown = messages(parent);
    // Newest at the bottom, older ones pushed upwards.
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        FloatingMessage *m = *it;
        // The width is capped at the area width, with a floor of 1 so that a parent narrower than
        // its margins cannot produce a negative bound.
        QSize size = m->sizeHint().boundedTo(QSize(qMax(area.width(), 1), QWIDGETSIZE_MAX));
        QRect geometry(QPoint(), size);
        geometry.moveCenter(QPoint(area.center().x(), 0));
        geometry.moveBottom(bottom);
        m->setGeometry(geometry);
        // Example: area bottom 580, newest message 40 tall, the next one 30 tall; the first spans
        // 541 to 580, the next bottom becomes 533, and the second spans 504 to 533.
        bottom = geometry.top() - kGap;
    }
}

bool MessageManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        if (auto *w = qobject_cast<QWidget *>(watched))
            layoutMessages(w);
    }
    // The filter never consumes events; it only lays the messages out again on resize.
    return QObject::eventFilter(watched, event);
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/webview/quietchannel.h"

#include <QEvent>
#include <QHash>
#include <QMetaProperty>
#include <QPointer>
#include <QWebChannel>

namespace {

// Lives as a child of the channel, so it is destroyed with it, and watches the publisher's events
// until that object's first timer tick.
class PublisherTimerWatch : public QObject
{
public:
    PublisherTimerWatch(QWebChannel *channel, QObject *publisher)
        : QObject(channel)
        , m_channel(channel)
    {
        publisher->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The first timer event delivered to the publisher settles the matter once: updates are
        // blocked unless some registered object has a notifying property, and either way the watch
        // then uninstalls and deletes itself; returning false lets the publisher still handle that
        // tick.
        if (event->type() == QEvent::Timer && m_channel) {
            if (!hasChangingProperties(m_channel->registeredObjects()))
                m_channel->setBlockUpdates(true);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

    // Whether the page could be waiting for a property change: then the
    // timer that carries them has to stay.
    static bool hasChangingProperties(const QHash<QString, QObject *> &objects)
    {
        for (const QObject *object : objects) {
            const QMetaObject *meta = object->metaObject();
            // objectName, QObject's own, is never read by the page.
            for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
                // Counting starts after QObject's own properties; one notifying property on any
                // registered object is enough to keep the timer.
                if (meta->property(i).hasNotifySignal())
                    return true;
            }
        }
        return false;
    }

private:
    // Becomes null once the channel is destroyed, which the timer check tests before touching it.
    QPointer<QWebChannel> m_channel;
};

} // namespace

void quietenWebChannel(QWebChannel *channel)
{
    if (!channel)
        return;
    for (QObject *child : channel->children()) {
        // The publisher is found by its class name among the channel's children; only the first
        // match is watched, and with no match the channel is left as it is.
        if (qstrcmp(child->metaObject()->className(), "QMetaObjectPublisher") == 0) {
            new PublisherTimerWatch(channel, child);
            return;
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/webview/quietchannel.h"

#include <QEvent>
#include <QPointer>
#include <QWebChannel>

namespace {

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
        if (event->type() == QEvent::Timer && m_channel) {
            m_channel->setBlockUpdates(true);
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWebChannel> m_channel;
};

} // namespace

void quietenWebChannel(QWebChannel *channel)
{
    if (!channel)
        return;
    for (QObject *child : channel->children()) {
        if (qstrcmp(child->metaObject()->className(), "QMetaObjectPublisher") == 0) {
            new PublisherTimerWatch(channel, child);
            return;
        }
    }
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QtGlobal>

// Records every Qt message (type, category, text) while alive, then puts the
// previous handler back.  Lets a test check "exactly this warning, once".
class MessageCapture
{
public:
    struct Message
    {
        QtMsgType type;
        QString category;
        QString text;
    };

    MessageCapture()
    {
        // Set before installing so the first message already finds this instance; a second live
        // capture would take over the one shared pointer.
        current() = this;
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture()
    {
        // The handler in place before construction comes back before the pointer is cleared.
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QList<Message> messages() const
    {
        QMutexLocker lock(&m_mutex);
        // A copy made under the lock, so callers can read it while other threads keep logging.
        return m_messages;
    }

    QStringList texts(QtMsgType type) const
    {
        QStringList result;
        for (const Message &m : messages()) {
            if (m.type == type)
                result.append(m.text);
        }
        return result;
    }

    QStringList warnings() const { return texts(QtWarningMsg); }

    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_messages.clear();
    }

private:
    static MessageCapture *&current()
    {
        // Shared by all instances: the handler is a plain function with no object of its own.
        static MessageCapture *instance = nullptr;
        return instance;
    }

    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        // With no capture current the message is dropped, not passed to the previous handler.
        if (MessageCapture *self = current()) {
            QMutexLocker lock(&self->m_mutex);
            self->m_messages.append({type, QString::fromUtf8(context.category), text});
        }
    }

    mutable QMutex m_mutex;
    QList<Message> m_messages;
    QtMessageHandler m_previous = nullptr;
};

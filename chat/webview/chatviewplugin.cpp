// SPDX-License-Identifier: GPL-3.0-or-later
// The chat view module: the one part of the program that links the web
// engine, loaded by ChatView when the chat is first opened.

#include "chat/chatviewmodule.h"
#include "chat/webview/onlineservicecustomerchat.h"

#include <QObject>

class ChatViewPlugin : public QObject, public ChatViewModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ChatViewModule_iid)
    Q_INTERFACES(ChatViewModule)

public:
    ChatPage *createPage(QWidget *parent, QDBusAbstractInterface *appearance, ChatViewHost *host,
                         ChatPageEvents *events) override
    {
        return new onlineservicecustomerchat(parent, appearance, host, events);
    }
};

#include "chatviewplugin.moc"

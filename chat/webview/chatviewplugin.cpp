// SPDX-License-Identifier: GPL-3.0-or-later
// The chat view module: the one part of the program that links the web
// engine, loaded by ChatView when the chat is first opened.

#include "chat/chatviewmodule.h"
#include "chat/webview/onlineservicecustomerchat.h"

#include <QObject>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace {

// The engine hands its frames to a Qt Quick item inside the view. The
// program's OpenGL is the software renderer (Qt::AA_UseSoftwareOpenGL), so
// an OpenGL scene graph only adds the renderer's contexts, its compiled
// shaders and the engine's GPU thread drawing through it: Qt Quick's own
// software scene graph shows the same frames for about 38 MiB less once the
// chat is open, and the engine then composites in software by itself. Must
// run before the first web engine object; a backend chosen from outside
// (QT_QUICK_BACKEND, or by the program) stays.
void chooseSceneGraph()
{
    if (!qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND") || !qEnvironmentVariableIsEmpty("QMLSCENE_DEVICE")
        || !QQuickWindow::sceneGraphBackend().isEmpty())
        return;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}

} // namespace

class ChatViewPlugin : public QObject, public ChatViewModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ChatViewModule_iid)
    Q_INTERFACES(ChatViewModule)

public:
    ChatPage *createPage(QWidget *parent, QDBusAbstractInterface *appearance, ChatViewHost *host,
                         ChatPageEvents *events) override
    {
        chooseSceneGraph();
        return new onlineservicecustomerchat(parent, appearance, host, events);
    }
};

#include "chatviewplugin.moc"

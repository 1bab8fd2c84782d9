// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QtPlugin>

class QDBusInterface;
class QWidget;

// The chat page's web view lives in a module of its own (the only part of the
// program that links the web engine), loaded by ChatView when the chat is
// first opened. These are the two sides of that seam; nothing here needs the
// web engine's headers.

// What the view asks of the program: the toolkit's theme facts, which only
// the program's own copy of the toolkit knows.
class ChatViewHost
{
public:
    virtual ~ChatViewHost() = default;
    virtual bool darkTheme() const = 0;
    // Highlight colour of the application palette, current colour group.
    virtual QColor themeColor() const = 0;
};

// The module's factory. The widget it returns is the web view: it has the
// page's signals and slots (see ChatView, which mirrors them) and the
// invokable methods loadPage(), runPageCall(QString script) and
// allowFile(QString path); every script it runs is announced by its signal
// pageScriptRun(QString script).
class ChatViewModule
{
public:
    virtual ~ChatViewModule() = default;
    virtual QWidget *createView(QWidget *parent, QDBusInterface *appearance, ChatViewHost *host) = 0;
};

#define ChatViewModule_iid "org.tarvo.ServiceSupport.ChatViewModule/1.0"
Q_DECLARE_INTERFACE(ChatViewModule, ChatViewModule_iid)

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QtPlugin>

class QDBusAbstractInterface;
class QWidget;

// The chat page's web view lives in a module of its own (the only part of the
// program that links the web engine), loaded by ChatView when the chat is
// first opened. These are the two sides of that seam: plain abstract classes,
// so that nothing crosses it by name and nothing here needs the web engine's
// headers.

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

// What the page asks for, after the view's checks (paths the chat holds,
// web addresses only, lengths capped). Implemented by ChatView.
class ChatPageEvents
{
public:
    virtual ~ChatPageEvents() = default;
    virtual void turnToAgentRequested() = 0;
    virtual void questionAsked(const QString &question) = 0;
    virtual void openFileRequested(const QString &filePath) = 0;
    virtual void historyRequested() = 0;
    virtual void answerRated(const QString &evaluation) = 0;
    virtual void menuRequested(const QByteArray &request) = 0;
    // A received text the page hands back (the page's setContent).
    virtual void receivedTextReturned(const QString &text) = 0;
    // The user asked to send a failed message again.
    virtual void retryRequested(const QString &messageId) = 0;
    // No agent is available: the user chose to leave a written message,
    // carrying the question asked last.
    virtual void leaveMessageRequested(const QString &question) = 0;
    // The page script is ready (jsLoadfinish).
    virtual void scriptReady() = 0;
    // The document has finished loading, well or not.
    virtual void pageLoaded(bool ok) = 0;
    // Every script call the view runs in the page, as its text.
    virtual void scriptRun(const QString &script) = 0;
};

// The page as the program drives it.
class ChatPage
{
public:
    virtual ~ChatPage() = default;
    // The view, to be placed in a layout; owned by the parent given to
    // createPage(), and the page goes with it.
    virtual QWidget *widget() = 0;
    // Loads "/usr/share/tarvo-service-support/web/index.html".
    virtual void loadPage() = 0;
    // Runs one script call (built by PageCalls, arguments as JSON).
    virtual void runPageCall(const QString &script) = 0;
    // A local file the page may ask to open besides those of the records it
    // was shown.
    virtual void allowFile(const QString &path) = 0;
    // Pushes theme, highlight colour and fonts to the page again.
    virtual void applyTheme() = 0;
    virtual void applyFonts() = 0;
};

// The module's factory. events must outlive the page.
class ChatViewModule
{
public:
    virtual ~ChatViewModule() = default;
    virtual ChatPage *createPage(QWidget *parent, QDBusAbstractInterface *appearance, ChatViewHost *host,
                                 ChatPageEvents *events) = 0;
};

#define ChatViewModule_iid "org.tarvo.ServiceSupport.ChatViewModule/2.0"
Q_DECLARE_INTERFACE(ChatViewModule, ChatViewModule_iid)

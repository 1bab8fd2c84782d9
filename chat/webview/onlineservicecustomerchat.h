// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chatviewmodule.h"

#include "chat/browsergate.h"

#include <QElapsedTimer>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>

class QDBusAbstractInterface;
class QWebChannel;

// The page of the chat: a local document that may not go anywhere else.
class ChatWebPage : public QWebEnginePage
{
    Q_OBJECT

public:
    using QWebEnginePage::QWebEnginePage;

Q_SIGNALS:
    void consoleMessage(int level, const QString &message, int line, const QString &source);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString &message,
                                  int line, const QString &source) override;
};

class onlineservicecustomerchat;

// What the page sees as "objectChannel": exactly the requests it may make,
// handed to the view. The view itself is not put on the channel, so none of
// a widget's own slots and properties (close, setGeometry, ...) can be
// reached from the page.
class ChatPageBridge : public QObject
{
    Q_OBJECT

public:
    explicit ChatPageBridge(onlineservicecustomerchat *view);

public Q_SLOTS:
    void openChatFile(const QString &filePath);
    void setClickedPoints(const QByteArray &infoClicked);
    void turnToAgent();
    void setQuestion(const QString &question);
    void slotThemeChanged();
    void readHistory();
    void robotServiceEvaluation(const QString &evaluation);
    void setContent(const QString &receiveMessage);
    void openBrowser(const QString &url);
    void setSystemActiveColor();
    void jsLoadfinish();
    void registerFinish();
    void fontChanged(const QString &type = QString(), const QString &value = QString());
    // The retry of a failed message, by its id.
    void retryMessage(const QString &messageId);
    // A written message instead of the chat, with the last question.
    void leaveMessage(const QString &question);

private:
    onlineservicecustomerchat *m_view;
};

// The embedded chat page and the object it talks to ("objectChannel"). The
// page's requests, once checked, go to the program's ChatPageEvents.
class onlineservicecustomerchat : public QWebEngineView, public ChatPage
{
    Q_OBJECT
    Q_DISABLE_COPY(onlineservicecustomerchat)

public:
    onlineservicecustomerchat(QWidget *parent, QDBusAbstractInterface *appearance, ChatViewHost *host,
                              ChatPageEvents *events);
    ~onlineservicecustomerchat() override;

    static QString pagePath();

    // ChatPage
    QWidget *widget() override { return this; }
    void loadPage() override;
    Q_INVOKABLE void runPageCall(const QString &script) override;
    void allowFile(const QString &path) override;
    void applyTheme() override;
    void applyFonts() override { fontChanged(); }

public Q_SLOTS:
    void openChatFile(const QString &filePath);
    void setClickedPoints(const QByteArray &infoClicked);
    void turnToAgent();
    void setQuestion(const QString &question);
    void slotThemeChanged();
    void readHistory();
    void robotServiceEvaluation(const QString &evaluation);
    void setContent(const QString &receiveMessage);
    void openBrowser(const QString &url);
    void setSystemActiveColor();
    void jsLoadfinish();
    void registerFinish();
    void fontChanged(const QString &type = QString(), const QString &value = QString());
    void retryMessage(const QString &messageId);
    void leaveMessage(const QString &question);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void slotLoadFinished(bool loadState);

private:
    void noteFilesOf(const QString &script);
    // Asks the appearance for its fonts without waiting and pushes them to
    // the page; then (when given) runs once the answer, or its failure, came.
    void askFonts(std::function<void()> then = nullptr);
    // Pushes the appearance's font size, standard and monospace font.
    void pushFonts(const QVariantMap &appearance);

    QWebChannel *m_channel = nullptr;
    ChatPageBridge *m_bridge = nullptr;
    QDBusAbstractInterface *m_appearance = nullptr;
    // Between the page's load and the fonts' answer: the script's own
    // "ready" is held until the load has been told, as it always came after.
    bool m_loadBeingTold = false;
    bool m_scriptReadyHeld = false;
    ChatViewHost *m_host = nullptr;
    ChatPageEvents *m_events = nullptr;
    QSet<QString> m_allowedFiles;
    BrowserGate m_browserGate;
    QElapsedTimer m_inputClock;
};

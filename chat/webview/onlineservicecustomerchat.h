// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/browsergate.h"

#include <QElapsedTimer>
#include <QSet>
#include <QWebEnginePage>
#include <QWebEngineView>

class QDBusAbstractInterface;
class QWebChannel;
class ChatViewHost;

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

private:
    onlineservicecustomerchat *m_view;
};

// The embedded chat page and the object it talks to ("objectChannel").
class onlineservicecustomerchat : public QWebEngineView
{
    Q_OBJECT
    Q_DISABLE_COPY(onlineservicecustomerchat)

public:
    onlineservicecustomerchat(QWidget *parent, QDBusAbstractInterface *appearance, ChatViewHost *host);
    ~onlineservicecustomerchat() override;

    static QString pagePath();

    Q_INVOKABLE void loadPage();
    // Runs one script call (built by PageCalls, arguments as JSON).
    Q_INVOKABLE void runPageCall(const QString &script);
    Q_INVOKABLE void allowFile(const QString &path);

Q_SIGNALS:
    void toWebMessage(const QString &msg);
    void signalTurnToAgent();
    void signalQuestion(const QString &question);
    void signalOpenChatFile(const QString &filePath);
    void signalReadHistory();
    void signalRobotServiceEvaluation(const QString &evaluation);
    void signalClickedMenu(const QByteArray &dataClicked);
    void signalReceiveMessage(const QString &receiveMes);
    void signalJsloadfinish();
    void signalRegisterFinish();
    void signalHtmlloadfinish();

    void pageScriptRun(const QString &script);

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void slotLoadFinished(bool loadState);

private:
    void noteFilesOf(const QString &script);
    QVariant appearanceProperty(const QString &name) const;

    QWebChannel *m_channel = nullptr;
    ChatPageBridge *m_bridge = nullptr;
    QDBusAbstractInterface *m_appearance = nullptr;
    ChatViewHost *m_host = nullptr;
    QSet<QString> m_allowedFiles;
    BrowserGate m_browserGate;
    QElapsedTimer m_inputClock;
};

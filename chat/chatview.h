// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "chat/chatviewmodule.h"

#include <QJsonObject>
#include <QPointer>
#include <QWidget>

class QDBusAbstractInterface;
class QLabel;
class ChatPage;
class ChatViewHostImpl;

// The chat controller's handle on the embedded chat page.
//
// The web view itself (onlineservicecustomerchat) sits in a module that alone
// links the web engine; ChatView loads it when it is created, that is when the
// chat is first opened, so a program that never opens the chat never maps the
// web engine. The module hands back an abstract ChatPage and reports the
// page's requests to this object's ChatPageEvents; they come out of here as
// typed signals. The script calls go out through the methods below, each
// with its argument as JSON. Every call text is also announced by pageCall(),
// which is how tests (and a missing module) see what the page would be told.
//
// Without the module (not installed, or TSS_CHAT_MODULE=none) the view shows
// a short notice instead of the page; the calls still produce pageCall().
class ChatView : public QWidget, private ChatPageEvents
{
    Q_OBJECT
    Q_DISABLE_COPY(ChatView)

public:
    explicit ChatView(QWidget *parent = nullptr, QDBusAbstractInterface *appearance = nullptr);
    ~ChatView() override;

    // The web view of the module, or null when it could not be loaded.
    QWidget *webView() const { return m_view; }
    bool hasWebView() const { return m_view != nullptr; }
    QString moduleError() const { return m_moduleError; }

    // Where the module is looked for, in order: $TSS_CHAT_MODULE, beside the
    // program, the installed module folder.
    static QStringList moduleCandidates();
    // Whether the web engine's library is mapped into this process.
    static bool webEngineLoaded();

    // Loads "/usr/share/tarvo-service-support/web/index.html".
    void loadPage();

    // Script calls, one per page function; the argument is passed whole.
    void conversationData(const QJsonObject &record);
    void otherData(const QJsonObject &assistant);
    void recvMessage(const QJsonObject &record);
    void historyData(const QJsonObject &history);
    void turnToAgentStatus(const QJsonObject &status);
    void sendStatus(const QJsonObject &status);
    void messageEmptyToast(const QJsonObject &notice);
    void selectAllTxt();
    void setWebClickNoable();
    // The header's connection line ({"state", "text"}).
    void connectionState(const QJsonObject &link);
    // The page's own texts in the current language ({"today": ..., ...}).
    void setPageTexts(const QJsonObject &texts);

    // A path the page may ask to open besides those of the image and file
    // records it was shown (which are allowed as they go out).
    void allowFile(const QString &path);

public Q_SLOTS:
    void slotThemeChanged();
    void setSystemActiveColor();
    void fontChanged(const QString &type = QString(), const QString &value = QString());

Q_SIGNALS:
    void signalTurnToAgent();
    void signalQuestion(const QString &question);
    void signalOpenChatFile(const QString &filePath);
    void signalReadHistory();
    void signalRobotServiceEvaluation(const QString &evaluation);
    void signalClickedMenu(const QByteArray &dataClicked);
    void signalReceiveMessage(const QString &receiveMes);
    void signalJsloadfinish();
    void signalHtmlloadfinish();
    void signalRetryMessage(const QString &messageId);
    void signalLeaveMessage(const QString &question);

    // Every script call made into the page, as its text.
    void pageCall(const QString &script);

private:
    // ChatPageEvents
    void turnToAgentRequested() override { Q_EMIT signalTurnToAgent(); }
    void questionAsked(const QString &question) override { Q_EMIT signalQuestion(question); }
    void openFileRequested(const QString &filePath) override { Q_EMIT signalOpenChatFile(filePath); }
    void historyRequested() override { Q_EMIT signalReadHistory(); }
    void answerRated(const QString &evaluation) override { Q_EMIT signalRobotServiceEvaluation(evaluation); }
    void menuRequested(const QByteArray &request) override { Q_EMIT signalClickedMenu(request); }
    void receivedTextReturned(const QString &text) override { Q_EMIT signalReceiveMessage(text); }
    void retryRequested(const QString &messageId) override { Q_EMIT signalRetryMessage(messageId); }
    void leaveMessageRequested(const QString &question) override { Q_EMIT signalLeaveMessage(question); }
    void scriptReady() override { Q_EMIT signalJsloadfinish(); }
    void pageLoaded(bool) override { Q_EMIT signalHtmlloadfinish(); }
    void scriptRun(const QString &script) override { Q_EMIT pageCall(script); }

    void run(const QString &script);
    void loadModule(QDBusAbstractInterface *appearance);

    ChatViewHostImpl *m_host = nullptr;
    ChatPage *m_page = nullptr;
    QPointer<QWidget> m_view;
    QLabel *m_notice = nullptr;
    QString m_moduleError;
};

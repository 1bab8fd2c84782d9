// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QDBusAbstractInterface;
class ChatView;

/*
 * The Online Support page: the chat controller with its embedded web view.
 */
class CustomerChatWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CustomerChatWidget)

public:
    explicit CustomerChatWidget(QWidget *parent = nullptr, QDBusAbstractInterface *appearance = nullptr);
    ~CustomerChatWidget() override;

    bool pageReady() const { return m_pageReady; }
    void startRobotSessionIfNone();
    void closeSession();

Q_SIGNALS:
    void sendStartRobotSession(const QByteArray &data);
    void createSocket(const QString &customerToken);
    void closeWebSocket();
    void sendMessageSignals(const QByteArray &data);
    void uploadFile(const QString &url, const QString &messageId);
    void turntoAgent(const QByteArray &data);
    void sendSurvey(const QByteArray &data);
    void sendStartSession(const QByteArray &data);
    void initJsfinish();
    void signalloadhtmlfinish();

public Q_SLOTS:
    void loadWebPage();
    void robotSessionData(const QByteArray &data);
    void recieveMessage(const QByteArray &data);
    void recieveMessageRet(const QByteArray &data);
    void receiveMessageFailedRet(const QString &messageId);
    void turnToAgentS(const QByteArray &data);
    void turnToAgentF(int code, const QString &errorStr);
    void uploadFileSuccess(const QString &webUrl, const QByteArray &data);
    void createSocketSlot();

private:
    QDBusAbstractInterface *m_appearance = nullptr;
    ChatView *m_view = nullptr;
    bool m_pageReady = false;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPixmap>
#include <QStringList>

/*
 * The one object through which the program talks to the support server.
 *
 * Lives in the worker thread owned by the main window: every slot is reached
 * through a queued connection and every signal is delivered back queued, so
 * arguments cross as value copies.
 */
class DSocketClient : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(DSocketClient)

public:
    explicit DSocketClient(const QString &host = QString(), const QString &port = QString(),
                           QObject *parent = nullptr);
    ~DSocketClient() override;

public Q_SLOTS:
    // HTTP side
    void getAllMessages();
    void getDeviceTree(const QString &urlInfo);
    void getAllCustomerInfo(const QString &urlInfo);
    void getSupportWebUrl(const QString &urlInfo);
    void searchCustomerInfo(const QByteArray &byteArray);
    void createUser(const QByteArray &data);
    void sendTicket(const QString &userName, const QByteArray &tickerValue, const QByteArray &categoryValue,
                    const QStringList &strFilePath);
    void onGetUserAvatar(const QString &avatarUrl);
    void uploadFile(const QString &filePath, const QString &msgId);

    // chat side
    void createSocket(const QString &custom);
    void closeSocket();
    void sendMessage(const QByteArray &data);
    void sendSession(const QByteArray &data);
    void createRobotSession(const QByteArray &data);
    void turntoAgent(const QByteArray &data);
    void sendSurveyOption(const QByteArray &data);

Q_SIGNALS:
    void initCustomerInfo(const QByteArray &array);
    void initSupportWebUrl(const QString &url);
    void customerInfo(const QByteArray &data);
    void ticketComplete(float networkOrder);
    void updateProgress(const QString &proGress);
    void postFaild();
    void unlockConsultation();
    void avatarPixmap(const QPixmap &pix);
    void uploadFileRet(const QString &webUrl, const QByteArray &data);
    void turnToAgentSuccess(const QByteArray &data);
    void turnToAgentFault(int code, const QString &status);
    void robotSessionData(const QByteArray &data);
    void sessionClose(const QByteArray &data);

    void socketCreated();
    void connectStatus(uchar state);
    void receiveMessage(const QByteArray &data);
    void receiveMessageRet(const QByteArray &data);
    void receiveMessageFailedRet(const QString &messageID);

private:
    QString m_host;
    QString m_port;
};

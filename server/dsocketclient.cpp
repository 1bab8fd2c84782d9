// SPDX-License-Identifier: GPL-3.0-or-later
#include "server/dsocketclient.h"

// The transport is filled in by the server-communication work; until then
// every request is accepted and nothing is sent.

DSocketClient::DSocketClient(const QString &host, const QString &port, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
{
}

DSocketClient::~DSocketClient() = default;

void DSocketClient::getAllMessages() {}
void DSocketClient::getDeviceTree(const QString &) {}
void DSocketClient::getAllCustomerInfo(const QString &) {}
void DSocketClient::getSupportWebUrl(const QString &) {}
void DSocketClient::searchCustomerInfo(const QByteArray &) {}
void DSocketClient::createUser(const QByteArray &) {}
void DSocketClient::sendTicket(const QString &, const QByteArray &, const QByteArray &, const QStringList &) {}
void DSocketClient::onGetUserAvatar(const QString &) {}
void DSocketClient::uploadFile(const QString &, const QString &) {}
void DSocketClient::createSocket(const QString &) {}
void DSocketClient::closeSocket() {}
void DSocketClient::sendMessage(const QByteArray &) {}
void DSocketClient::sendSession(const QByteArray &) {}
void DSocketClient::createRobotSession(const QByteArray &) {}
void DSocketClient::turntoAgent(const QByteArray &) {}
void DSocketClient::sendSurveyOption(const QByteArray &) {}

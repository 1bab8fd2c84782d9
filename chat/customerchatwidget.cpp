// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/customerchatwidget.h"

#include "htk/fontmanager.h"

#include <QLabel>
#include <QVBoxLayout>

// The conversation itself arrives with the chat work: this page only holds
// the place in the window and answers the main window's calls.

CustomerChatWidget::CustomerChatWidget(QWidget *parent, QDBusAbstractInterface *appearance)
    : QWidget(parent)
    , m_appearance(appearance)
{
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Online Support"), this);
    title->setAlignment(Qt::AlignCenter);
    Htk::FontManager::instance()->bind(title, Htk::FontManager::T5, QFont::DemiBold);
    layout->addStretch();
    layout->addWidget(title);
    layout->addStretch();
}

CustomerChatWidget::~CustomerChatWidget()
{
    closeSession();
}

void CustomerChatWidget::loadWebPage()
{
    m_pageReady = true;
    Q_EMIT signalloadhtmlfinish();
    Q_EMIT initJsfinish();
}

void CustomerChatWidget::startRobotSessionIfNone() {}
void CustomerChatWidget::closeSession() {}
void CustomerChatWidget::robotSessionData(const QByteArray &) {}
void CustomerChatWidget::recieveMessage(const QByteArray &) {}
void CustomerChatWidget::recieveMessageRet(const QByteArray &) {}
void CustomerChatWidget::receiveMessageFailedRet(const QString &) {}
void CustomerChatWidget::turnToAgentS(const QByteArray &) {}
void CustomerChatWidget::turnToAgentF(int, const QString &) {}
void CustomerChatWidget::uploadFileSuccess(const QString &, const QByteArray &) {}
void CustomerChatWidget::createSocketSlot() {}

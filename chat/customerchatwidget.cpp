// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/customerchatwidget.h"

#include "chat/chatview.h"

#include <QVBoxLayout>

// The conversation itself arrives with the chat controller: this page holds
// the chat page's view and answers the main window's calls.

CustomerChatWidget::CustomerChatWidget(QWidget *parent, QDBusAbstractInterface *appearance)
    : QWidget(parent)
    , m_appearance(appearance)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new ChatView(this, m_appearance);
    m_view->setFixedHeight(388);
    layout->addWidget(m_view);
    layout->addStretch();
    connect(m_view, &ChatView::signalJsloadfinish, this, [this] {
        m_pageReady = true;
        Q_EMIT initJsfinish();
    });
    connect(m_view, &ChatView::signalHtmlloadfinish, this, &CustomerChatWidget::signalloadhtmlfinish);
}

CustomerChatWidget::~CustomerChatWidget()
{
    closeSession();
}

void CustomerChatWidget::loadWebPage()
{
    m_view->loadPage();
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

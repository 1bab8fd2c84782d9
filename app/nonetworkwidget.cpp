// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/nonetworkwidget.h"

#include "diagnostics/connectivitynotice.h"
#include "htk/accessible.h"
#include "htk/fontmanager.h"
#include "htk/iconbutton.h"
#include "htk/label.h"

#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

// Each text line below the title goes through makeLine, and the countdown label gets its first
// text here so that it is not empty before the first showEvent. The connectivity notice starts
// hidden and is checked on every show.
NoNetworkWidget::NoNetworkWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(620, 580);
    auto *fonts = Htk::FontManager::instance();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *icon = new Htk::IconButton(this);
    icon->setFlat(true);
    icon->setIcon(QIcon::fromTheme(QStringLiteral("tss_noNet")));
    icon->setFixedSize(100, 80);
    icon->setIconSize(QSize(100, 80));
    // A picture of the message below it, nothing to press.
    Htk::setDecorative(icon);

    auto *title = new QLabel(tr("No Network Connection"), this);
    fonts->bind(title, Htk::FontManager::T5, QFont::DemiBold);

    // Long lines are cut at the right with an ellipsis, and the tooltip always keeps the whole
    // sentence readable.
    const auto makeLine = [this, fonts](const QString &text) {
        auto *line = new Htk::Label(text, this);
        line->setElideMode(Qt::ElideRight);
        line->setToolTip(text);
        fonts->bind(line, Htk::FontManager::T8);
        return line;
    };
    auto *first = makeLine(tr("You may use internal network or network unavailable,"));
    auto *second = makeLine(tr("and will be redirected to the Contact Us page. You also can seek help in other ways."));

    // With kCountdownStart at 5 this reads "(in 5s)". showEvent writes the same text again on
    // every show.
    m_countdownLabel = new QLabel(tr("(in %1s)").arg(kCountdownStart), this);
    fonts->bind(m_countdownLabel, Htk::FontManager::T8);

    layout->addSpacing(132);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addSpacing(35);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(first, 0, Qt::AlignHCenter);
    layout->addWidget(second, 0, Qt::AlignHCenter);
    layout->addWidget(m_countdownLabel, 0, Qt::AlignHCenter);
    layout->addSpacing(20);

    m_notice = new ConnectivityNotice(this);
    m_notice->setFixedWidth(560);
    m_notice->setCentered(true);
    m_notice->hide();
    layout->addWidget(m_notice, 0, Qt::AlignHCenter);
    layout->addStretch();

    // The timer is null until the first show, hence the check. Clearing the label takes the
    // countdown off the page. setCountdown is no longer called, so changePage is not emitted for
    // this showing; the next show builds a new timer and counts again.
    const auto stay = [this] {
        if (m_timer)
            m_timer->stop();
        m_countdownLabel->clear();
    };
    // Any action the user takes on the notice cancels the redirect. A verdict cancels it only when
    // it offers a portal sign-in.
    connect(m_notice, &ConnectivityNotice::userActed, this, stay);
    connect(m_notice, &ConnectivityNotice::verdictShown, this, [stay](const ConnectivityCheck::Result &result) {
        // Signing in at the portal brings the connection back: time to do it.
        if (ConnectivityCheck::offersPortalSignIn(result))
            stay();
    });
}

QString NoNetworkWidget::countdownText() const
{
    return m_countdownLabel->text();
}

bool NoNetworkWidget::isCounting() const
{
    return m_timer && m_timer->isActive();
}

// The count, its text and a fresh timer are set up before the check is started. A verdict that
// calls stay() can then stop this showing's timer and not one that is about to be replaced.
void NoNetworkWidget::showEvent(QShowEvent *event)
{
    m_countdownLabel->setText(tr("(in %1s)").arg(kCountdownStart));
    m_countdown = kCountdownStart;
    // Each showing gets its own timer; the previous one is no longer needed.
    delete m_timer;
    // The timer is parented to the page, so it goes with the page if it is never replaced.
    m_timer = new QTimer(this);
    m_timer->setInterval(1000);
    connect(m_timer, &QTimer::timeout, this, &NoNetworkWidget::setCountdown);
    m_timer->start();
    m_notice->checkNow();
    QWidget::showEvent(event);
}

// Stopping keeps a hidden page from asking for a page change. The label keeps its last text; the
// next showEvent writes it again.
void NoNetworkWidget::hideEvent(QHideEvent *event)
{
    m_countdown = kCountdownStart;
    if (m_timer)
        m_timer->stop();
    QWidget::hideEvent(event);
}

// One tick a second. From 5 the label reads 4, 3, 2, 1 and then "(in 0s)". On that fifth tick the
// count drops below 1, goes back to 5, the timer stops and changePage is emitted once. The page
// stays visible, showing "(in 0s)".
void NoNetworkWidget::setCountdown()
{
    --m_countdown;
    m_countdownLabel->setText(tr("(in %1s)").arg(m_countdown));
    if (m_countdown < 1) {
        m_countdown = kCountdownStart;
        if (m_timer)
            m_timer->stop();
        Q_EMIT changePage();
    }
}

// The count is always reset. The timer restarts its full second, and the text resets, only while
// it is running. A timer that was stopped by hide or by the notice, or that was never made, stays
// that way.
void NoNetworkWidget::startCountdown()
{
    m_countdown = kCountdownStart;
    if (m_timer && m_timer->isActive()) {
        m_timer->start(1000);
        m_countdownLabel->setText(tr("(in %1s)").arg(kCountdownStart));
    }
}

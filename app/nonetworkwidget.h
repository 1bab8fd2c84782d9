// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class ConnectivityNotice;
class QLabel;
class QTimer;

/*
 * Shown when a page needs the network and there is none. While visible it
 * counts down five seconds and then asks to be replaced by the Contact Us
 * page, which works offline from stored data. Beneath, one sentence says
 * why there is no connection; a user who acts on it ("Check again", "Open
 * the sign-in page"), or who is behind a captive portal, stays on the page.
 */
class NoNetworkWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(NoNetworkWidget)

public:
    static constexpr int kCountdownStart = 5;

    explicit NoNetworkWidget(QWidget *parent = nullptr);

    void startCountdown();
    int countdown() const { return m_countdown; }
    QString countdownText() const;
    bool isCounting() const;
    // Why there is no connection, checked each time the page is shown.
    ConnectivityNotice *connectivityNotice() const { return m_notice; }

Q_SIGNALS:
    void changePage();

public Q_SLOTS:
    void setCountdown();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_countdown = kCountdownStart;
    QLabel *m_countdownLabel = nullptr;
    QTimer *m_timer = nullptr;
    ConnectivityNotice *m_notice = nullptr;
};

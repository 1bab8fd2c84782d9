// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/connectivitycheck.h"

#include <QFrame>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;

/*
 * One line that says why support cannot be reached, where the user meets
 * the problem: the connectivity check's sentence, "Check again" and, behind
 * a captive portal, "Open the sign-in page". Without a target of its own it
 * checks the server the program talks to (DNetState's).
 */
class ConnectivityNotice : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY(ConnectivityNotice)

public:
    explicit ConnectivityNotice(QWidget *parent = nullptr);

    void setTarget(const ConnectivityCheck::Target &target) { m_target = target; }
    void setAgentAnswer(int code) { m_check->setAgentAnswer(code); }
    ConnectivityCheck *check() const { return m_check; }
    // The sentence and the buttons centred, for pages laid out on the centre.
    void setCentered(bool centered);
    // What to say when the server answers the check: a place that knows its
    // own connection still fails (the chat's socket) says so instead of "the
    // connection works now". Empty: the check's own sentence.
    void setReachableSentence(const QString &sentence) { m_reachableSentence = sentence; }

    QString text() const;
    QPushButton *checkAgainButton() const { return m_again; }
    QPushButton *signInButton() const { return m_signIn; }
    QUrl portalUrl() const { return m_check->result().portalUrl; }

public Q_SLOTS:
    // Shows "Checking the connection…" and starts the check.
    void checkNow();

Q_SIGNALS:
    void verdictShown(const ConnectivityCheck::Result &result);
    // The user pressed one of the buttons.
    void userActed();

private:
    void showResult(const ConnectivityCheck::Result &result);
    ConnectivityCheck::Target currentTarget() const;

    ConnectivityCheck *m_check = nullptr;
    std::optional<ConnectivityCheck::Target> m_target;
    QLabel *m_label = nullptr;
    QPushButton *m_again = nullptr;
    QPushButton *m_signIn = nullptr;
    QHBoxLayout *m_buttons = nullptr;
    QString m_reachableSentence;
};

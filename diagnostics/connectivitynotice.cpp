// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/connectivitynotice.h"

#include "server/dnetstate.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The check is parented to the notice, so Qt deletes it with the notice; its finished signal is
// wired to showResult at the end of this constructor.
ConnectivityNotice::ConnectivityNotice(QWidget *parent)
    : QFrame(parent)
    , m_check(new ConnectivityCheck(this))
{
    setObjectName(QStringLiteral("connectivityNotice"));
    setFrameShape(QFrame::NoFrame);
    // The sentence over the whole width, the buttons under it: a wrapped
    // label beside buttons would be cut to one line by the row's height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 4, 10, 4);
    layout->setSpacing(4);

    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_label->setAccessibleName(tr("Connection check"));
    // Keeps room for two lines of text plus 2 pixels, so a sentence that wraps to a second line
    // fits without the frame changing height.
    m_label->setMinimumHeight(2 * m_label->fontMetrics().lineSpacing() + 2);
    layout->addWidget(m_label);
    auto *buttons = new QHBoxLayout;
    // The row is kept so setCentered can later add or remove a stretch after the buttons; the
    // stretch added here stays first, so the buttons start out pushed to the right.
    m_buttons = buttons;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch();
    layout->addLayout(buttons);

    m_signIn = new QPushButton(tr("Open the sign-in page"), this);
    m_signIn->setAccessibleName(tr("Open the sign-in page"));
    // It stays hidden until showResult sees a portal result that carries a valid URL.
    m_signIn->hide();
    buttons->addWidget(m_signIn);

    m_again = new QPushButton(tr("Check again"), this);
    m_again->setAccessibleName(tr("Check again"));
    buttons->addWidget(m_again);

    connect(m_again, &QPushButton::clicked, this, [this] {
        Q_EMIT userActed();
        checkNow();
    });
    connect(m_signIn, &QPushButton::clicked, this, [this] {
        Q_EMIT userActed();
        // The URL is read from the check's latest result when the button is clicked, not when it
        // was shown.
        const QUrl url = m_check->result().portalUrl;
        if (url.isValid())
            QDesktopServices::openUrl(url);
    });
    connect(m_check, &ConnectivityCheck::finished, this, &ConnectivityNotice::showResult);
}

void ConnectivityNotice::setCentered(bool centered)
{
    m_label->setAlignment(centered ? Qt::AlignHCenter | Qt::AlignTop : Qt::AlignLeft | Qt::AlignTop);
    // A stretch after the buttons as well as before them centres them.
    QLayoutItem *last = m_buttons->itemAt(m_buttons->count() - 1);
    // Without centring, the last item is the "Check again" button, so a spacer here can only be
    // the trailing stretch this method added; calling twice with the same value changes nothing.
    const bool hasTrailing = last && last->spacerItem();
    if (centered && !hasTrailing)
        m_buttons->addStretch();
    else if (!centered && hasTrailing)
        delete m_buttons->takeAt(m_buttons->count() - 1);
}

QString ConnectivityNotice::text() const
{
    return m_label->text();
}

ConnectivityCheck::Target ConnectivityNotice::currentTarget() const
{
    // Without a target of its own, the notice asks DNetState on every check, so a change of server
    // is picked up on the next one.
    return m_target ? *m_target : DNetState::instance()->checkTarget();
}

void ConnectivityNotice::checkNow()
{
    m_check->setTarget(currentTarget());
    // An empty Result stands for a check not yet finished, and the check's sentence for it is
    // shown while the check runs.
    m_label->setText(ConnectivityCheck::sentence(ConnectivityCheck::Result(), m_check->target()));
    // The button stays disabled until showResult runs, so a press cannot restart a check that is
    // still running.
    m_again->setEnabled(false);
    m_signIn->hide();
    show();
    m_check->start();
}

void ConnectivityNotice::showResult(const ConnectivityCheck::Result &result)
{
    // The place's own sentence replaces only the Reachable one; for every other verdict the
    // check's own sentence is shown, even when a place's sentence is set.
    const QString sentence =
        result.verdict == ConnectivityCheck::Verdict::Reachable && !m_reachableSentence.isEmpty()
            ? m_reachableSentence
            : ConnectivityCheck::sentence(result, m_check->target());
    m_label->setText(sentence);
    m_label->setAccessibleDescription(sentence);
    m_again->setEnabled(true);
    // Both conditions are needed: without a valid URL, the button's click would open nothing.
    m_signIn->setVisible(ConnectivityCheck::offersPortalSignIn(result) && result.portalUrl.isValid());
    Q_EMIT verdictShown(result);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Every row in every state: which page it shows. mainwindow_test checks that
// the window follows the decision.
#include "app/pagedecision.h"

#include <QTest>

using PageDecision::Decision;
using PageDecision::Page;

// Page must be a registered metatype to serve as a data column and to be read with QFETCH.
Q_DECLARE_METATYPE(Page)

class PageDecisionTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each test slot runs once for every row that its _data slot adds.
    void decide_data();
    void decide();
    void decideChosen_data();
    void decideChosen();
};

// Each row is row number, network, account, whether the same row is chosen again, then the
// expected page and whether a countdown starts.
void PageDecisionTest::decide_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("sameRowAgain");
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("countdown");

    // Named booleans make each row's arguments readable in place.
    const bool on = true, off = false, in = true, out = false, again = true, fresh = false;
    // Self-Service and Contact Us need nothing.
    QTest::newRow("Self-Service, online, signed in") << 0 << on << in << fresh << Page::SelfService << false;
    QTest::newRow("Self-Service, online, signed out") << 0 << on << out << fresh << Page::SelfService << false;
    QTest::newRow("Self-Service, offline, signed in") << 0 << off << in << fresh << Page::SelfService << false;
    QTest::newRow("Self-Service, offline, signed out") << 0 << off << out << fresh << Page::SelfService << false;
    // Row 3 shows Contact in all four network and account states.
    QTest::newRow("Contact Us, online, signed in") << 3 << on << in << fresh << Page::Contact << false;
    QTest::newRow("Contact Us, online, signed out") << 3 << on << out << fresh << Page::Contact << false;
    QTest::newRow("Contact Us, offline, signed in") << 3 << off << in << fresh << Page::Contact << false;
    QTest::newRow("Contact Us, offline, signed out") << 3 << off << out << fresh << Page::Contact << false;
    // Consults and Online Support: the network first, then the account.
    QTest::newRow("Consults, online, signed in") << 1 << on << in << fresh << Page::Consultation << false;
    // Online but signed out: SignIn is shown instead of the content.
    QTest::newRow("Consults, online, signed out") << 1 << on << out << fresh << Page::SignIn << false;
    // Offline shows NoNetwork and starts the countdown whether signed in or not, so the network is
    // checked before the account.
    QTest::newRow("Consults, offline, signed in") << 1 << off << in << fresh << Page::NoNetwork << true;
    QTest::newRow("Consults, offline, signed out") << 1 << off << out << fresh << Page::NoNetwork << true;
    QTest::newRow("Online Support, online, signed in") << 2 << on << in << fresh << Page::Chat << false;
    QTest::newRow("Online Support, online, signed out") << 2 << on << out << fresh << Page::SignIn << false;
    QTest::newRow("Online Support, offline, signed in") << 2 << off << in << fresh << Page::NoNetwork << true;
    QTest::newRow("Online Support, offline, signed out") << 2 << off << out << fresh << Page::NoNetwork << true;
    // Choosing the same row again keeps a running countdown as it is.
    QTest::newRow("Consults again, offline") << 1 << off << in << again << Page::NoNetwork << false;
    QTest::newRow("Online Support again, offline") << 2 << off << out << again << Page::NoNetwork << false;
    // Choosing the same row again does not bypass sign-in.
    QTest::newRow("Consults again, online, signed out") << 1 << on << out << again << Page::SignIn << false;
    // Self-Service is unchanged when chosen again, even offline.
    QTest::newRow("Self-Service again, offline") << 0 << off << out << again << Page::SelfService << false;
}

// Checks only the page and the countdown flag.
void PageDecisionTest::decide()
{
    QFETCH(int, row);
    QFETCH(bool, online);
    QFETCH(bool, signedIn);
    QFETCH(bool, sameRowAgain);
    QFETCH(Page, page);
    QFETCH(bool, countdown);

    const Decision decision = PageDecision::decide(row, online, signedIn, sameRowAgain);
    QCOMPARE(decision.page, page);
    QCOMPARE(decision.startCountdown, countdown);
}

// A row chosen in the list: the same page, and what must happen before it
// can show.  Every row goes through here by its number, whatever its text.
void PageDecisionTest::decideChosen_data()
{
    // Adds contactFilled as an input and two actions to take before the page shows: preparing the
    // chat and filling the contact page.
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("online");
    QTest::addColumn<bool>("signedIn");
    QTest::addColumn<bool>("sameRowAgain");
    QTest::addColumn<bool>("contactFilled");
    QTest::addColumn<Page>("page");
    QTest::addColumn<bool>("countdown");
    QTest::addColumn<bool>("prepareChat");
    QTest::addColumn<bool>("fillContact");

    // Same naming as in decide_data, plus whether the contact page is already filled.
    const bool on = true, off = false, in = true, out = false, again = true, fresh = false, filled = true,
               empty = false;
    QTest::newRow("Self-Service") << 0 << on << in << fresh << empty << Page::SelfService << false << false << false;
    QTest::newRow("Consults, offline") << 1 << off << in << fresh << empty << Page::NoNetwork << true << false
                                       << false;
    QTest::newRow("Consults, signed in") << 1 << on << in << fresh << filled << Page::Consultation << false << false
                                         << false;
    // In these rows, choosing row 2 always sets prepareChat, even offline or signed out.
    QTest::newRow("Online Support, signed in: chat made first") << 2 << on << in << fresh << empty << Page::Chat
                                                                << false << true << false;
    QTest::newRow("Online Support, offline, first time") << 2 << off << out << fresh << empty << Page::NoNetwork
                                                         << true << true << false;
    // Chosen again while offline: still prepares the chat, but starts no second countdown.
    QTest::newRow("Online Support, offline, again") << 2 << off << out << again << empty << Page::NoNetwork << false
                                                    << true << false;
    QTest::newRow("Online Support, signed out") << 2 << on << out << fresh << empty << Page::SignIn << false << true
                                                << false;
    // The contact page is filled on the first choice of row 3 while it is still empty.
    QTest::newRow("Contact Us, first time: filled and fetched") << 3 << on << in << fresh << empty << Page::Contact
                                                                << false << false << true;
    // Filling the contact page does not wait for the network or the account.
    QTest::newRow("Contact Us, offline, first time") << 3 << off << out << fresh << empty << Page::Contact << false
                                                     << false << true;
    // Already filled, so there is no second fill.
    QTest::newRow("Contact Us, already filled") << 3 << on << in << fresh << filled << Page::Contact << false << false
                                                << false;
    // Row 3 chosen again while filled: nothing to do.
    QTest::newRow("Contact Us again") << 3 << on << in << again << filled << Page::Contact << false << false << false;
}

void PageDecisionTest::decideChosen()
{
    QFETCH(int, row);
    QFETCH(bool, online);
    QFETCH(bool, signedIn);
    QFETCH(bool, sameRowAgain);
    QFETCH(bool, contactFilled);
    QFETCH(Page, page);
    QFETCH(bool, countdown);
    QFETCH(bool, prepareChat);
    QFETCH(bool, fillContact);

    // decideChosen takes the extra contactFilled flag that decide has no use for.
    const Decision decision = PageDecision::decideChosen(row, online, signedIn, sameRowAgain, contactFilled);
    QCOMPARE(decision.page, page);
    QCOMPARE(decision.startCountdown, countdown);
    QCOMPARE(decision.prepareChat, prepareChat);
    QCOMPARE(decision.fillContact, fillContact);
    // The page itself is the one the row shows at any other moment.
    QCOMPARE(decision.page, PageDecision::decide(row, online, signedIn, sameRowAgain).page);
}

// No widgets are needed, so QCoreApplication is enough.
QTEST_GUILESS_MAIN(PageDecisionTest)
#include "pagedecision_test.moc"

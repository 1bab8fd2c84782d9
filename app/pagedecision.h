// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which page a navigation row shows, from the network and sign-in states.
// Display-free: the main window maps the answer onto its page stack.
namespace PageDecision {

// The navigation rows, in their order in the list.
enum Row : int { SelfServiceRow = 0, ConsultsRow = 1, OnlineSupportRow = 2, ContactRow = 3, RowCount = 4 };

enum class Page {
    SelfService,
    Consultation,
    Chat,
    Contact,
    NoNetwork,
    SignIn,
};

struct Decision
{
    Page page = Page::SelfService;
    // The no-network page starts its countdown; not when the user is only
    // choosing the same row again.
    bool startCountdown = false;
    // Online Support chosen in the list: the busy page shows first while the
    // chat page is made (once) and its web page loads (until it is ready).
    bool prepareChat = false;
    // Contact Us chosen in the list before its selectors were ever filled:
    // fill them from the stored data and ask the server for fresh data.
    bool fillContact = false;

    bool operator==(const Decision &other) const
    {
        return page == other.page && startCountdown == other.startCountdown && prepareChat == other.prepareChat
            && fillContact == other.fillContact;
    }
};

// The page a row shows now (also when the states change under it).
// row: one of Row; sameRowAgain: the row was already the one last chosen.
// A row outside the list decides nothing: the caller must not ask for one.
Decision decide(int row, bool online, bool signedIn, bool sameRowAgain);

// The same for a row chosen in the navigation list, with what has to be
// done before the page can show: contactFilled says whether the contact
// page's selectors have been filled once.
Decision decideChosen(int row, bool online, bool signedIn, bool sameRowAgain, bool contactFilled);

} // namespace PageDecision

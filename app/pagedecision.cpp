// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/pagedecision.h"

namespace PageDecision {

namespace {

// Consults and Online Support need the server and a signed-in user.
Decision gated(Page page, bool online, bool signedIn, bool sameRowAgain)
{
    // Offline, the countdown starts only when the row is newly chosen, so choosing the same row
    // again does not restart a running countdown.
    if (!online)
        return {Page::NoNetwork, !sameRowAgain};
    // Online but signed out leads to the sign-in page, which never starts a countdown.
    if (!signedIn)
        return {Page::SignIn, false};
    return {page, false};
}

} // namespace

Decision decide(int row, bool online, bool signedIn, bool sameRowAgain)
{
    switch (row) {
    case ConsultsRow:
        return gated(Page::Consultation, online, signedIn, sameRowAgain);
    case OnlineSupportRow:
        return gated(Page::Chat, online, signedIn, sameRowAgain);
    case ContactRow:
        return {Page::Contact, false};
    case SelfServiceRow:
    // Any row outside the list falls through to self-service.
    default:
        return {Page::SelfService, false};
    }
}

Decision decideChosen(int row, bool online, bool signedIn, bool sameRowAgain, bool contactFilled)
{
    Decision decision = decide(row, online, signedIn, sameRowAgain);
    // These flags follow the row alone. prepareChat is set even when decide() sent the user to the
    // no-network or sign-in page.
    decision.prepareChat = row == OnlineSupportRow;
    decision.fillContact = row == ContactRow && !contactFilled;
    return decision;
}

} // namespace PageDecision

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QAbstractButton;
class QWidget;

// Keyboard use of the pages' controls beyond what Qt gives them.
namespace PageKeys {

// Enter and Return click the button, as Space already does.
void clickOnEnter(QAbstractButton *button);

// Reachable with Tab only: a mouse click still does not take the focus, so
// pointer use stays as it was while the keyboard can reach the control.
void tabFocusOnly(QWidget *widget);

} // namespace PageKeys

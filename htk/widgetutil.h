// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace Htk {

// Centres a top-level window on the screen under the mouse pointer (the
// primary screen when there is none), inside its available area; a child
// widget is centred in its parent instead.
void moveToCenter(QWidget *w);

} // namespace Htk

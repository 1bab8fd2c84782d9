// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QWidget;

namespace Htk {

/*
 * What screen readers are told of the toolkit's own widgets, through Qt's
 * accessibility interfaces (and so the desktop's accessibility bus):
 *
 * - a SwitchButton is a check box whose actions ("Toggle", "Press") click it,
 *   exactly as the mouse and Space do, so whoever listens to `clicked` hears
 *   every way of switching it;
 * - a widget marked decorative (an icon that only illustrates the text
 *   beside it) is a filler: no name, no action, nothing to press or focus.
 *
 * The widgets install this themselves; calling it again does nothing.
 */
void installAccessibleFactory();

// Marks `widget` as decoration: no focus, no mouse, nothing for screen
// readers. Call it while building the widget, before it is first shown.
void setDecorative(QWidget *widget, bool decorative = true);
bool isDecorative(const QWidget *widget);

} // namespace Htk

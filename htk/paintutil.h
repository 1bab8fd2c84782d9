// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QPalette>
#include <QRectF>

class QPainter;
class QWidget;

// Drawing helpers shared by the toolkit's widgets and style; not public API.
namespace Htk::PaintUtil {

constexpr int kRadius = 8;

bool isDark(const QPalette &palette);

// Surface colour of a control in the given interaction state: hover and
// press tint the base towards the text colour so it works on both themes.
QColor stateColor(const QColor &base, const QPalette &palette, bool hover, bool pressed);

void fillRoundedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color);
void strokeRoundedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color, qreal width = 1.0);

QPalette::ColorGroup colorGroup(const QWidget *widget);

// Focus rings only after keyboard navigation, as Qt's own styles do: a
// click or the initial focus of a window shows none.
bool showFocusRing(const QWidget *widget);

} // namespace Htk::PaintUtil

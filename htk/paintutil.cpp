// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/paintutil.h"

#include "htk/guiapplicationhelper.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace Htk::PaintUtil {

// Free drawing helpers shared by the toolkit: theme detection through GuiApplicationHelper, hover
// and press tinting, and antialiased rounded-rect fill and stroke that save and restore painter
// state around their changes. It also picks a colour group from a widget's enabled and active
// state and decides when a focus ring should be painted.
bool isDark(const QPalette &palette)
{
    return GuiApplicationHelper::toColorType(palette) == GuiApplicationHelper::DarkType;
}

QColor stateColor(const QColor &base, const QPalette &palette, bool hover, bool pressed)
{
    if (!hover && !pressed)
        return base;
    QColor tint = palette.color(QPalette::Active, QPalette::WindowText);
    // Press tints with alpha 0.16 and hover with 0.08; when both are set, press wins.
    tint.setAlphaF(pressed ? 0.16 : 0.08);
    return GuiApplicationHelper::blendColor(base, tint);
}

void fillRoundedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(color);
    painter->drawRoundedRect(rect, radius, radius);
    painter->restore();
}

void strokeRoundedRect(QPainter *painter, const QRectF &rect, qreal radius, const QColor &color, qreal width)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, width));
    painter->setBrush(Qt::NoBrush);
    // The stroke is inset by half the pen width so it lies inside rect; for width 1 that is 0.5,
    // which centres the line on the edge pixels.
    const qreal half = width / 2.0;
    painter->drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
    painter->restore();
}

QPalette::ColorGroup colorGroup(const QWidget *widget)
{
    // A disabled widget gets the Disabled group whether or not its window is active.
    if (!widget->isEnabled())
        return QPalette::Disabled;
    return widget->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
}

bool showFocusRing(const QWidget *widget)
{
    return widget->hasFocus() && widget->window()->testAttribute(Qt::WA_KeyboardFocusChange);
}

} // namespace Htk::PaintUtil

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/frame.h"

#include "htk/paintutil.h"
#include "htk/palettehelper.h"

#include <QPainter>

namespace Htk {

Frame::Frame(QWidget *parent)
    : QFrame(parent)
{
}

Frame::~Frame() = default;

void Frame::setBackgroundRole(Palette::ColorType role)
{
    // Roles outside the palette's range are stored as NColorTypes.
    m_extraRole = (role >= 0 && role < Palette::NColorTypes) ? role : Palette::NColorTypes;
    update();
}

void Frame::setRadius(int radius)
{
    // A negative radius is treated as 0, which gives square corners.
    m_radius = qMax(0, radius);
    update();
}

void Frame::setFillBackground(bool fill)
{
    m_fill = fill;
    update();
}

void Frame::paintEvent(QPaintEvent *)
{
    const Palette pal = PaletteHelper::instance()->palette(this);
    const QPalette::ColorGroup group = PaintUtil::colorGroup(this);
    QPainter painter(this);
    const QRectF r = QRectF(rect());

    QColor fill;
    // The extra role wins. Otherwise the Qt background role is painted only when filling is on or
    // that role is not Window.
    if (usesExtraBackgroundRole())
        fill = pal.color(group, m_extraRole);
    else if (m_fill || backgroundRole() != QPalette::Window)
        fill = pal.color(group, backgroundRole());
    // Invalid or fully transparent colours are skipped, so the parent shows through.
    if (fill.isValid() && fill.alpha() > 0)
        PaintUtil::fillRoundedRect(&painter, r, m_radius, fill);

    if (frameShape() != QFrame::NoFrame && lineWidth() > 0) {
        // The border uses the same radius as the fill, and lineWidth as its pen width.
        PaintUtil::strokeRoundedRect(&painter, r, m_radius, pal.color(group, Palette::FrameBorder), lineWidth());
    }
}

} // namespace Htk

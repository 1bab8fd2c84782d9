// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/dialogclosebutton.h"

#include "htk/paintutil.h"

#include <QPainter>

namespace Htk {

DialogCloseButton::DialogCloseButton(QWidget *parent)
    : IconButton(parent)
{
    // The button is flat with no padding, so a 24 px icon fills it.
    setFlat(true);
    setIconSize(QSize(24, 24));
    setPadding(0);
    setToolTip(tr("Close"));
    // The same translatable "Close" is used for the tooltip and for screen readers, since the
    // cross has no text.
    setAccessibleName(tr("Close"));
}

DialogCloseButton::~DialogCloseButton() = default;

void DialogCloseButton::paintEvent(QPaintEvent *event)
{
    // An icon set by the caller replaces the drawn cross entirely.
    if (!icon().isNull()) {
        IconButton::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The circle is the icon size clipped to the widget and centred, e.g. 24 px in the 28 px
    // button of FloatingMessage.
    QRectF circle(QPointF(), QSizeF(iconSize()).boundedTo(size()));
    circle.moveCenter(QRectF(rect()).center());
    const QPalette pal = palette();
    const bool hover = isEnabled() && isHovered();
    const bool pressed = isEnabled() && isDown();
    if (hover || pressed) {
        QColor tint = pal.color(QPalette::Active, QPalette::WindowText);
        // The tint is 10% of the text colour on hover and 18% while pressed.
        tint.setAlphaF(pressed ? 0.18 : 0.1);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(circle);
    }
    QColor cross = pal.color(PaintUtil::colorGroup(this), QPalette::WindowText);
    cross.setAlphaF(cross.alphaF() * 0.8);
    // For a 24 px circle, arm is 4.32, so each stroke spans about 8.6 px, and the pen is max(1.2,
    // 1.5) = 1.5 px.
    const qreal arm = circle.width() * 0.18;
    const QPointF c = circle.center();
    painter.setPen(QPen(cross, qMax<qreal>(1.2, circle.width() / 16.0), Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(c + QPointF(-arm, -arm), c + QPointF(arm, arm));
    painter.drawLine(c + QPointF(arm, -arm), c + QPointF(-arm, arm));
    if (PaintUtil::showFocusRing(this))
        PaintUtil::strokeRoundedRect(&painter, circle, circle.width() / 2, pal.color(QPalette::Highlight), 1.5);
}

} // namespace Htk

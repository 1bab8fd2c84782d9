// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/iconbutton.h"

#include "htk/paintutil.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace Htk {

IconButton::IconButton(QWidget *parent)
    : QAbstractButton(parent)
{
    // With TabFocus, clicking does not take focus, so the focus ring below appears only after
    // tabbing to the button.
    setAttribute(Qt::WA_Hover);
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::TabFocus);
}

IconButton::IconButton(const QIcon &icon, QWidget *parent)
    : IconButton(parent)
{
    setIcon(icon);
}

IconButton::~IconButton() = default;

void IconButton::setFlat(bool flat)
{
    m_flat = flat;
    update();
}

void IconButton::setPadding(int padding)
{
    // Negative padding becomes 0. updateGeometry is needed because sizeHint depends on the
    // padding.
    m_padding = qMax(0, padding);
    updateGeometry();
    update();
}

QSize IconButton::sizeHint() const
{
    QSize content = iconSize();
    // A text-only button is measured by its text, while an empty button keeps the icon size.
    // Example: a 16x16 icon with padding 6 asks for 28x28.
    if (icon().isNull() && !text().isEmpty())
        content = QSize(fontMetrics().horizontalAdvance(text()), fontMetrics().height());
    return content + QSize(2 * m_padding, 2 * m_padding);
}

QSize IconButton::minimumSizeHint() const
{
    // Layouts may not squeeze the button below its icon plus padding.
    return sizeHint();
}

void IconButton::enterEvent(QEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void IconButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void IconButton::paintSurface(QPainter *painter) const
{
    const bool enabled = isEnabled();
    const bool pressed = enabled && (isDown() || isChecked());
    const bool hover = enabled && m_hover;
    const QPalette pal = palette();
    // The half-pixel inset puts antialiased edges and the stroke on pixel centres.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The radius is capped at half the shorter side, so small buttons become pills rather than
    // overlapping arcs.
    const qreal radius = qMin<qreal>(PaintUtil::kRadius, qMin(r.width(), r.height()) / 2.0);
    if (m_flat) {
        if (hover || pressed) {
            QColor tint = pal.color(QPalette::Active, QPalette::WindowText);
            // A flat button tints with the text colour: faint on hover, twice as strong when
            // pressed or checked.
            tint.setAlphaF(pressed ? 0.16 : 0.08);
            PaintUtil::fillRoundedRect(painter, r, radius, tint);
        }
    } else {
        const QColor base = pal.color(PaintUtil::colorGroup(this), QPalette::Button);
        PaintUtil::fillRoundedRect(painter, r, radius, PaintUtil::stateColor(base, pal, hover, pressed));
    }
    if (PaintUtil::showFocusRing(this) && focusPolicy() != Qt::NoFocus) {
        PaintUtil::strokeRoundedRect(painter, r, radius, pal.color(QPalette::Highlight), 2.0);
    }
}

void IconButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintSurface(&painter);
    // Hover picks the icon's Active mode, a disabled button picks Disabled, and checked selects
    // the On state.
    const QIcon::Mode mode = !isEnabled() ? QIcon::Disabled : (m_hover ? QIcon::Active : QIcon::Normal);
    const QIcon::State state = isChecked() ? QIcon::On : QIcon::Off;
    if (!icon().isNull()) {
        // The icon is shrunk to the widget if the widget is smaller than iconSize, then centred.
        QRect target(QPoint(), iconSize().boundedTo(size()));
        target.moveCenter(rect().center());
        icon().paint(&painter, target, Qt::AlignCenter, mode, state);
    } else if (!text().isEmpty()) {
        painter.setPen(palette().color(PaintUtil::colorGroup(this), QPalette::ButtonText));
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/switchbutton.h"

#include "htk/accessible.h"
#include "htk/paintutil.h"

#include <QPainter>
#include <QVariantAnimation>

namespace Htk {

SwitchButton::SwitchButton(QWidget *parent)
    : QAbstractButton(parent)
    , m_animation(new QVariantAnimation(this))
{
    installAccessibleFactory();
    setCheckable(true);
    // Tab reaches it and Space clicks it, as any button.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Layouts keep the switch at its size hint of 50 × 24.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    // Each animation frame moves the knob and repaints.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_position = value.toReal();
        update();
    });
    connect(this, &QAbstractButton::toggled, this, [this](bool checked) {
        // Stopping first and restarting from the current m_position makes a toggle during the
        // animation reverse from wherever the knob is.
        m_animation->stop();
        if (isVisible()) {
            m_animation->setStartValue(m_position);
            m_animation->setEndValue(checked ? 1.0 : 0.0);
            m_animation->start();
        } else {
            // A hidden switch jumps straight to its end position without animating.
            m_position = checked ? 1.0 : 0.0;
        }
        // Emitted for every change, including setChecked() from code.
        Q_EMIT checkedChanged(checked);
    });
}

SwitchButton::~SwitchButton() = default;

QSize SwitchButton::sizeHint() const
{
    return QSize(50, 24);
}

QSize SwitchButton::minimumSizeHint() const
{
    // Minimum equals the preferred size.
    return sizeHint();
}

bool SwitchButton::hitButton(const QPoint &pos) const
{
    // Any point inside the widget counts, including the area around a centred track.
    return rect().contains(pos);
}

void SwitchButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const QPalette::ColorGroup group = PaintUtil::colorGroup(this);

    // Fits a 2:1 track into the widget and centres it: 50 × 24 gives width min(50, 48) = 48 and
    // height min(24, 25) = 24.
    const QSizeF track(qMin<qreal>(width(), 2.0 * height()), qMin<qreal>(height(), width() / 2.0));
    QRectF trackRect(QPointF(), track);
    trackRect.moveCenter(QRectF(rect()).center());
    const qreal radius = trackRect.height() / 2.0;

    QColor off = pal.color(group, QPalette::Button);
    // Hover counts only while enabled; the pressed state also comes from isDown().
    off = PaintUtil::stateColor(off, pal, underMouse() && isEnabled(), isDown());
    QColor on = pal.color(group, QPalette::Highlight);
    QColor fill = off;
    // Blend the track colour along with the knob's travel.
    fill.setRedF(off.redF() + (on.redF() - off.redF()) * m_position);
    fill.setGreenF(off.greenF() + (on.greenF() - off.greenF()) * m_position);
    fill.setBlueF(off.blueF() + (on.blueF() - off.blueF()) * m_position);
    fill.setAlphaF(off.alphaF() + (on.alphaF() - off.alphaF()) * m_position);
    PaintUtil::fillRoundedRect(&painter, trackRect, radius, fill);

    const qreal margin = 2.0;
    const qreal knobSize = trackRect.height() - 2 * margin;
    // For a 48 × 24 track the knob is 20 px and travels 48 − 4 − 20 = 24 px.
    const qreal travel = trackRect.width() - 2 * margin - knobSize;
    QRectF knob(trackRect.left() + margin + travel * m_position, trackRect.top() + margin, knobSize, knobSize);
    // Slightly off-white on dark palettes, pure white otherwise.
    QColor knobColor = PaintUtil::isDark(pal) ? QColor(0xF0, 0xF0, 0xF0) : QColor(0xFF, 0xFF, 0xFF);
    if (!isEnabled())
        knobColor.setAlphaF(0.6);
    // A faint outline at alpha 30 separates the knob from a light track.
    painter.setPen(QPen(QColor(0, 0, 0, 30), 1));
    painter.setBrush(knobColor);
    painter.drawEllipse(knob);
    if (PaintUtil::showFocusRing(this))
        PaintUtil::strokeRoundedRect(&painter, trackRect, radius, pal.color(QPalette::Highlight), 1.5);
}

} // namespace Htk

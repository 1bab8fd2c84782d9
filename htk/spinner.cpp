// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/spinner.h"

#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace Htk {

namespace {
// Number of dots on the ring; m_step counts modulo this.
constexpr int kDots = 12;
// Time per step; one full turn takes 12 × 80 = 960 ms.
constexpr int kIntervalMs = 80;
} // namespace

Spinner::Spinner(QWidget *parent)
    : QWidget(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(kIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // Moves the head on by one dot, wrapping from 11 back to 0.
        m_step = (m_step + 1) % kDots;
        update();
    });
    // Without a background colour the parent shows between the dots.
    setAttribute(Qt::WA_TranslucentBackground);
}

Spinner::~Spinner() = default;

bool Spinner::isPlaying() const
{
    return m_timer->isActive();
}

void Spinner::start()
{
    m_timer->start();
    // Repaints at once because dot alpha depends on isPlaying().
    update();
}

void Spinner::stop()
{
    m_timer->stop();
    update();
}

void Spinner::setPlaying(bool playing)
{
    playing ? start() : stop();
}

void Spinner::setBackgroundColor(const QColor &color)
{
    m_background = color;
    update();
}

QSize Spinner::sizeHint() const
{
    return QSize(32, 32);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Everything fits the square of the shorter side, centred in the widget.
    const qreal side = qMin(width(), height());
    if (side <= 0)
        return;
    if (m_background.isValid()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_background);
        painter.drawEllipse(QRectF(rect()).center(), side / 2.0, side / 2.0);
    }
    const QPointF center = QRectF(rect()).center();
    // Dot radius is a tenth of the side, at least 1.5. For side 32 the radius is 3.2 and the orbit
    // is 16 − 3.2 − 0.5 = 12.3, which keeps the dots inside.
    const qreal dot = qMax<qreal>(1.5, side / 10.0);
    const qreal orbit = side / 2.0 - dot - 0.5;
    const QColor base = palette().color(QPalette::Highlight);
    for (int i = 0; i < kDots; ++i) {
        // Dot i trails the head by `age` steps and fades with it; a stopped
        // spinner shows the ring evenly dimmed.
        const int age = (m_step - i + kDots) % kDots;
        QColor c = base;
        // The head (age 0) is opaque and the oldest dot (age 11) is at 0.25; for step 5 and dot 3,
        // age is 2 and alpha is 1 − 0.75 × 2 / 11 ≈ 0.86.
        c.setAlphaF(isPlaying() ? 1.0 - 0.75 * age / (kDots - 1) : 0.35);
        // Subtracting π/2 puts dot 0 at the top; with y growing downward, higher indices run
        // clockwise.
        const qreal angle = 2.0 * M_PI * i / kDots - M_PI / 2.0;
        painter.setPen(Qt::NoPen);
        painter.setBrush(c);
        painter.drawEllipse(center + QPointF(orbit * qCos(angle), orbit * qSin(angle)), dot, dot);
    }
}

} // namespace Htk

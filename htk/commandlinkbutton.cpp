// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/commandlinkbutton.h"

#include "htk/paintutil.h"

#include <QPainter>
#include <QtMath>

namespace Htk {

CommandLinkButton::CommandLinkButton(const QString &text, QWidget *parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

CommandLinkButton::CommandLinkButton(QWidget *parent)
    : CommandLinkButton(QString(), parent)
{
}

CommandLinkButton::~CommandLinkButton() = default;

QSize CommandLinkButton::sizeHint() const
{
    // Rounded up: a text a fraction of a pixel wider than its integer
    // advance would otherwise be elided at its own size hint.
    // The painting elides with integer metrics, which may round a text
    // (CJK glyphs from a fallback font, say) wider than the exact advance:
    // the larger of the two holds it whole.
    const QFontMetricsF fm(font());
    const int advance = qMax(qCeil(fm.horizontalAdvance(text())), QFontMetrics(font()).horizontalAdvance(text()));
    return QSize(advance + 5, qCeil(fm.height()) + 4);
}

QSize CommandLinkButton::minimumSizeHint() const
{
    return sizeHint();
}

void CommandLinkButton::enterEvent(QEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CommandLinkButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CommandLinkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    QColor color = palette().color(PaintUtil::colorGroup(this), QPalette::Highlight);
    if (isEnabled() && isDown())
        color = color.darker(120);
    QFont f = font();
    f.setUnderline(isEnabled() && m_hover);
    painter.setFont(f);
    painter.setPen(color);
    const QString shown = QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 4);
    painter.drawText(rect().adjusted(2, 0, -2, 0), Qt::AlignCenter | Qt::TextSingleLine, shown);
    if (PaintUtil::showFocusRing(this)) {
        PaintUtil::strokeRoundedRect(&painter, QRectF(rect()), 4, color, 1.0);
    }
}

} // namespace Htk

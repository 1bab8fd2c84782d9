// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/suggestbutton.h"

#include "htk/paintutil.h"
#include "htk/palettehelper.h"

#include <QLinearGradient>
#include <QPainter>
#include <QStyleOptionButton>

namespace Htk {

SuggestButton::SuggestButton(QWidget *parent)
    : SuggestButton(QString(), parent)
{
}

SuggestButton::SuggestButton(const QString &text, QWidget *parent)
    : QPushButton(text, parent)
{
    // Hover events are needed for State_MouseOver to be set by initStyleOption.
    setAttribute(Qt::WA_Hover);
}

SuggestButton::~SuggestButton() = default;

QSize SuggestButton::sizeHint() const
{
    QSize size = QPushButton::sizeHint();
    // At least 36 px tall; the width stays as QPushButton computes it.
    size.setHeight(qMax(size.height(), 36));
    return size;
}

void SuggestButton::paintEvent(QPaintEvent *)
{
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const bool enabled = isEnabled();
    const bool hover = enabled && (opt.state & QStyle::State_MouseOver);
    // Pressed comes from isDown() rather than the option state, so a checked button does not look
    // pressed.
    const bool pressed = enabled && isDown();
    // Goes through the helper so extra roles set on this button or an ancestor apply.
    const Palette pal = PaletteHelper::instance()->palette(this);
    const QPalette::ColorGroup group = PaintUtil::colorGroup(this);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor top = pal.color(group, Palette::LightLively);
    QColor bottom = pal.color(group, Palette::DarkLively);
    if (!enabled) {
        // The state branches exclude each other and disabled comes first: a flat fill of the
        // disabled Highlight with no gradient.
        top = pal.color(QPalette::Disabled, QPalette::Highlight);
        bottom = top;
    } else if (pressed) {
        // Pressed darkens both stops by 15%; hover lightens them by 10%.
        top = top.darker(115);
        bottom = bottom.darker(115);
    } else if (hover) {
        top = top.lighter(110);
        bottom = bottom.lighter(110);
    }
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawRoundedRect(r, PaintUtil::kRadius, PaintUtil::kRadius);
    // Inset by 1 px with the radius reduced by 1, so the ring sits concentric inside the body.
    if (PaintUtil::showFocusRing(this))
        PaintUtil::strokeRoundedRect(&painter, r.adjusted(1, 1, -1, -1), PaintUtil::kRadius - 1,
                                     pal.color(group, Palette::TextLively), 1.0);

    QColor textColor = pal.color(group, Palette::TextLively);
    if (!enabled)
        textColor.setAlphaF(0.6);
    painter.setPen(textColor);
    QRect content = rect().adjusted(8, 0, -8, 0);
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // Icon and text are centred as a group. For a 16 px icon and 60 px of text the total is 16
        // + 6 + 60 = 82, so the icon starts 41 px left of the content centre.
        const int total = is.width() + (text().isEmpty() ? 0 : 6 + textWidth);
        QRect iconRect(QPoint(content.center().x() - total / 2, content.center().y() - is.height() / 2), is);
        icon().paint(&painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled);
        content.setLeft(iconRect.right() + 6);
        // With an icon the text is not elided; long text is cut at the content's right edge.
        painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
        return;
    }
    // Without an icon the text is elided with a trailing ellipsis to fit inside the 8 px side
    // margins.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, content.width());
    painter.drawText(content, Qt::AlignCenter | Qt::TextSingleLine, shown);
}

} // namespace Htk

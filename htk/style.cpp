// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/style.h"

#include "htk/guiapplicationhelper.h"
#include "htk/paintutil.h"
#include "htk/palette.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

namespace Htk {

// Fusion is the base style; elements not handled here fall through to it.
Style::Style()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
{
    setObjectName(QStringLiteral("htk"));
}

Style::~Style() = default;

QPalette Style::standardPalette() const
{
    // Always the light-theme palette, whatever theme is current.
    return GuiApplicationHelper::standardPalette(GuiApplicationHelper::LightType);
}

void Style::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                          const QWidget *widget) const
{
    switch (element) {
    case PE_PanelButtonCommand: {
        // Pressed covers both held down (Sunken) and checked (On), so a checked toggle keeps the
        // pressed colour; a disabled button gets neither the hover nor the pressed colour.
        const bool enabled = option->state & State_Enabled;
        const bool hover = enabled && (option->state & State_MouseOver);
        const bool pressed = enabled && (option->state & (State_Sunken | State_On));
        QColor base = option->palette.color(QPalette::Button);
        // The half-pixel inset keeps the antialiased edge inside the option rect.
        PaintUtil::fillRoundedRect(painter, QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), PaintUtil::kRadius,
                                   PaintUtil::stateColor(base, option->palette, hover, pressed));
        return;
    }
    case PE_FrameFocusRect:
        // The focus ring of buttons is drawn as a highlight outline instead.
        if (qobject_cast<const QAbstractButton *>(widget)) {
            // Focus gained by a mouse click shows no ring; only keyboard focus changes do. Widgets
            // that are not buttons fall through to Fusion's focus rect.
            if (!(option->state & State_KeyboardFocusChange))
                return;
            QColor ring = option->palette.color(QPalette::Highlight);
            PaintUtil::strokeRoundedRect(painter, QRectF(widget->rect()), PaintUtil::kRadius, ring, 2.0);
            return;
        }
        break;
    case PE_PanelLineEdit: {
        // A line edit inside a combo box keeps Fusion's panel.
        if (qobject_cast<const QComboBox *>(widget ? widget->parentWidget() : nullptr))
            break;
        const auto *frame = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // A frameless line edit (line width 0) gets only a plain Base fill, unless its dynamic
        // property "_htk_framed" is true.
        if (frame && frame->lineWidth <= 0 && !(widget && widget->property("_htk_framed").toBool())) {
            painter->fillRect(option->rect, option->palette.brush(QPalette::Base));
            return;
        }
        const bool focus = option->state & State_HasFocus;
        // Framed line edits are filled with the Button role, not Base.
        const QColor fill = option->palette.color(QPalette::Button);
        const QRectF r = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        PaintUtil::fillRoundedRect(painter, r, PaintUtil::kRadius, fill);
        // The "_htk_alert" property wins over focus: the panel gets a 15% tint of the warning
        // colour and a 1 px outline, and the focus ring is drawn only when there is no alert.
        if (widget && widget->property("_htk_alert").toBool()) {
            // Built from the option's palette, so the warning colour is the theme default for that
            // palette, not one registered through PaletteHelper.
            const QColor warn = Palette(option->palette).color(QPalette::Active, Palette::TextWarning);
            QColor tint = warn;
            tint.setAlphaF(0.15);
            PaintUtil::fillRoundedRect(painter, r, PaintUtil::kRadius, tint);
            PaintUtil::strokeRoundedRect(painter, r, PaintUtil::kRadius, warn, 1.0);
        } else if (focus) {
            PaintUtil::strokeRoundedRect(painter, r, PaintUtil::kRadius,
                                         option->palette.color(QPalette::Highlight), 2.0);
        }
        return;
    }
    case PE_FrameLineEdit:
        // Keeps Fusion from drawing a second frame over the rounded panel.
        return; // drawn with the panel
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int Style::pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const
{
    switch (metric) {
    case PM_DefaultFrameWidth:
        // Frame width of 4 px for line edits; other widgets keep Fusion's value.
        if (qobject_cast<const QLineEdit *>(widget))
            return 4;
        break;
    case PM_ButtonShiftHorizontal:
    case PM_ButtonShiftVertical:
        // Button contents do not shift when pressed.
        return 0;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void Style::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Hover feedback needs hover events, which Qt only sends on request.
    if (qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget))
        widget->setAttribute(Qt::WA_Hover, true);
}

void Style::unpolish(QWidget *widget)
{
    // The WA_Hover attribute set in polish() is left in place.
    QProxyStyle::unpolish(widget);
}

} // namespace Htk

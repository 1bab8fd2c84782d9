// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QBrush>
#include <QColor>
#include <QPalette>

#include <array>

namespace Htk {

// A QPalette with the toolkit's own colour roles on top.  The Qt roles keep
// their meaning; the extra roles name what widgets of this toolkit paint and
// plain Qt has no word for (item backgrounds, tip text, lively accents).
class Palette : public QPalette
{
public:
    enum ColorType {
        ItemBackground,
        TextTitle,
        TextTips,
        TextWarning,
        TextLively,
        LightLively,
        DarkLively,
        FrameBorder,
        NColorTypes
    };

    Palette();
    // Extra roles start at the defaults of the theme the Qt roles belong to,
    // so a plain palette still yields readable extra colours.
    Palette(const QPalette &palette); // NOLINT: implicit on purpose, extends a Qt palette

    using QPalette::brush;
    using QPalette::color;
    using QPalette::setBrush;
    using QPalette::setColor;

    const QBrush &brush(ColorGroup group, ColorType type) const;
    const QBrush &brush(ColorType type) const { return brush(currentColorGroup(), type); }
    QColor color(ColorGroup group, ColorType type) const { return brush(group, type).color(); }
    QColor color(ColorType type) const { return brush(type).color(); }

    void setBrush(ColorGroup group, ColorType type, const QBrush &brush);
    void setColor(ColorGroup group, ColorType type, const QColor &color) { setBrush(group, type, QBrush(color)); }
    // Sets the role for the Active, Inactive and Disabled groups at once.
    void setBrush(ColorType type, const QBrush &brush);
    void setColor(ColorType type, const QColor &color) { setBrush(type, QBrush(color)); }

    bool operator==(const Palette &other) const;
    bool operator!=(const Palette &other) const { return !(*this == other); }

    // Built-in palettes of the two themes, Qt roles and extra roles.
    static Palette lightPalette();
    static Palette darkPalette();

private:
    static constexpr int NGroups = 3; // Active, Disabled, Inactive
    std::array<std::array<QBrush, NColorTypes>, NGroups> m_extra;
};

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/palette.h"

#include "htk/guiapplicationhelper.h"

namespace Htk {

namespace {

// Palette adds toolkit colour types to QPalette, stored in m_extra with one row per colour group.
// Constructing a Palette from a QPalette classifies it as light or dark through
// GuiApplicationHelper. applyExtras then writes the matching extra colours for all three groups,
// fading most of them in the Disabled group. lightPalette and darkPalette first fill Qt's own
// roles with fixed theme colours through fillQtRoles and then wrap the result. brush and setBrush
// map the group to a row through groupIndex and guard the type range.
struct ExtraColors
{
    QColor item, title, tips, warning, lively, lightLively, darkLively, border;
};

const ExtraColors kLightExtra{
    QColor(0, 0, 0, 13), QColor(0x00, 0x1A, 0x2E), QColor(0x8A, 0xA1, 0xB4), QColor(0xFF, 0x57, 0x36),
    QColor(0xFF, 0xFF, 0xFF), QColor(0x3D, 0x9B, 0xFF), QColor(0x00, 0x6E, 0xE6), QColor(0, 0, 0, 26)};

const ExtraColors kDarkExtra{
    QColor(255, 255, 255, 18), QColor(0xD6, 0xDC, 0xE6), QColor(0x6D, 0x7C, 0x88), QColor(0xE8, 0x5A, 0x40),
    QColor(0xFF, 0xFF, 0xFF), QColor(0x1F, 0x74, 0xE0), QColor(0x0B, 0x4F, 0xB5), QColor(255, 255, 255, 26)};

void applyExtras(Palette &p, const ExtraColors &c)
{
    // applyExtras pairs these members with ColorType values by position, so their order has to
    // follow the enum.
    const QColor values[Palette::NColorTypes] = {c.item, c.title, c.tips, c.warning,
                                                 c.lively, c.lightLively, c.darkLively, c.border};
    for (int t = 0; t < Palette::NColorTypes; ++t) {
        const auto type = static_cast<Palette::ColorType>(t);
        QColor disabled = values[t];
        // ItemBackground and FrameBorder keep their already translucent alpha when disabled; every
        // other type is halved, so an opaque colour goes from 1.0 to 0.5.
        if (type != Palette::ItemBackground && type != Palette::FrameBorder)
            disabled.setAlphaF(disabled.alphaF() * 0.5);
        p.setColor(QPalette::Active, type, values[t]);
        p.setColor(QPalette::Inactive, type, values[t]);
        p.setColor(QPalette::Disabled, type, disabled);
    }
}

// Rows of m_extra are Active 0, Disabled 1 and Inactive 2; any other group, such as All, falls to
// the Active row.
int groupIndex(QPalette::ColorGroup group)
{
    switch (group) {
    case QPalette::Disabled:
        return 1;
    case QPalette::Inactive:
        return 2;
    default:
        return 0;
    }
}

QColor withAlpha(QColor c, qreal alpha)
{
    c.setAlphaF(alpha);
    return c;
}

// Qt roles shared by both themes' construction: the disabled group derives
// from the active one by fading text, so both themes stay consistent.
void fillQtRoles(QPalette &p, const QColor &window, const QColor &windowText, const QColor &base,
                 const QColor &altBase, const QColor &button, const QColor &light, const QColor &mid,
                 const QColor &dark, const QColor &highlight, const QColor &highlightedText,
                 const QColor &placeholder, const QColor &link)
{
    // Active and Inactive receive identical colours, so an unfocused window keeps the same look.
    const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive};
    for (auto g : groups) {
        p.setColor(g, QPalette::Window, window);
        p.setColor(g, QPalette::WindowText, windowText);
        p.setColor(g, QPalette::Base, base);
        p.setColor(g, QPalette::AlternateBase, altBase);
        p.setColor(g, QPalette::ToolTipBase, base);
        p.setColor(g, QPalette::ToolTipText, windowText);
        p.setColor(g, QPalette::PlaceholderText, placeholder);
        p.setColor(g, QPalette::Text, windowText);
        p.setColor(g, QPalette::Button, button);
        p.setColor(g, QPalette::ButtonText, windowText);
        p.setColor(g, QPalette::BrightText, QColor(0xFF, 0x57, 0x36));
        p.setColor(g, QPalette::Light, light);
        p.setColor(g, QPalette::Midlight, light.darker(105));
        p.setColor(g, QPalette::Mid, mid);
        p.setColor(g, QPalette::Dark, dark);
        p.setColor(g, QPalette::Shadow, QColor(0, 0, 0, 80));
        p.setColor(g, QPalette::Highlight, highlight);
        p.setColor(g, QPalette::HighlightedText, highlightedText);
        p.setColor(g, QPalette::Link, link);
        p.setColor(g, QPalette::LinkVisited, link.darker(120));
    }
    // Disabled first copies every Active brush, skipping NoRole, and only the roles set below are
    // then faded.
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = static_cast<QPalette::ColorRole>(r);
        if (role == QPalette::NoRole)
            continue;
        p.setBrush(QPalette::Disabled, role, p.brush(QPalette::Active, role));
    }
    p.setColor(QPalette::Disabled, QPalette::WindowText, withAlpha(windowText, 0.4));
    p.setColor(QPalette::Disabled, QPalette::Text, withAlpha(windowText, 0.4));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, withAlpha(windowText, 0.4));
    p.setColor(QPalette::Disabled, QPalette::PlaceholderText, withAlpha(placeholder, 0.3));
    p.setColor(QPalette::Disabled, QPalette::Highlight, withAlpha(highlight, 0.4));
    p.setColor(QPalette::Disabled, QPalette::HighlightedText, withAlpha(highlightedText, 0.6));
    // Button fades to 60% of its own alpha, so an opaque button becomes 0.6.
    p.setColor(QPalette::Disabled, QPalette::Button, withAlpha(button, button.alphaF() * 0.6));
}

} // namespace

Palette::Palette()
    : Palette(QPalette())
{
}

Palette::Palette(const QPalette &palette)
    : QPalette(palette)
{
    // The choice between light and dark extras follows the palette that was passed in.
    const bool dark = GuiApplicationHelper::toColorType(palette) == GuiApplicationHelper::DarkType;
    applyExtras(*this, dark ? kDarkExtra : kLightExtra);
}

const QBrush &Palette::brush(ColorGroup group, ColorType type) const
{
    // An out-of-range type reads the ItemBackground brush instead.
    if (type < 0 || type >= NColorTypes)
        type = ItemBackground;
    return m_extra[groupIndex(group)][type];
}

void Palette::setBrush(ColorGroup group, ColorType type, const QBrush &brush)
{
    // An out-of-range type is ignored without writing anything.
    if (type < 0 || type >= NColorTypes)
        return;
    // All is forwarded to the overload that writes all three rows.
    if (group == All) {
        setBrush(type, brush);
        return;
    }
    m_extra[groupIndex(group)][type] = brush;
}

void Palette::setBrush(ColorType type, const QBrush &brush)
{
    setBrush(Active, type, brush);
    setBrush(Inactive, type, brush);
    setBrush(Disabled, type, brush);
}

bool Palette::operator==(const Palette &other) const
{
    // Equality also requires the extra colours to match, not only Qt's roles.
    return QPalette::operator==(other) && m_extra == other.m_extra;
}

Palette Palette::lightPalette()
{
    QPalette p;
    fillQtRoles(p, QColor(0xF8, 0xF8, 0xF8), QColor(0x41, 0x4D, 0x68), QColor(0xFF, 0xFF, 0xFF),
                QColor(0xF3, 0xF4, 0xF6), QColor(0xE6, 0xE8, 0xEC), QColor(0xFF, 0xFF, 0xFF),
                QColor(0xC8, 0xCC, 0xD3), QColor(0x9A, 0xA0, 0xAA), QColor(0x00, 0x81, 0xFF),
                QColor(0xFF, 0xFF, 0xFF), QColor(0x41, 0x4D, 0x68, 120), QColor(0x00, 0x78, 0xF0));
    Palette result(p);
    // The constructor chose extras by classifying p; this call sets the light extras whatever that
    // classification returned.
    applyExtras(result, kLightExtra);
    return result;
}

Palette Palette::darkPalette()
{
    QPalette p;
    fillQtRoles(p, QColor(0x25, 0x26, 0x28), QColor(0xC9, 0xCF, 0xDA), QColor(0x1A, 0x1B, 0x1D),
                QColor(0x2A, 0x2B, 0x2E), QColor(0x3C, 0x3E, 0x42), QColor(0x4A, 0x4C, 0x50),
                QColor(0x35, 0x37, 0x3A), QColor(0x10, 0x10, 0x12), QColor(0x00, 0x81, 0xFF),
                QColor(0xF4, 0xF8, 0xFF), QColor(0xC9, 0xCF, 0xDA, 100), QColor(0x3D, 0x9B, 0xFF));
    Palette result(p);
    // This sets the dark extras whatever the constructor's classification of p returned.
    applyExtras(result, kDarkExtra);
    return result;
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/palettehelper.h"

#include "htk/guiapplicationhelper.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWidget>

namespace Htk {

namespace {
// Weak pointer that drops to null when the helper is destroyed, for example with the application
// object that parents it, so instance() then builds a new one.
QPointer<PaletteHelper> g_paletteHelper;
}

// Created lazily on the first call and parented to the QCoreApplication instance, so it is deleted
// with the application; called before an application exists, it gets no parent.
PaletteHelper *PaletteHelper::instance()
{
    if (!g_paletteHelper)
        g_paletteHelper = new PaletteHelper(QCoreApplication::instance());
    return g_paletteHelper;
}

PaletteHelper::PaletteHelper(QObject *parent)
    : QObject(parent)
{
}

PaletteHelper::~PaletteHelper() = default;

// Qt roles come from the widget's own palette. Extra roles come from the nearest of the widget and
// its ancestors registered through setPalette, and the search stops at the first hit. With none
// registered, the extra roles stay at the defaults the Palette constructor derives from the Qt
// palette.
Palette PaletteHelper::palette(const QWidget *widget) const
{
    if (!widget)
        return GuiApplicationHelper::instance()->applicationPalette();
    Palette result(widget->palette());
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const auto it = m_palettes.constFind(w);
        if (it == m_palettes.constEnd())
            continue;
        const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
        for (auto g : groups) {
            for (int t = 0; t < Palette::NColorTypes; ++t) {
                const auto type = static_cast<Palette::ColorType>(t);
                result.setBrush(g, type, it->brush(g, type));
            }
        }
        break;
    }
    // Reapplies the widget's current group so the group-less brush(type) and color(type) overloads
    // answer for the group the widget paints in.
    result.setCurrentColorGroup(widget->palette().currentColorGroup());
    return result;
}

void PaletteHelper::setPalette(QWidget *widget, const Palette &palette)
{
    if (!widget)
        return;
    if (!m_palettes.contains(widget)) {
        // Connected only on first registration, so setting a widget's palette again adds no second
        // handler; the handler keeps a destroyed widget's pointer out of the hash.
        connect(widget, &QObject::destroyed, this, [this, widget] { m_palettes.remove(widget); });
    }
    m_palettes.insert(widget, palette);
    widget->setPalette(palette);
    widget->update();
}

void PaletteHelper::resetPalette(QWidget *widget)
{
    // remove() returns the number of dropped entries, so an unregistered widget is not repainted.
    // The destroyed connection stays, and its later remove finds nothing.
    if (m_palettes.remove(widget))
        widget->update();
}

} // namespace Htk

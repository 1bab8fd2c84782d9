// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/fontmanager.h"

#include <QFontInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

namespace Htk {

namespace {

// A QPointer, so instance() builds a new manager if the old one was deleted.
QPointer<FontManager> g_fontManager;

// Reference sizes for a 14 px base; other bases scale these linearly.
constexpr int kReferenceBase = 14;
// The sizes are listed in SizeType order, T1 to T10, for the 14 px reference base.
constexpr int kReferenceSizes[FontManager::NSizeTypes] = {40, 30, 24, 20, 17, 14, 13, 12, 11, 10};

} // namespace

FontManager *FontManager::instance()
{
    if (!g_fontManager)
        g_fontManager = new FontManager(QCoreApplication::instance());
    return g_fontManager;
}

FontManager::FontManager(QObject *parent)
    : QObject(parent)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(qGuiApp, &QGuiApplication::fontChanged, this, &FontManager::refresh);
    // The starting base is recorded so refresh() reacts only to real changes.
    m_lastBase = baseFontPixelSize();
}

FontManager::~FontManager() = default;

int FontManager::fontPixelSize(SizeType type, int basePixelSize)
{
    // An out-of-range type falls back to T6, and a base of 0 or less falls back to 14.
    if (type < T1 || type >= NSizeTypes)
        type = T6;
    if (basePixelSize <= 0)
        basePixelSize = kReferenceBase;
    // The size scales linearly and is rounded, never going below 1: T1 at a 16 px base gives
    // round(40 × 16 / 14) = 46.
    return qMax(1, qRound(kReferenceSizes[type] * basePixelSize / double(kReferenceBase)));
}

int FontManager::fontPixelSize(SizeType type) const
{
    return fontPixelSize(type, baseFontPixelSize());
}

int FontManager::applicationBasePixelSize()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return kReferenceBase;
    const QFont font = QGuiApplication::font();
    // An explicit pixel size is taken as it is.
    if (font.pixelSize() > 0)
        return font.pixelSize();
    // Point sizes depend on the screen: ask what the font really renders at.
    const int px = QFontInfo(font).pixelSize();
    return px > 0 ? px : kReferenceBase;
}

int FontManager::baseFontPixelSize() const
{
    return m_explicitBase > 0 ? m_explicitBase : applicationBasePixelSize();
}

void FontManager::setBaseFontPixelSize(int pixelSize)
{
    m_explicitBase = qMax(0, pixelSize);
    refresh();
}

QFont FontManager::get(SizeType type, const QFont &base) const
{
    QFont font = base;
    font.setPixelSize(fontPixelSize(type));
    return font;
}

void FontManager::bind(QWidget *widget, SizeType type, int weight)
{
    if (!widget)
        return;
    auto it = m_bindings.find(widget);
    if (it == m_bindings.end()) {
        // Only the widget address is kept as the key, so an entry is removed without touching the
        // dying widget.
        const auto forget = connect(widget, &QObject::destroyed, this, [this, widget] { m_bindings.remove(widget); });
        it = m_bindings.insert(widget, Binding{type, weight, forget});
    } else {
        it->type = type;
        it->weight = weight;
    }
    // Both a new binding and a changed one are applied at once, whether or not the base changed.
    applyTo(widget, *it);
}

void FontManager::unbind(QWidget *widget)
{
    const auto it = m_bindings.find(widget);
    if (it == m_bindings.end())
        return;
    // Disconnecting stops the destroyed handler from later removing an entry that is no longer
    // there.
    disconnect(it->forget);
    m_bindings.erase(it);
}

bool FontManager::isBound(const QWidget *widget) const
{
    return m_bindings.contains(const_cast<QWidget *>(widget));
}

void FontManager::applyTo(QWidget *widget, const Binding &binding) const
{
    QFont font = widget->font();
    font.setPixelSize(fontPixelSize(binding.type));
    if (binding.weight >= 0)
        font.setWeight(qBound(0, binding.weight, 99));
    widget->setFont(font);
}

void FontManager::refresh()
{
    const int base = baseFontPixelSize();
    // The application font can change without changing the base pixel size; then nothing is
    // reapplied and fontChanged is not emitted.
    if (base == m_lastBase)
        return;
    m_lastBase = base;
    for (auto it = m_bindings.cbegin(); it != m_bindings.cend(); ++it)
        applyTo(it.key(), it.value());
    Q_EMIT fontChanged();
}

} // namespace Htk

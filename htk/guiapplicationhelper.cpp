// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/guiapplicationhelper.h"

#include "htk/applicationsettings.h"

#include <QApplication>
#include <QPointer>
#include <QtMath>

#include <cmath>

namespace Htk {

namespace {

// A QPointer resets to null when the helper is deleted along with its parent, so instance() then
// builds a fresh one instead of returning a dangling pointer.
QPointer<GuiApplicationHelper> g_helper;

// Percent arguments arrive as qint8, so -128 and 101..127 are possible; they act as -100 and 100.
int clampPercent(int v)
{
    return qBound(-100, v, 100);
}

// Shifts a component in [0, max] by `percent` of max and clamps.
int shift(int value, int percent, int max)
{
    // Worked example: shift(200, 10, 255) adds qRound(25.5) = 26 and gives 226, while shift(250,
    // 10, 255) gives 276 and is clamped to 255.
    return qBound(0, value + qRound(clampPercent(percent) * max / 100.0), max);
}

} // namespace

// The helper is created on first use and parented to the application object, so it is destroyed
// together with that object.
GuiApplicationHelper *GuiApplicationHelper::instance()
{
    if (!g_helper)
        g_helper = new GuiApplicationHelper(QCoreApplication::instance());
    return g_helper;
}

GuiApplicationHelper::GuiApplicationHelper(QObject *parent)
    : QObject(parent)
    , m_settings(new ApplicationSettings(this))
{
    // Registration lets ColorType travel through queued signal connections.
    qRegisterMetaType<Htk::GuiApplicationHelper::ColorType>();
    connect(m_settings, &ApplicationSettings::paletteTypeChanged, this, &GuiApplicationHelper::applyPaletteType);
    // A console application has no palette and no paletteChanged signal, so the connection is only
    // made for a GUI application.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(qGuiApp, &QGuiApplication::paletteChanged, this, &GuiApplicationHelper::onApplicationPaletteChanged);
    }
    // A stored light or dark choice is installed at start-up. UnknownType leaves the current
    // palette untouched.
    const ColorType chosen = m_settings->paletteType();
    if (chosen != UnknownType)
        applyPaletteType(chosen);
    // Seeds the last known type, so a later palette change emits themeTypeChanged only when light
    // or dark actually flips.
    m_lastThemeType = themeType();
}

GuiApplicationHelper::~GuiApplicationHelper() = default;

GuiApplicationHelper::ColorType GuiApplicationHelper::paletteType() const
{
    return m_settings->paletteType();
}

void GuiApplicationHelper::setPaletteType(ColorType type)
{
    // The settings object relays the change back to applyPaletteType(), also
    // when another settings object of the application makes it.
    m_settings->setPaletteType(type);
}

// Order of precedence: the stored choice first, then light without a GUI, then the brightness of
// the window colour. A result that is still unknown counts as light.
GuiApplicationHelper::ColorType GuiApplicationHelper::themeType() const
{
    const ColorType chosen = m_settings->paletteType();
    if (chosen != UnknownType)
        return chosen;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return LightType;
    const ColorType fromPalette = toColorType(QGuiApplication::palette());
    return fromPalette == UnknownType ? LightType : fromPalette;
}

Palette GuiApplicationHelper::applicationPalette() const
{
    // Without a GUI application there is no application palette, so the built-in palette for the
    // theme type stands in.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return standardPalette(themeType());
    return Palette(QGuiApplication::palette());
}

Palette GuiApplicationHelper::standardPalette(ColorType type)
{
    // Anything but DarkType gives the light palette, UnknownType included.
    return type == DarkType ? Palette::darkPalette() : Palette::lightPalette();
}

void GuiApplicationHelper::applyPaletteType(ColorType type)
{
    // Only a widget application gets a palette installed. Otherwise only the signals below are
    // emitted.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // While the flag is set, onApplicationPaletteChanged ignores palette changes relayed from
        // setPalette. The explicit call at the end then reports the change once, after
        // paletteTypeChanged.
        m_installing = true;
        if (type == UnknownType) {
            // Back to UnknownType: the palette saved before the first switch is restored and then
            // forgotten.
            if (m_hasSystemPalette) {
                QApplication::setPalette(m_systemPalette);
                m_hasSystemPalette = false;
            }
        } else {
            // The palette is saved only on leaving UnknownType. Switching light to dark therefore
            // keeps the original palette, not the built-in light one.
            if (!m_hasSystemPalette) {
                m_systemPalette = QGuiApplication::palette();
                m_hasSystemPalette = true;
            }
            QApplication::setPalette(standardPalette(type));
        }
        m_installing = false;
    }
    Q_EMIT paletteTypeChanged(type);
    // This call is needed because m_installing masked the relayed change, and because there is no
    // relay at all without a widget application.
    onApplicationPaletteChanged();
}

void GuiApplicationHelper::onApplicationPaletteChanged()
{
    if (m_installing)
        return;
    // applicationPaletteChanged fires on every change. themeTypeChanged fires only when light or
    // dark differs from the last one seen.
    const ColorType now = themeType();
    Q_EMIT applicationPaletteChanged();
    if (now != m_lastThemeType) {
        m_lastThemeType = now;
        Q_EMIT themeTypeChanged(now);
    }
}

QColor GuiApplicationHelper::adjustColor(const QColor &base, qint8 hue, qint8 saturation, qint8 lightness,
                                         qint8 red, qint8 green, qint8 blue, qint8 alpha)
{
    if (!base.isValid())
        return base;
    QColor c = base.toRgb();
    if (hue != 0 || saturation != 0 || lightness != 0) {
        // Float HSL: integer HSL round trips drift by a few steps per channel.
        qreal h, s, l, a;
        c.getHslF(&h, &s, &l, &a);
        // getHslF reports hue -1 for greys, so they are left without a hue. Wrap example: 0.8 plus
        // 50 % gives 1.3, and subtracting floor leaves 0.3. Likewise 0.2 minus 50 % gives -0.3,
        // which becomes 0.7.
        if (h >= 0 && hue != 0) {
            h += clampPercent(hue) / 100.0;
            h -= std::floor(h);
        }
        // Worked example: lightness 0.5 with +10 gives 0.6, and any overshoot stops at 0 or 1.
        s = qBound(0.0, s + clampPercent(saturation) / 100.0, 1.0);
        l = qBound(0.0, l + clampPercent(lightness) / 100.0, 1.0);
        c.setHslF(h, s, l, a);
        c = c.toRgb();
    }
    // Channel shifts work on the RGB result of the HSL step, so the two kinds of change compose in
    // that order.
    c.setRgb(shift(c.red(), red, 255), shift(c.green(), green, 255), shift(c.blue(), blue, 255),
             shift(c.alpha(), alpha, 255));
    return c;
}

QColor GuiApplicationHelper::blendColor(const QColor &base, const QColor &overlay)
{
    if (!overlay.isValid())
        return base;
    if (!base.isValid())
        return overlay;
    // Source-over compositing. Example: black at alpha 0.5 over opaque white gives a1 = 0.5, a2 =
    // 0.5, a = 1 and red = (0 * 0.5 + 1 * 0.5) / 1 = 0.5, a mid grey.
    const qreal a1 = overlay.alphaF();
    const qreal a2 = base.alphaF() * (1.0 - a1);
    const qreal a = a1 + a2;
    // Two fully transparent inputs would divide by zero in mix, so transparent black is returned
    // instead.
    if (a <= 0.0)
        return QColor(0, 0, 0, 0);
    auto mix = [&](qreal over, qreal under) { return (over * a1 + under * a2) / a; };
    QColor result;
    result.setRgbF(mix(overlay.redF(), base.redF()), mix(overlay.greenF(), base.greenF()),
                   mix(overlay.blueF(), base.blueF()), a);
    return result;
}

GuiApplicationHelper::ColorType GuiApplicationHelper::toColorType(const QColor &color)
{
    if (!color.isValid())
        return UnknownType;
    const QColor c = color.toRgb();
    // Perceived brightness (ITU-R BT.601 weights): a mid grey counts as light
    // because dark text on it stays readable.
    // Integer weights keep the boundary exact (a 128 grey is exactly 128).
    const int luminance1000 = 299 * c.red() + 587 * c.green() + 114 * c.blue();
    // Worked example: grey 128 gives 128000, which is not below the limit, so it is light. Grey
    // 127 gives 127000 and is dark.
    return luminance1000 < 128 * 1000 ? DarkType : LightType;
}

GuiApplicationHelper::ColorType GuiApplicationHelper::toColorType(const QPalette &palette)
{
    // Only the active Window colour decides. Other roles and groups do not count.
    return toColorType(palette.color(QPalette::Active, QPalette::Window));
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/palette.h"

#include <QColor>
#include <QObject>
#include <QPalette>

namespace Htk {

class ApplicationSettings;

// Theme state of the application: whether it looks light or dark, the
// toolkit palette for it, and colour arithmetic used by the widgets.
//
// The theme type is the user's choice stored in ApplicationSettings when
// there is one, otherwise it is read from the application palette's window
// colour.  Choosing a type installs the matching built-in palette; choosing
// UnknownType returns to the palette the application had before.
class GuiApplicationHelper : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(GuiApplicationHelper)

public:
    enum ColorType { UnknownType, LightType, DarkType };
    Q_ENUM(ColorType)

    static GuiApplicationHelper *instance();

    ColorType themeType() const;
    // The type chosen by the user, UnknownType when the palette decides.
    ColorType paletteType() const;
    void setPaletteType(ColorType type);

    // Application palette with the toolkit's extra roles for the current theme.
    Palette applicationPalette() const;
    static Palette standardPalette(ColorType type);

    // Adjusts a colour by percentages in -100..100 (values outside are
    // clamped).  Saturation, lightness (HSL), red, green, blue and alpha are
    // shifted by that many percent of their full range and clamped, so
    // lightness +10 on a 50 % grey gives a 60 % grey and +100 always yields
    // the maximum.  Hue is rotated by value * 3.6 degrees; achromatic colours
    // keep no hue.  HSL changes are applied before the channel changes.
    static QColor adjustColor(const QColor &base, qint8 hue, qint8 saturation, qint8 lightness,
                              qint8 red, qint8 green, qint8 blue, qint8 alpha);
    // Paints `overlay` (with its alpha) on top of `base`.
    static QColor blendColor(const QColor &base, const QColor &overlay);
    // Light or dark by perceived luminance; UnknownType for an invalid colour.
    static ColorType toColorType(const QColor &color);
    static ColorType toColorType(const QPalette &palette);

Q_SIGNALS:
    void themeTypeChanged(Htk::GuiApplicationHelper::ColorType themeType);
    void paletteTypeChanged(Htk::GuiApplicationHelper::ColorType paletteType);
    void applicationPaletteChanged();

private:
    explicit GuiApplicationHelper(QObject *parent = nullptr);
    ~GuiApplicationHelper() override;

    void applyPaletteType(ColorType type);
    void onApplicationPaletteChanged();

    ApplicationSettings *m_settings = nullptr;
    ColorType m_lastThemeType = UnknownType;
    QPalette m_systemPalette;
    bool m_hasSystemPalette = false;
    bool m_installing = false;
};

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/pagecalls.h"

#include "chat/chatrecord.h"

#include <cmath>

namespace PageCalls {

// The argument must already be JSON text and is inserted as it is: call("setfontsize", "14") gives
// "setfontsize(14)".
QString call(const QString &function, const QByteArray &jsonArgument)
{
    return function + QLatin1Char('(') + QString::fromUtf8(jsonArgument) + QLatin1Char(')');
}

QString setTheme(bool dark)
{
    // The page's names: a dark theme is "black", anything else "light".
    return call(QStringLiteral("setTheme"),
                ChatJson::stringLiteral(dark ? QStringLiteral("black") : QStringLiteral("light")));
}

QString colorText(const QColor &color)
{
    // Always lower-case "#rrggbb"; any alpha is dropped.
    return color.name(QColor::HexRgb).toLower();
}

QString setThemeColor(const QColor &color)
{
    // An invalid colour gives an empty string instead of a call.
    if (!color.isValid())
        return QString();
    return call(QStringLiteral("setThemeColor"), ChatJson::stringLiteral(colorText(color)));
}

int fontPixels(const QVariant &points)
{
    bool ok = false;
    const double value = points.toDouble(&ok);
    // A non-number, NaN, infinity, zero or a negative size gives 0.
    if (!ok || !std::isfinite(value) || value <= 0)
        return 0;
    // 96 pixels per 72 points, rounded: 12 points gives 16.5, so 16; 10.5 gives 14.5, so 14. The
    // cap is checked on the double before the cast, so huge sizes cannot overflow the int.
    const double pixels = value / 72.0 * 96.0 + 0.5;
    return pixels >= kMaxFontPixels ? kMaxFontPixels : int(pixels);
}

QString setFontSize(int pixels)
{
    if (pixels <= 0)
        return QString();
    // Capped here as well, for callers that pass pixels without going through fontPixels.
    return call(QStringLiteral("setfontsize"), QByteArray::number(qMin(pixels, kMaxFontPixels)));
}

QString setStandardFont(const QString &family)
{
    // An empty family gives an empty string instead of a call.
    if (family.isEmpty())
        return QString();
    return call(QStringLiteral("setstandardfont"), ChatJson::stringLiteral(family));
}

QString setMonospaceFont(const QString &family)
{
    if (family.isEmpty())
        return QString();
    return call(QStringLiteral("setmonospacefont"), ChatJson::stringLiteral(family));
}

} // namespace PageCalls

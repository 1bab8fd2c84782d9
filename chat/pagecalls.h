// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QVariant>

// The script calls the program makes into the chat page. Every argument goes
// into the call text as JSON (an object, a number or a quoted string), never
// as bare text, so no value can end the call and start a script of its own.
namespace PageCalls {

// "function(argument)"; argument must be JSON text (or empty for none).
QString call(const QString &function, const QByteArray &jsonArgument = QByteArray());

// "setTheme(\"black\")" for a dark theme, "setTheme(\"light\")" otherwise.
QString setTheme(bool dark);
// "setThemeColor(\"#rrggbb\")"; empty for an invalid colour.
QString setThemeColor(const QColor &color);
// Pixels for a font size in points (96 dpi, rounded); 0 when the value is no
// positive number. Capped so that a wild value cannot blow the page up.
int fontPixels(const QVariant &points);
// "setfontsize(N)"; empty when pixels is not positive.
QString setFontSize(int pixels);
// "setstandardfont(\"family\")" / "setmonospacefont(...)"; empty for an
// empty name. The family is a JSON string literal whatever it holds.
QString setStandardFont(const QString &family);
QString setMonospaceFont(const QString &family);

// "#rrggbb" in lower case.
QString colorText(const QColor &color);

constexpr int kMaxFontPixels = 72;

} // namespace PageCalls

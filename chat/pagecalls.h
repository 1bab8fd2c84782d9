// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QColor>
#include <QJsonObject>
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

namespace PageCalls {

// What the page cannot fetch itself, added to a record before it is shown:
// a local avatar ("icon" as a path, file URL or resource) becomes a data URL;
// an image record gets "preview", a data URL of the picture scaled to fit
// 480 x 360; a text with emoticon images gets "emoticons", their escape codes
// in order (the page's alternative texts, and what "retry" sends again).
QJsonObject forPage(QJsonObject record);

// The same for the assistant header ({"icon", ...}).
QJsonObject headerForPage(QJsonObject header);

} // namespace PageCalls

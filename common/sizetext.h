// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The one place that writes a number of bytes for people.  Each style is
// the form some reader already expects and must stay as it is: the chat
// page and its history files keep the chat's form, the consultation form
// shows the attachment form, the machine description the spaced forms.
namespace SizeText {

enum class Style {
    // Attachments of a consultation: whole units by integer division, a
    // unit up only past 1024: "1024B", "1Kb", "10Mb", at most "Gb".
    Attachment,
    // Files in the chat: the same steps without cutting, at most six
    // significant digits: "1000B", "1.5Kb", "1.17737Mb".
    ChatFile,
    // Spaced units up to TB, a unit up from 1024 on, one decimal: "1.5 KB".
    OneDecimal,
    // As OneDecimal, rounded up to a whole number unless that is odd, then
    // cut: "8 GB" for 7.7 GB of memory, "2 KB" for 2.5 KB.
    Rounded,
};

QString format(long double bytes, Style style);

} // namespace SizeText

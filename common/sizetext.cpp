// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/sizetext.h"

#include <cmath>

namespace SizeText {

QString format(long double bytes, Style style)
{
    static const char *const compactUnits[] = {"B", "Kb", "Mb", "Gb"};
    static const char *const spacedUnits[] = {" B", " KB", " MB", " GB", " TB"};
    // The two spaced styles share units up to TB and step up at >= 1024. The other two styles use
    // compact units up to Gb and step up only above 1024.
    const bool spaced = style == Style::OneDecimal || style == Style::Rounded;
    const char *const *units = spaced ? spacedUnits : compactUnits;
    const int lastUnit = spaced ? 4 : 3;

    // Division by 1024 is exact in binary floating point; the attachment
    // form cuts at every step, as integer division would.
    int unit = 0;
    long double value = bytes;
    // For example, Attachment keeps 1024 as "1024B", while 1025 becomes 1.0009…, floored to 1,
    // giving "1Kb". OneDecimal turns 1024 into "1.0 KB".
    while (unit < lastUnit && (spaced ? value >= 1024.0L : value > 1024.0L)) {
        value /= 1024.0L;
        if (style == Style::Attachment)
            value = std::floor(value);
        ++unit;
    }
    const QLatin1String unitText(units[unit]);
    switch (style) {
    case Style::Attachment:
        return QString::number(static_cast<qulonglong>(value)) + unitText;
    case Style::ChatFile:
        // 'g' with precision 6 gives at most six significant digits: 1536 bytes gives 1.5, so
        // "1.5Kb".
        return QString::number(static_cast<double>(value), 'g', 6) + unitText;
    case Style::OneDecimal:
        return QString::number(static_cast<double>(value), 'f', 1) + unitText;
    case Style::Rounded: {
        const double x = static_cast<double>(value);
        // Rounded up unless that is odd, then cut. 7.7 gives 8, which is even, so 8. 2.5 gives 3,
        // which is odd, so 2. A whole 3.0 stays 3.
        qulonglong n = static_cast<qulonglong>(std::ceil(x));
        if (n % 2 == 1)
            n = static_cast<qulonglong>(x);
        return QString::number(n) + unitText;
    }
    }
    return QString();
}

} // namespace SizeText

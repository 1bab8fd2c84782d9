// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QProxyStyle>

namespace Htk {

// The toolkit's flat look on top of Fusion: rounded, borderless buttons and
// line edits, a palette of the current theme as the standard palette.
class Style : public QProxyStyle
{
    Q_OBJECT
    Q_DISABLE_COPY(Style)

public:
    Style();
    ~Style() override;

    QPalette standardPalette() const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;
    void polish(QWidget *widget) override;
    void unpolish(QWidget *widget) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;
};

} // namespace Htk

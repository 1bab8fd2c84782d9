// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/palette.h"

#include <QFrame>

namespace Htk {

// Frame with rounded corners.  It fills itself with its background role,
// either a Qt role or one of the toolkit's extra roles, and draws a border
// in the FrameBorder colour when it has a frame shape and line width.
class Frame : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY(Frame)
    Q_PROPERTY(int radius READ radius WRITE setRadius)

public:
    explicit Frame(QWidget *parent = nullptr);
    ~Frame() override;

    using QWidget::setBackgroundRole;
    void setBackgroundRole(Palette::ColorType role);
    // Whether an extra role (rather than a Qt role) fills the frame.
    bool usesExtraBackgroundRole() const { return m_extraRole != Palette::NColorTypes; }
    Palette::ColorType extraBackgroundRole() const { return m_extraRole; }

    int radius() const { return m_radius; }
    void setRadius(int radius);

    // Without it the frame fills only when given an extra role or a Qt role
    // other than Window, so a plain frame blends into its parent.
    void setFillBackground(bool fill);
    bool fillBackground() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Palette::ColorType m_extraRole = Palette::NColorTypes;
    int m_radius = 8;
    bool m_fill = false;
};

} // namespace Htk

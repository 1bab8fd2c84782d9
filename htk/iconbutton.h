// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace Htk {

// Compact button showing an icon (or a short text when it has no icon).  A
// flat one has no surface until hovered or pressed.
class IconButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY(IconButton)
    Q_PROPERTY(bool flat READ isFlat WRITE setFlat)

public:
    explicit IconButton(QWidget *parent = nullptr);
    explicit IconButton(const QIcon &icon, QWidget *parent = nullptr);
    ~IconButton() override;

    bool isFlat() const { return m_flat; }
    void setFlat(bool flat);

    // Extra room around the icon on each side.
    int padding() const { return m_padding; }
    void setPadding(int padding);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

    // Draws the surface for the current state; shared with subclasses that
    // paint their own glyph instead of an icon.
    void paintSurface(QPainter *painter) const;
    bool isHovered() const { return m_hover; }

private:
    bool m_flat = false;
    bool m_hover = false;
    int m_padding = 6;
};

} // namespace Htk

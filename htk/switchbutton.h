// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace Htk {

// On/off toggle drawn as a track with a sliding knob.  A click, Space and a
// screen reader's action all go through click(), so `clicked` carries every
// change the user makes; setChecked() changes it without `clicked`.
class SwitchButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY(SwitchButton)

public:
    explicit SwitchButton(QWidget *parent = nullptr);
    ~SwitchButton() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void checkedChanged(bool checked);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool hitButton(const QPoint &pos) const override;

private:
    QVariantAnimation *m_animation;
    qreal m_position = 0.0; // 0 = off, 1 = on
};

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

namespace Htk {

// The recommended action of a view: a push button filled with the highlight
// colour.
class SuggestButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY(SuggestButton)

public:
    explicit SuggestButton(QWidget *parent = nullptr);
    explicit SuggestButton(const QString &text, QWidget *parent = nullptr);
    ~SuggestButton() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Htk

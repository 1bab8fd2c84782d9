// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/iconbutton.h"

namespace Htk {

// Round flat button with a cross, for closing dialogs and removable items.
class DialogCloseButton : public IconButton
{
    Q_OBJECT
    Q_DISABLE_COPY(DialogCloseButton)

public:
    explicit DialogCloseButton(QWidget *parent = nullptr);
    ~DialogCloseButton() override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace Htk

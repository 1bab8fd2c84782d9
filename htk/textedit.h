// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTextEdit>

namespace Htk {

// Multi-line text field with the toolkit's rounded, borderless surface.
class TextEdit : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY(TextEdit)

public:
    explicit TextEdit(QWidget *parent = nullptr);
    ~TextEdit() override;

protected:
    bool event(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
};

} // namespace Htk

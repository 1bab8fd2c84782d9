// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>

namespace Htk {

// Text button that looks like a link: highlight-coloured text, underlined
// while hovered, pointing-hand cursor.
class CommandLinkButton : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY(CommandLinkButton)

public:
    explicit CommandLinkButton(const QString &text, QWidget *parent = nullptr);
    explicit CommandLinkButton(QWidget *parent = nullptr);
    ~CommandLinkButton() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool m_hover = false;
};

} // namespace Htk

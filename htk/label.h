// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/palette.h"

#include <QLabel>

namespace Htk {

// Label that elides its text to the space it gets.  text() always returns
// the full text; only the painting is shortened.
class Label : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(Label)

public:
    explicit Label(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    explicit Label(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~Label() override;

    Qt::TextElideMode elideMode() const { return m_elideMode; }
    void setElideMode(Qt::TextElideMode mode);

    // Paints the text with one of the toolkit's extra colours (e.g. TextTips).
    using QWidget::setForegroundRole;
    void setForegroundRole(Palette::ColorType role);

    // The text as currently painted for the label's width.
    QString displayedText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool elides() const;

    Qt::TextElideMode m_elideMode = Qt::ElideNone;
    Palette::ColorType m_extraForeground = Palette::NColorTypes;
};

} // namespace Htk

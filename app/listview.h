// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/listview.h"

/*
 * The navigation list. Pages change only through left mouse presses, the
 * window's own selections and, from the keyboard, Enter or Space: right
 * clicks are swallowed, and the Up/Down keys leave the current row (and so
 * the page) alone. They only move a focus ring over the rows, which Enter or
 * Space then presses as a click would.
 */
class ListView : public Htk::ListView
{
    Q_OBJECT
    Q_DISABLE_COPY(ListView)

public:
    explicit ListView(QWidget *parent = nullptr);

    // The row the keyboard's focus ring is on; the current row unless moved.
    int keyboardRow() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    int m_keyboardRow = -1;
};

// Central area of the window; swallows mouse moves so that a drag starting
// on empty space does not reach the frameless window's move handling.
class CentralWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CentralWidget)

public:
    explicit CentralWidget(QWidget *parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
};

namespace Htk {
class Spinner;
}

// Busy page shown while the chat page loads. Its spinner turns only while
// the page is shown: a hidden one would wake the program for nothing.
class SplashView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SplashView)

public:
    explicit SplashView(QWidget *parent = nullptr);

    bool isSpinning() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    Htk::Spinner *m_spinner = nullptr;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/listview.h"

/*
 * The navigation list. Pages change only through left mouse presses, the
 * window's own selections and, from the keyboard, Enter or Space: right
 * clicks are swallowed, and the Up/Down keys leave the current row (and so
 * the page) alone. They only move a focus ring over the rows, which Enter or
 * Space then presses as a click would; so do Home, End, Page Up, Page Down
 * and typing the first letters of a tile.
 *
 * `pressed` is the one signal the window follows, so every way of choosing
 * a row ends in it. A row selected without becoming current (a screen
 * reader's action on a tile, the accessibility selection interface) is made
 * current and pressed like a click; a selection emptied that way selects the
 * current row again, so one tile is always the selected one and it is the
 * page shown.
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
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

public:
    void keyboardSearch(const QString &search) override;

private:
    void moveRing(int row);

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

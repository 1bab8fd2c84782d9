// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/listview.h"

/*
 * The navigation list. Pages change only through left mouse presses and the
 * window's own selections: right clicks and the Up/Down keys are swallowed,
 * since moving the selection with them would not switch the page.
 */
class ListView : public Htk::ListView
{
    Q_OBJECT
    Q_DISABLE_COPY(ListView)

public:
    explicit ListView(QWidget *parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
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

// Busy page shown while the chat page loads.
class SplashView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SplashView)

public:
    explicit SplashView(QWidget *parent = nullptr);
};

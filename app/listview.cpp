// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/listview.h"

#include "htk/spinner.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QVBoxLayout>

ListView::ListView(QWidget *parent)
    : Htk::ListView(parent)
{
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    Htk::ListView::mousePressEvent(event);
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)
        return;
    Htk::ListView::keyPressEvent(event);
}

void ListView::paintEvent(QPaintEvent *event)
{
    setAutoFillBackground(true);
    Htk::ListView::paintEvent(event);
}

CentralWidget::CentralWidget(QWidget *parent)
    : QWidget(parent)
{
}

void CentralWidget::mouseMoveEvent(QMouseEvent *event)
{
    Q_UNUSED(event)
}

SplashView::SplashView(QWidget *parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    auto *spinner = new Htk::Spinner(this);
    spinner->setFixedSize(24, 24);
    spinner->start();
    layout->addStretch();
    layout->addWidget(spinner, 0, Qt::AlignCenter);
    layout->addStretch();
}

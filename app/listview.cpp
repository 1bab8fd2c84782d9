// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/listview.h"

#include "htk/paintutil.h"
#include "htk/spinner.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

ListView::ListView(QWidget *parent)
    : Htk::ListView(parent)
{
}

int ListView::keyboardRow() const
{
    return m_keyboardRow >= 0 ? m_keyboardRow : currentIndex().row();
}

void ListView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton)
        return;
    m_keyboardRow = -1;
    Htk::ListView::mousePressEvent(event);
}

void ListView::focusInEvent(QFocusEvent *event)
{
    m_keyboardRow = -1;
    Htk::ListView::focusInEvent(event);
}

void ListView::keyPressEvent(QKeyEvent *event)
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down: {
        const int row = keyboardRow() + (event->key() == Qt::Key_Up ? -1 : 1);
        if (row >= 0 && row < rows) {
            m_keyboardRow = row;
            viewport()->update();
        }
        return;
    }
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: {
        const QModelIndex index = model() ? model()->index(keyboardRow(), 0, rootIndex()) : QModelIndex();
        if (index.isValid() && !event->isAutoRepeat()) {
            m_keyboardRow = -1;
            setCurrentIndex(index);
            Q_EMIT pressed(index);
        }
        return;
    }
    default:
        break;
    }
    Htk::ListView::keyPressEvent(event);
}

void ListView::paintEvent(QPaintEvent *event)
{
    setAutoFillBackground(true);
    Htk::ListView::paintEvent(event);
    // Where Enter would go: the delegate rings only an unselected current
    // row, so the ring is drawn here, inside the tile on the selected one.
    if (Htk::PaintUtil::showFocusRing(this) && model()) {
        const int row = keyboardRow();
        const QModelIndex index = model()->index(row, 0, rootIndex());
        if (index.isValid() && (row != currentIndex().row() || selectionModel()->isSelected(index))) {
            const bool onSelected = selectionModel()->isSelected(index);
            QPainter painter(viewport());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(palette().color(onSelected ? QPalette::HighlightedText : QPalette::Highlight), 1.5));
            painter.drawRoundedRect(QRectF(visualRect(index)).adjusted(3, 3, -3, -3), 6, 6);
        }
    }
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
    m_spinner = new Htk::Spinner(this);
    m_spinner->setFixedSize(24, 24);
    layout->addStretch();
    layout->addWidget(m_spinner, 0, Qt::AlignCenter);
    layout->addStretch();
}

bool SplashView::isSpinning() const
{
    return m_spinner->isPlaying();
}

void SplashView::showEvent(QShowEvent *event)
{
    m_spinner->start();
    QWidget::showEvent(event);
}

void SplashView::hideEvent(QHideEvent *event)
{
    m_spinner->stop();
    QWidget::hideEvent(event);
}

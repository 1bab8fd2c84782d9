// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/listview.h"

#include "htk/paintutil.h"
#include "htk/spinner.h"

#include <QAccessible>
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
        if (row >= 0 && row < rows)
            moveRing(row);
        return;
    }
    // Qt would make these rows current (and selected) without pressing
    // them, so the selected tile and the page shown would disagree.
    case Qt::Key_Home:
    case Qt::Key_PageUp:
        if (rows > 0)
            moveRing(0);
        return;
    case Qt::Key_End:
    case Qt::Key_PageDown:
        if (rows > 0)
            moveRing(rows - 1);
        return;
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

void ListView::moveRing(int row)
{
    m_keyboardRow = row;
    viewport()->update();
    // Screen readers follow the ring as they follow Qt's own current row:
    // the ringed tile is announced as the one with the focus.
    if (hasFocus()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        event.setChild(row);
        QAccessible::updateAccessibility(&event);
    }
}

void ListView::keyboardSearch(const QString &search)
{
    // Typing a tile's first letters moves the ring there, as the arrows do.
    if (!model() || search.isEmpty())
        return;
    const int rows = model()->rowCount(rootIndex());
    for (int step = 1; step <= rows; ++step) {
        const int row = (keyboardRow() + step) % rows;
        const QString text = model()->index(row, 0, rootIndex()).data(Qt::DisplayRole).toString();
        if (text.startsWith(search, Qt::CaseInsensitive)) {
            moveRing(row);
            return;
        }
    }
}

void ListView::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    Htk::ListView::selectionChanged(selected, deselected);
    const QModelIndexList added = selected.indexes();
    if (added.isEmpty()) {
        // Deselecting the chosen tile chooses nothing else: it stays chosen.
        // Looked at once the change is complete, since selecting another
        // row may start by clearing the selection.
        QMetaObject::invokeMethod(
            this,
            [this] {
                QItemSelectionModel *selection = selectionModel();
                if (selection && !selection->hasSelection() && currentIndex().isValid())
                    selection->select(currentIndex(), QItemSelectionModel::Select);
            },
            Qt::QueuedConnection);
        return;
    }
    // A click, Enter and the window's own choices make the row current
    // before they select it, and press it themselves.
    const QModelIndex chosen = added.constFirst();
    if (chosen == currentIndex())
        return;
    m_keyboardRow = -1;
    setCurrentIndex(chosen);
    Q_EMIT pressed(chosen);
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

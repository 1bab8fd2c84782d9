// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListView>
#include <QMargins>
#include <QStyledItemDelegate>

namespace Htk {

// Draws list items as rounded tiles: ItemBackground when idle, tinted while
// hovered, the highlight colour when selected; icon then elided text.
class ItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY(ItemDelegate)

public:
    explicit ItemDelegate(QObject *parent = nullptr);
    ~ItemDelegate() override;

    // An invalid size makes items as big as their content needs.
    void setItemSize(const QSize &size) { m_itemSize = size; }
    QSize itemSize() const { return m_itemSize; }
    void setMargins(const QMargins &margins) { m_margins = margins; }
    QMargins margins() const { return m_margins; }
    void setRadius(int radius) { m_radius = radius; }
    int radius() const { return m_radius; }

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QSize m_itemSize;
    QMargins m_margins{10, 0, 10, 0};
    int m_radius = 8;
};

class ListView : public QListView
{
    Q_OBJECT
    Q_DISABLE_COPY(ListView)

public:
    explicit ListView(QWidget *parent = nullptr);
    ~ListView() override;

    // Size of every item; an invalid size lets items size to their content.
    void setItemSize(const QSize &size);
    QSize itemSize() const;
    // Free space around every item (QListView's spacing), so neighbouring
    // items are 2 * spacing apart and the first item is inset by spacing.
    void setItemSpacing(int spacing);
    int itemSpacing() const;
    // Space between an item's edge and its icon and text.
    void setItemMargins(const QMargins &margins);
    QMargins itemMargins() const;
    void setItemRadius(int radius);
    int itemRadius() const;

    ItemDelegate *itemDelegateHtk() const { return m_delegate; }

    using QAbstractScrollArea::setViewportMargins;
    using QAbstractScrollArea::viewportMargins;

private:
    ItemDelegate *m_delegate;
};

} // namespace Htk

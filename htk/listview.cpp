// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/listview.h"

#include "htk/guiapplicationhelper.h"
#include "htk/paintutil.h"
#include "htk/palettehelper.h"

#include <QApplication>
#include <QPainter>

namespace Htk {

ItemDelegate::ItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

ItemDelegate::~ItemDelegate() = default;

QSize ItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // A fixed item size overrides the style's hint, and the margins are then ignored too.
    if (m_itemSize.isValid())
        return m_itemSize;
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.rwidth() += m_margins.left() + m_margins.right();
    // Example: a style hint 20 high with margins 4 and 4 gives 28, which is raised to the 36
    // minimum.
    size.setHeight(qMax(size.height() + m_margins.top() + m_margins.bottom(), 36));
    return size;
}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *view = opt.widget;
    // With a view, the palette comes from PaletteHelper, which carries the toolkit's extra roles
    // such as ItemBackground. Without a view, the option's plain palette is wrapped instead.
    const Palette pal = view ? PaletteHelper::instance()->palette(view) : Palette(opt.palette);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active)  ? QPalette::Active
                                                                             : QPalette::Inactive;
    const bool selected = opt.state & QStyle::State_Selected;
    const bool hover = opt.state & QStyle::State_MouseOver;

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF tile = QRectF(opt.rect).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor background = pal.color(group, Palette::ItemBackground);
    // Selection wins over hover, so a hovered selected item keeps the highlight colour.
    if (selected) {
        background = pal.color(group, QPalette::Highlight);
    } else if (hover) {
        background = PaintUtil::stateColor(background, pal, true, false);
        // Alpha below 40 of 255 counts as nearly transparent, and 8 % of the text colour is
        // blended on top.
        if (background.alpha() < 40) {
            // A nearly transparent item colour would make hover invisible.
            QColor tint = pal.color(QPalette::Active, QPalette::WindowText);
            tint.setAlphaF(0.08);
            background = GuiApplicationHelper::blendColor(background, tint);
        }
    }
    PaintUtil::fillRoundedRect(painter, tile, m_radius, background);

    // Icon and text are laid out inside the margins, while the tile itself fills the whole item
    // rect.
    const QRect content = opt.rect.marginsRemoved(m_margins);
    int textLeft = content.left();
    if (!opt.icon.isNull()) {
        QSize iconSize = opt.decorationSize.isValid() ? opt.decorationSize : QSize(16, 16);
        iconSize = iconSize.boundedTo(content.size());
        // The icon sits at the left and is centred vertically, one pixel lower than the exact
        // centre.
        const QRect iconRect(QPoint(content.left(), content.center().y() - iconSize.height() / 2 + 1), iconSize);
        const QIcon::Mode mode = !(opt.state & QStyle::State_Enabled) ? QIcon::Disabled
                                 : selected                            ? QIcon::Selected
                                                                       : QIcon::Normal;
        if (selected && mode == QIcon::Selected) {
            // Line icons are drawn in the accent colour, which is also the
            // selection colour: recolour them like the text so they stay
            // visible on the highlighted tile.
            const qreal ratio = view ? view->devicePixelRatioF() : 1.0;
            QPixmap glyph = opt.icon.pixmap(iconSize, QIcon::Normal, QIcon::Off);
            glyph.setDevicePixelRatio(ratio);
            QPainter tint(&glyph);
            // SourceIn keeps only the glyph's alpha shape and fills it with HighlightedText.
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(glyph.rect(), pal.color(group, QPalette::HighlightedText));
            tint.end();
            // The pixmap is centred by its logical size. Example: 32x32 device pixels at ratio 2
            // occupy 16x16.
            const QSize shown = glyph.size() / glyph.devicePixelRatio();
            painter->drawPixmap(QRect(QPoint(iconRect.x() + (iconRect.width() - shown.width()) / 2,
                                             iconRect.y() + (iconRect.height() - shown.height()) / 2),
                                      shown),
                                glyph);
        } else {
            opt.icon.paint(painter, iconRect, Qt::AlignCenter, mode, QIcon::Off);
        }
        // Text starts 8 pixels to the right of the icon.
        textLeft = iconRect.right() + 1 + 8;
    }
    if (!opt.text.isEmpty()) {
        const QRect textRect(QPoint(textLeft, content.top()), QPoint(content.right(), content.bottom()));
        painter->setFont(opt.font);
        painter->setPen(pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        // Text is cut with an ellipsis to one line that fits the remaining width.
        const QString shown = QFontMetrics(opt.font).elidedText(opt.text, Qt::ElideRight, textRect.width());
        painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    // A selected item is already marked by its highlight tile, so it gets no focus ring.
    if ((opt.state & QStyle::State_HasFocus) && view && PaintUtil::showFocusRing(view) && !selected) {
        PaintUtil::strokeRoundedRect(painter, tile, m_radius, pal.color(group, QPalette::Highlight), 1.0);
    }
    painter->restore();
}

ListView::ListView(QWidget *parent)
    : QListView(parent)
    , m_delegate(new ItemDelegate(this))
{
    setItemDelegate(m_delegate);
    // Mouse tracking and WA_Hover make the view deliver State_MouseOver, which the delegate uses
    // for the hover tint.
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setUniformItemSizes(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setSpacing(5);
    // The viewport is not filled, so the parent's background shows between the rounded tiles.
    viewport()->setAutoFillBackground(false);
}

ListView::~ListView() = default;

void ListView::setItemSize(const QSize &size)
{
    m_delegate->setItemSize(size);
    // Cached geometry of the view depends on item sizes.
    doItemsLayout();
    viewport()->update();
}

QSize ListView::itemSize() const
{
    return m_delegate->itemSize();
}

void ListView::setItemSpacing(int spacing)
{
    // Negative spacing becomes 0. QListView puts this spacing around every item.
    setSpacing(qMax(0, spacing));
}

int ListView::itemSpacing() const
{
    return spacing();
}

void ListView::setItemMargins(const QMargins &margins)
{
    m_delegate->setMargins(margins);
    viewport()->update();
}

QMargins ListView::itemMargins() const
{
    return m_delegate->margins();
}

void ListView::setItemRadius(int radius)
{
    // A negative radius becomes 0, which gives square tiles.
    m_delegate->setRadius(qMax(0, radius));
    viewport()->update();
}

int ListView::itemRadius() const
{
    return m_delegate->radius();
}

} // namespace Htk

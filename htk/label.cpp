// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/label.h"

#include "htk/paintutil.h"
#include "htk/palettehelper.h"

#include <QEvent>
#include <QTextDocument>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace Htk {

Label::Label(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

Label::Label(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
}

Label::~Label() = default;

void Label::setElideMode(Qt::TextElideMode mode)
{
    if (m_elideMode == mode)
        return;
    m_elideMode = mode;
    updateGeometry();
    update();
}

void Label::setForegroundRole(Palette::ColorType role)
{
    m_extraForeground = (role >= 0 && role < Palette::NColorTypes) ? role : Palette::NColorTypes;
    if (m_extraForeground != Palette::NColorTypes) {
        // Also into the Qt palette, so rich text and the style paint it too.
        const Palette pal = PaletteHelper::instance()->palette(this);
        QPalette p = palette();
        const QPalette::ColorGroup groups[] = {QPalette::Active, QPalette::Inactive, QPalette::Disabled};
        for (auto g : groups)
            p.setBrush(g, QPalette::WindowText, pal.brush(g, m_extraForeground));
        setPalette(p);
        // Without an explicit role Qt derives one from the background
        // (ToolTipText on a tooltip surface, ...), bypassing the colour above.
        QWidget::setForegroundRole(QPalette::WindowText);
    }
    update();
}

bool Label::elides() const
{
    // Rich text, pixmaps and wrapped text have their own layout; eliding
    // applies to a single line of plain text.
    return m_elideMode != Qt::ElideNone && !wordWrap() && pixmap(Qt::ReturnByValue).isNull()
           && !text().isEmpty() && textFormat() != Qt::RichText
           && !(textFormat() == Qt::AutoText && Qt::mightBeRichText(text()));
}

QString Label::displayedText() const
{
    if (!elides())
        return text();
    const QRect cr = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QString single = text();
    single.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return fontMetrics().elidedText(single, m_elideMode, cr.width());
}

QSize Label::minimumSizeHint() const
{
    QSize size = QLabel::minimumSizeHint();
    if (elides()) {
        // Let layouts shrink the label down to the ellipsis.
        const int ellipsis = fontMetrics().horizontalAdvance(QStringLiteral("\u2026"));
        size.setWidth(qMin(size.width(), ellipsis + 2 * margin() + frameWidth() * 2));
    }
    return size;
}

void Label::paintEvent(QPaintEvent *event)
{
    if (!elides()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    const QRect cr = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QStyleOption opt;
    opt.initFrom(this);
    const int flags = QStyle::visualAlignment(layoutDirection(), alignment()) | Qt::TextSingleLine;
    style()->drawItemText(&painter, cr, flags, opt.palette, isEnabled(), displayedText(), foregroundRole());
}

void Label::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::PaletteChange && m_extraForeground != Palette::NColorTypes) {
        // Theme switched: take the extra colour of the new theme.
        const Palette pal = PaletteHelper::instance()->palette(this);
        const QColor wanted = pal.color(QPalette::Active, m_extraForeground);
        if (palette().color(QPalette::Active, QPalette::WindowText) != wanted) {
            QLabel::changeEvent(event);
            setForegroundRole(m_extraForeground);
            return;
        }
    }
    QLabel::changeEvent(event);
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/screenshotpreview.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// Below this many pixels a drag is taken for a click: the whole picture.
constexpr int kMinSelection = 8;

} // namespace

namespace ScreenshotCrop {

// Each edge of the selection is scaled by the ratio image/shown. Example: an image of 1440 x 900
// shown at 720 x 450 gives sx = sy = 2. QRect(10, 20, 100, 50), whose right is 109 and bottom 69,
// maps to left 20, top 40, right int(110 * 2) - 1 = 219 and bottom int(70 * 2) - 1 = 139. That is
// a 200 x 100 part of the image.
QRect imageRect(const QRect &selection, const QSize &shown, const QSize &image)
{
    const QRect whole(QPoint(0, 0), image);
    // Normalizing gives a drag up or to the left a positive size. Clipping to the picture drops
    // the part of a drag that left the label.
    const QRect sel = selection.normalized().intersected(QRect(QPoint(0, 0), shown));
    // The empty-size checks keep the ratios below from dividing by zero. A selection under
    // kMinSelection (8) pixels in either direction counts as the whole image; so do QRect() and
    // the zero-size rect a bare click makes.
    if (shown.isEmpty() || image.isEmpty() || sel.width() < kMinSelection || sel.height() < kMinSelection)
        return whole;
    const double sx = double(image.width()) / shown.width();
    const double sy = double(image.height()) / shown.height();
    // Scaling right() + 1 and bottom() + 1, the first pixel past the selection, and then
    // subtracting 1 keeps QRect's inclusive corners. Neighbouring picture pixels then map to
    // neighbouring image ranges that do not overlap.
    const QRect mapped(QPoint(int(sel.left() * sx), int(sel.top() * sy)),
                       QPoint(int((sel.right() + 1) * sx) - 1, int((sel.bottom() + 1) * sy) - 1));
    // This keeps rounding from reaching past the image's edge.
    return mapped.intersected(whole);
}

} // namespace ScreenshotCrop

ScreenshotPreview::ScreenshotPreview(const QImage &shot, QWidget *parent)
    : QDialog(parent)
    , m_shot(shot)
{
    setWindowTitle(tr("Send a screenshot"));
    setModal(true);
    auto *layout = new QVBoxLayout(this);

    m_hint = new QLabel(this);
    m_hint->setWordWrap(true);
    layout->addWidget(m_hint);

    // The picture fits the screen with room around it.
    QSize room(720, 450);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        room = room.boundedTo(screen->availableSize() * 0.8);
    // m_shot stays at full size and only this copy is scaled. The label is fixed to the copy's
    // size, so m_picture->size() is exactly the shown size that imageRect divides by.
    const QImage shown = m_shot.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_picture = new QLabel(this);
    m_picture->setPixmap(QPixmap::fromImage(shown));
    m_picture->setFixedSize(shown.size());
    m_picture->setCursor(Qt::CrossCursor);
    m_picture->setAccessibleName(tr("Screenshot"));
    m_picture->installEventFilter(this);
    layout->addWidget(m_picture, 0, Qt::AlignCenter);

    auto *buttons = new QHBoxLayout;
    m_whole = new QPushButton(tr("Whole screen"), this);
    // An empty selection is read by imageRect as the whole image.
    connect(m_whole, &QPushButton::clicked, this, [this] { setSelection(QRect()); });
    buttons->addWidget(m_whole);
    buttons->addStretch();
    auto *cancel = new QPushButton(tr("Cancel", "button"), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    m_send = new QPushButton(tr("Send", "button"), this);
    m_send->setDefault(true);
    connect(m_send, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_send);
    layout->addLayout(buttons);
    // This brings the hint and the Whole screen button in line with the empty starting selection.
    updateSelectionText();
}

ScreenshotPreview::~ScreenshotPreview() = default;

QImage ScreenshotPreview::ask(QWidget *parent, const QImage &shot)
{
    // The dialog lives on the stack and exec() blocks until it closes. Cancel and Escape both
    // reject it, which gives a null image.
    ScreenshotPreview preview(shot, parent);
    if (preview.exec() != QDialog::Accepted)
        return QImage();
    return preview.result();
}

QImage ScreenshotPreview::result() const
{
    // This uses the same mapping as the hint, so the size the hint reports is the size that is
    // sent.
    return m_shot.copy(ScreenshotCrop::imageRect(m_selection, m_picture->size(), m_shot.size()));
}

void ScreenshotPreview::setSelection(const QRect &selection)
{
    m_selection = selection.normalized();
    // Repainting on every change lets the overlay follow the drag.
    m_picture->update();
    updateSelectionText();
}

void ScreenshotPreview::updateSelectionText()
{
    const QRect part = ScreenshotCrop::imageRect(m_selection, m_picture->size(), m_shot.size());
    // A tiny selection maps to the whole image too. Then the hint says so and the button is
    // disabled, because there is nothing to reset.
    if (part == QRect(QPoint(0, 0), m_shot.size())) {
        m_hint->setText(tr("The whole screen will be sent. Drag over the picture to send only a part of it."));
        m_whole->setEnabled(false);
    } else {
        m_hint->setText(tr("Only the marked part (%1 × %2) will be sent.").arg(part.width()).arg(part.height()));
        m_whole->setEnabled(true);
    }
}

bool ScreenshotPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Only the picture label's events are handled here; all others go to the base class.
    if (watched != m_picture)
        return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press starts a zero-size selection, which counts as the whole image until the drag
        // passes 8 pixels. Presses with other buttons are still swallowed.
        if (mouse->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragStart = mouse->pos();
            setSelection(QRect(m_dragStart, m_dragStart));
        }
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging)
            setSelection(QRect(m_dragStart, static_cast<QMouseEvent *>(event)->pos()));
        return true;
    case QEvent::MouseButtonRelease:
        // Releasing ends the drag and keeps the selection.
        m_dragging = false;
        return true;
    case QEvent::Paint: {
        // The label draws the picture; the selection is drawn over it, the
        // rest dimmed.
        m_picture->removeEventFilter(this);
        // The filter is taken off while forwarding the paint event. That way the label's own
        // handler draws the pixmap instead of the event coming back into this filter. The filter
        // is put back afterwards.
        QCoreApplication::sendEvent(m_picture, event);
        m_picture->installEventFilter(this);
        const QRect part = ScreenshotCrop::imageRect(m_selection, m_picture->size(), m_shot.size());
        if (part != QRect(QPoint(0, 0), m_shot.size())) {
            QPainter p(m_picture);
            // The outside region is dimmed with black at alpha 110. The 2-pixel frame is pulled in
            // by one pixel so that it stays inside the selection.
            const QRect sel = m_selection.intersected(m_picture->rect());
            QRegion outside(m_picture->rect());
            outside -= sel;
            p.setClipRegion(outside);
            p.fillRect(m_picture->rect(), QColor(0, 0, 0, 110));
            p.setClipping(false);
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawRect(sel.adjusted(0, 0, -1, -1));
        }
        // Returning true stops the label from painting a second time over the overlay.
        return true;
    }
    default:
        return QDialog::eventFilter(watched, event);
    }
}

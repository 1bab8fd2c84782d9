// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QImage>
#include <QRect>

class QLabel;
class QPushButton;

// The part of an image that a selection on its scaled picture stands for.
// shown is the size of the picture as drawn (the image scaled to fit, aspect
// kept); selection is in its coordinates. An empty or tiny selection means
// the whole image.
namespace ScreenshotCrop {
QRect imageRect(const QRect &selection, const QSize &shown, const QSize &image);
}

/*
 * The screenshot before it goes: the picture, a way to keep only a part of
 * it (drag a rectangle over it), and nothing sent until the user says so.
 * Escape or Cancel send nothing.
 */
class ScreenshotPreview : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(ScreenshotPreview)

public:
    explicit ScreenshotPreview(const QImage &shot, QWidget *parent = nullptr);
    ~ScreenshotPreview() override;

    // The picture to send: the selected part, or all of it.
    QImage result() const;
    // The selection in picture coordinates (tests choose one this way).
    void setSelection(const QRect &selection);
    QRect selection() const { return m_selection; }

    // Runs the dialog; a null image when the user cancelled.
    static QImage ask(QWidget *parent, const QImage &shot);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateSelectionText();

    QImage m_shot;
    QLabel *m_picture = nullptr;
    QLabel *m_hint = nullptr;
    QPushButton *m_send = nullptr;
    QPushButton *m_whole = nullptr;
    QRect m_selection;
    QPoint m_dragStart;
    bool m_dragging = false;
};

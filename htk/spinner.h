// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QColor>
#include <QWidget>

class QTimer;

namespace Htk {

// Busy indicator: a ring of dots whose brightness circles while playing.
class Spinner : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(Spinner)

public:
    explicit Spinner(QWidget *parent = nullptr);
    ~Spinner() override;

    bool isPlaying() const;
    // Background painted behind the dots; invalid (the default) paints none.
    void setBackgroundColor(const QColor &color);
    QSize sizeHint() const override;

public Q_SLOTS:
    void start();
    void stop();
    void setPlaying(bool playing);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QTimer *m_timer;
    QColor m_background;
    int m_step = 0;
};

} // namespace Htk

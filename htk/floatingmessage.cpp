// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/floatingmessage.h"

#include "htk/dialogclosebutton.h"
#include "htk/paintutil.h"
#include "htk/palettehelper.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>

namespace Htk {

FloatingMessage::FloatingMessage(MessageType type, QWidget *parent)
    : QFrame(parent)
    , m_type(type)
    , m_iconLabel(new QLabel(this))
    , m_textLabel(new QLabel(this))
    , m_timer(new QTimer(this))
{
    setObjectName(QStringLiteral("htkFloatingMessage"));
    // Every close deletes the message, whether it comes from the timer, the close button or a
    // caller.
    setAttribute(Qt::WA_DeleteOnClose);
    m_iconLabel->setFixedSize(24, 24);
    m_iconLabel->hide();
    m_textLabel->setWordWrap(true);
    // Plain text, so markup in a message is shown as typed.
    m_textLabel->setTextFormat(Qt::PlainText);
    m_textLabel->setMaximumWidth(480);

    auto *layout = new QHBoxLayout(this);
    // A resident message has a smaller right margin, because the close button brings its own
    // space.
    layout->setContentsMargins(14, 8, type == ResidentType ? 6 : 14, 8);
    layout->setSpacing(10);
    layout->addWidget(m_iconLabel);
    layout->addWidget(m_textLabel, 1);
    if (type == ResidentType) {
        m_closeButton = new DialogCloseButton(this);
        m_closeButton->setFixedSize(28, 28);
        m_closeButton->setIconSize(QSize(20, 20));
        layout->addWidget(m_closeButton);
        // closeButtonClicked is emitted before close(), so it always comes before messageClosed.
        connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
            Q_EMIT closeButtonClicked();
            close();
        });
    }

    m_timer->setSingleShot(true);
    // The default duration is 4000 ms; the timer is only started from showEvent, and only for
    // transient messages.
    m_timer->setInterval(4000);
    connect(m_timer, &QTimer::timeout, this, &QWidget::close);
}

FloatingMessage::FloatingMessage(QWidget *parent)
    : FloatingMessage(TransientType, parent)
{
}

FloatingMessage::~FloatingMessage() = default;

void FloatingMessage::setIcon(const QIcon &icon)
{
    m_iconLabel->setPixmap(icon.pixmap(QSize(24, 24)));
    // With a null icon the label is hidden, so no empty 24 px gap remains before the text.
    m_iconLabel->setVisible(!icon.isNull());
}

void FloatingMessage::setMessage(const QString &message)
{
    m_textLabel->setText(message);
    // Word-wrapped labels guess a narrow width; short messages stay on one line.
    int widest = 0;
    for (const QString &line : message.split(QLatin1Char('\n')))
        widest = qMax(widest, m_textLabel->fontMetrics().horizontalAdvance(line));
    // The minimum width is the widest line plus 2, capped at 480. A 300 px line gives 302 and
    // stays on one line; a 700 px line gives 480 and wraps.
    m_textLabel->setMinimumWidth(qMin(widest + 2, m_textLabel->maximumWidth()));
    adjustSize();
}

QString FloatingMessage::message() const
{
    return m_textLabel->text();
}

void FloatingMessage::setDuration(int msec)
{
    // Negative durations become 0.
    m_timer->setInterval(qMax(0, msec));
}

int FloatingMessage::duration() const
{
    return m_timer->interval();
}

void FloatingMessage::setWidget(QWidget *widget)
{
    // The previous widget is deleted; passing null only removes it.
    delete m_widget;
    m_widget = widget;
    if (widget) {
        auto *layout = static_cast<QHBoxLayout *>(this->layout());
        // Index 2 places the widget after the icon and the text, and before the close button of a
        // resident message. The layout built in the constructor is a QHBoxLayout.
        layout->insertWidget(2, widget);
    }
    adjustSize();
}

QSize FloatingMessage::sizeHint() const
{
    QSize size = QFrame::sizeHint();
    // The height is at least 40 px even for a one-line message without an icon.
    size.setHeight(qMax(size.height(), 40));
    return size;
}

void FloatingMessage::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    if (m_type == TransientType)
        m_timer->start();
}

void FloatingMessage::closeEvent(QCloseEvent *event)
{
    // Stopping the timer keeps a pending timeout from closing the message again.
    m_timer->stop();
    Q_EMIT messageClosed();
    QFrame::closeEvent(event);
}

void FloatingMessage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const Palette pal = PaletteHelper::instance()->palette(this);
    // The half-pixel inset puts the 1 px border on pixel centres, so it is drawn crisp and inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor surface = pal.color(QPalette::Active, QPalette::ToolTipBase);
    PaintUtil::fillRoundedRect(&painter, r, 10, surface);
    PaintUtil::strokeRoundedRect(&painter, r, 10, pal.color(QPalette::Active, Palette::FrameBorder));
}

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/successwidget.h"

#include "htk/fontmanager.h"
#include "htk/suggestbutton.h"

#include <QClipboard>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

// The ticket row is built hidden; only setTicketNumber with a non-zero number shows it. The
// message is wrapped once at the end of the constructor, after its font is bound.
SuccessWidget::SuccessWidget(QWidget *parent)
    : QWidget(parent)
{
    setFixedSize(620, 580);
    auto *fonts = Htk::FontManager::instance();
    auto *layout = new QVBoxLayout(this);

    auto *icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("tss_success")).pixmap(QSize(140, 140)));
    auto *title = new QLabel(tr("Submission Successful"), this);
    fonts->bind(title, Htk::FontManager::T5, QFont::DemiBold);
    m_message = new QLabel(tr("Please pay attention to your email, we will send the progress and results there."),
                           this);
    m_message->setAlignment(Qt::AlignHCenter);
    fonts->bind(m_message, Htk::FontManager::T7);

    // The number to quote when asking about the ticket.
    m_number = new QLabel(this);
    m_number->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    fonts->bind(m_number, Htk::FontManager::T6, QFont::DemiBold);
    m_copy = new QPushButton(QIcon::fromTheme(QStringLiteral("edit-copy")), tr("Copy", "button"), this);
    m_copy->setToolTip(tr("Copy the ticket number"));
    m_copy->setAccessibleName(tr("Copy the ticket number"));
    fonts->bind(m_copy, Htk::FontManager::T7);
    auto *numberRow = new QHBoxLayout;
    numberRow->addStretch();
    numberRow->addWidget(m_number);
    numberRow->addSpacing(8);
    numberRow->addWidget(m_copy);
    numberRow->addStretch();
    m_number->hide();
    m_copy->hide();
    // Only the digits go to the clipboard, without the "Ticket number:" text. The button keeps
    // saying "Copied" until setTicketNumber sets "Copy" again.
    connect(m_copy, &QPushButton::clicked, this, [this] {
        QGuiApplication::clipboard()->setText(QString::number(m_ticketNumber));
        m_copy->setText(tr("Copied", "button"));
    });

    auto *writeAgain = new QPushButton(tr("Write Again"), this);
    writeAgain->setFixedWidth(170);
    writeAgain->setFocusPolicy(Qt::NoFocus);
    fonts->bind(writeAgain, Htk::FontManager::T7);
    auto *done = new Htk::SuggestButton(tr("Done", "button"), this);
    done->setFixedWidth(170);
    done->setFocusPolicy(Qt::NoFocus);
    fonts->bind(done, Htk::FontManager::T7);

    layout->addSpacing(85);
    layout->addWidget(icon, 0, Qt::AlignCenter);
    layout->addSpacing(5);
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addSpacing(5);
    layout->addWidget(m_message, 0, Qt::AlignCenter);
    layout->addSpacing(12);
    layout->addLayout(numberRow);
    layout->addStretch();
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(writeAgain);
    buttons->addSpacing(14);
    buttons->addWidget(done);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->addSpacing(1);

    connect(done, &QPushButton::clicked, this, &SuccessWidget::jumpSupportPage);
    connect(writeAgain, &QPushButton::clicked, this, &SuccessWidget::jumpConsultationPage);
    // The font is bound first, because the wrap measures with the label's font at that moment.
    rewrapMessage();
}

// Zero hides both the number and the copy button. Any other number shows them, and the button text
// goes back to "Copy" after an earlier copy.
void SuccessWidget::setTicketNumber(qlonglong number)
{
    m_ticketNumber = number;
    m_number->setText(tr("Ticket number: %1").arg(number));
    m_copy->setText(tr("Copy", "button"));
    m_number->setVisible(number != 0);
    m_copy->setVisible(number != 0);
}

QString SuccessWidget::ticketNumberText() const
{
    return m_number->text();
}

QString SuccessWidget::messageText() const
{
    return m_message->text();
}

// This wraps the label's own current text. wrapText drops the breaks of an earlier wrap first, so
// calling this again after a font change does not pile up breaks.
void SuccessWidget::rewrapMessage()
{
    m_message->setText(wrapText(m_message->text(), QFontMetricsF(m_message->font()), kWrapWidth));
}

// In each round, if the rest from start fits, wrapping stops. Otherwise the shortest prefix of the
// rest that reaches the width is found, and overflow is the index of its last character. The break
// goes after the last space before that character, or at it when there is none. Each prefix is
// measured whole, so the scan is quadratic in the line length, which is acceptable for a short
// message.
QString SuccessWidget::wrapText(const QString &source, const QFontMetricsF &metrics, qreal width, int maxBreaks)
{
    QString text = source;
    text.remove(QLatin1Char('\n'));
    int start = 0;
    for (int round = 0; round < maxBreaks; ++round) {
        if (metrics.horizontalAdvance(text.mid(start)) < width)
            break;
        int overflow = -1;
        for (int end = start + 1; end <= text.size(); ++end) {
            if (metrics.horizontalAdvance(text.mid(start, end - start)) >= width) {
                overflow = end - 1;
                break;
            }
        }
        if (overflow < 0)
            break;
        // lastIndexOf() reads a negative start as counting from the end.
        const int space = overflow > start ? text.lastIndexOf(QLatin1Char(' '), overflow - 1) : -1;
        // The space stays at the end of its line, and the next line starts after the inserted
        // newline. Example: "aaa bbb ccc" at 8.5 characters. The prefix "aaa bbb c" reaches the
        // width, so overflow is 8, the space at 7 is found, and the text becomes "aaa bbb \nccc"
        // with start at 9.
        if (space >= start) {
            text.insert(space + 1, QLatin1Char('\n'));
            start = space + 2;
        } else {
            // A single character wider than the line still has to move on,
            // or the same break would be found again and again.
            const int at = qMax(overflow, start + 1);
            // Example: "abcdefghij" at 3.5 characters. "abcd" reaches the width, so overflow is 3,
            // giving "abc\ndefghij" with start at 4.
            text.insert(at, QLatin1Char('\n'));
            start = at + 1;
        }
    }
    // There are at most maxBreaks newlines. Whatever is left after the last round stays on the
    // last line, however wide it is.
    return text;
}

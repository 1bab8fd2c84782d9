// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QFontMetricsF;
class QLabel;
class QPushButton;

/*
 * Confirmation page after a consultation was submitted.
 */
class SuccessWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SuccessWidget)

public:
    static constexpr qreal kWrapWidth = 610.0;
    static constexpr int kMaxBreaks = 10;

    explicit SuccessWidget(QWidget *parent = nullptr);

    // Re-wraps the message for the label's current font (after font changes).
    void rewrapMessage();
    QString messageText() const;

    // Shows "Ticket number: N" with a button that copies N to the clipboard.
    void setTicketNumber(qlonglong number);
    QString ticketNumberText() const;
    QPushButton *copyButton() const { return m_copy; }

    /*
     * Breaks a text into lines no wider than `width`, preferring to break
     * after the last space that fits; a line without any space is cut
     * before the first character that no longer fits. Existing line
     * breaks are dropped first and at most `maxBreaks` breaks are made, so
     * an overlong rest stays on the last line.
     *   "aaa bbb ccc" at the width of "aaa bbb" -> "aaa bbb \nccc"
     */
    static QString wrapText(const QString &text, const QFontMetricsF &metrics, qreal width,
                            int maxBreaks = kMaxBreaks);

Q_SIGNALS:
    void jumpSupportPage();
    void jumpConsultationPage();

private:
    QLabel *m_message = nullptr;
    QLabel *m_number = nullptr;
    QPushButton *m_copy = nullptr;
    qlonglong m_ticketNumber = 0;
};

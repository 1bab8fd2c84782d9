// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/messagemanager.h"

#include <QFrame>
#include <QIcon>

class QLabel;
class QTimer;

namespace Htk {

class DialogCloseButton;

// A notice floating inside its parent widget.  A transient message deletes
// itself after its duration; a resident one stays until closed.
class FloatingMessage : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY(FloatingMessage)

public:
    enum MessageType { TransientType, ResidentType };
    Q_ENUM(MessageType)

    explicit FloatingMessage(MessageType type = TransientType, QWidget *parent = nullptr);
    explicit FloatingMessage(QWidget *parent);
    ~FloatingMessage() override;

    MessageType messageType() const { return m_type; }
    void setIcon(const QIcon &icon);
    void setMessage(const QString &message);
    QString message() const;
    // Time a transient message stays, in ms (default 4000).
    void setDuration(int msec);
    int duration() const;
    // Extra widget after the text (e.g. a button); owned by the message.
    void setWidget(QWidget *widget);

    QSize sizeHint() const override;

Q_SIGNALS:
    void closeButtonClicked();
    void messageClosed();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    MessageType m_type;
    QLabel *m_iconLabel;
    QLabel *m_textLabel;
    DialogCloseButton *m_closeButton = nullptr;
    QTimer *m_timer;
    QWidget *m_widget = nullptr;
};

} // namespace Htk

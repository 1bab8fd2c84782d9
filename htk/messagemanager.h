// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QIcon>
#include <QMargins>
#include <QObject>

class QWidget;

namespace Htk {

class FloatingMessage;

// Places floating messages inside a parent widget: centred horizontally,
// stacked upwards from the bottom edge less the parent's content margins.
class MessageManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageManager)

public:
    static MessageManager *instance();

    // Shows a transient message; returns it (owned by `parent`).
    FloatingMessage *sendMessage(QWidget *parent, const QIcon &icon, const QString &message);
    void sendMessage(QWidget *parent, FloatingMessage *message);
    // Bottom margin (and sides) kept free between messages and the parent.
    void setContentMargins(QWidget *parent, const QMargins &margins);
    QMargins contentMargins(const QWidget *parent) const;

    // Messages currently shown in `parent`, oldest first.
    QList<FloatingMessage *> messages(const QWidget *parent) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit MessageManager(QObject *parent = nullptr);
    ~MessageManager() override;

    void layoutMessages(QWidget *parent);
};

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDialog>
#include <QIcon>
#include <QList>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace Htk {

class DialogCloseButton;

// Modal message box with an icon, a title, a message and a row of buttons
// added by label.  exec() returns the index of the pressed button, or -1
// when the dialog was closed any other way (close button, Escape, reject()).
class MessageDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageDialog)

public:
    enum ButtonType { ButtonNormal, ButtonWarning, ButtonRecommend };
    Q_ENUM(ButtonType)

    explicit MessageDialog(QWidget *parent = nullptr);
    ~MessageDialog() override;

    void setIcon(const QIcon &icon);
    QIcon icon() const { return m_icon; }
    void setTitle(const QString &title);
    QString title() const;
    void setMessage(const QString &message);
    QString message() const;
    void setWordWrapMessage(bool wrap);

    // Returns the new button's index.  A default button answers Enter.
    int addButton(const QString &text, bool isDefault = false, ButtonType type = ButtonNormal);
    void clearButtons();
    int buttonCount() const { return m_buttons.size(); }
    QAbstractButton *getButton(int index) const;
    void setDefaultButton(int index);

    // Whether closing without a button (close button, Escape) is allowed.
    void setClosable(bool closable);
    bool closable() const { return m_closable; }

    // Extra content between the message and the buttons.
    void addContent(QWidget *widget, Qt::Alignment alignment = Qt::Alignment());

    int clickedButtonIndex() const { return m_clickedIndex; }

    int exec() override;

Q_SIGNALS:
    void buttonClicked(int index, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onButtonClicked(int index);

    QIcon m_icon;
    QLabel *m_iconLabel;
    QLabel *m_titleLabel;
    QLabel *m_messageLabel;
    DialogCloseButton *m_closeButton;
    QVBoxLayout *m_contentLayout;
    QHBoxLayout *m_buttonLayout;
    QList<QAbstractButton *> m_buttons;
    int m_clickedIndex = -1;
    bool m_closable = true;
    QPoint m_dragOffset;
    bool m_dragging = false;
};

} // namespace Htk

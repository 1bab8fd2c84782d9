// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QTimer;

namespace Htk {

class Label;
class Frame;

// Single-line text field with a clear button and an alert state.  The alert
// tints the field; an alert message appears in a bubble just below it (on
// top of the window, so it is not clipped by the field's layout).
class LineEdit : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(LineEdit)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged USER true)
    Q_PROPERTY(bool alert READ isAlert WRITE setAlert NOTIFY alertChanged)

public:
    explicit LineEdit(QWidget *parent = nullptr);
    ~LineEdit() override;

    QLineEdit *lineEdit() const { return m_edit; }
    // The button inside the field that empties it (null when switched off).
    QAbstractButton *clearButton() const;

    QString text() const;
    void setText(const QString &text);
    QString placeholderText() const;
    void setPlaceholderText(const QString &text);
    void setClearButtonEnabled(bool enable);
    bool isClearButtonEnabled() const;
    void setMaxLength(int length);
    int maxLength() const;
    void setReadOnly(bool readOnly);
    bool isReadOnly() const;
    void setEchoMode(QLineEdit::EchoMode mode);
    void setValidator(const QValidator *validator);

    bool isAlert() const { return m_alert; }
    // The alert message is shown for `duration` ms; 0 or less keeps it until
    // hideAlertMessage() or the field is hidden.
    void showAlertMessage(const QString &text, int duration = 3000);
    void hideAlertMessage();
    bool isAlertMessageVisible() const;
    QString alertMessage() const;

    QSize sizeHint() const override;

public Q_SLOTS:
    void setAlert(bool alert);
    void clear();

Q_SIGNALS:
    void alertChanged(bool alert);
    void textChanged(const QString &text);
    void textEdited(const QString &text);
    void editingFinished();
    void returnPressed();
    void focusChanged(bool onFocus);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void placeAlertMessage();
    void nameClearButton();

    QLineEdit *m_edit;
    QPointer<Frame> m_tip;
    Label *m_tipLabel = nullptr;
    QTimer *m_tipTimer;
    bool m_alert = false;
};

} // namespace Htk

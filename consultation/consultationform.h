// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "consultation/ticketsubmission.h"

#include <QList>
#include <QWidget>

class ConnectivityNotice;
class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace Htk {
class CommandLinkButton;
class Frame;
class Label;
class LineEdit;
class Spinner;
class SuggestButton;
class SwitchButton;
class TextEdit;
} // namespace Htk

/*
 * The layout of the Consults page and nothing else: the widgets in the
 * order the form shows them, their fixed sizes and size modes, their
 * enabled state, how a field in error is marked (until it is edited) and
 * where the content's counter sits. MessageConsultation gives them their
 * behaviour.
 */
class ConsultationForm : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ConsultationForm)

public:
    explicit ConsultationForm(QWidget *parent = nullptr);

    // The busy row of a submission's stage: what it waits for, the upload's
    // progress and its cancel button.
    void showStage(TicketSubmission::Stage stage);
    // Bytes of the ticket sent so far, of total (> 0).
    void showUploadProgress(qint64 sent, qint64 total);
    // A passing word under the attachments (a file left out), for a few
    // seconds; clearNotice takes it away at once.
    void showNotice(const QString &text);
    void clearNotice();
    // The counter in the content field's lower right corner.
    void placeCounter();
    // Geometry of the normal (false) or compact (true) size mode.
    void applySizeMode(bool compact);
    // Enabled state of every field and button; the busy row shows while
    // they are disabled.
    void setFieldsEnabled(bool enabled);

    // The widgets of a field (its label first).
    QList<QWidget *> fieldWidgets(TicketSubmission::Field field) const;
    // Marks field as the one in error (and no other); the label turns to
    // the warning colour, a line edit to its alert, and each of its widgets
    // carries the property "fieldError".
    void markField(TicketSubmission::Field field);
    void clearFieldMarks();
    TicketSubmission::Field markedField() const { return m_markedField; }
    // Gives the field's input the keyboard focus.
    void focusField(TicketSubmission::Field field);

    Htk::Frame *topFrame = nullptr;
    Htk::Label *categoryLabel = nullptr;
    QComboBox *systemCombo = nullptr;
    QComboBox *blockCombo = nullptr;
    QComboBox *itemCombo = nullptr;
    Htk::Label *titleLabel = nullptr;
    Htk::LineEdit *titleEdit = nullptr;
    Htk::Label *contentLabel = nullptr;
    Htk::TextEdit *contentEdit = nullptr;
    QLabel *counter = nullptr;
    Htk::CommandLinkButton *addButton = nullptr;
    Htk::Label *sizeHint = nullptr;
    QFrame *attachmentSeparator = nullptr;
    QGridLayout *attachmentGrid = nullptr;
    QLabel *noticeLabel = nullptr;
    QFrame *firstLine = nullptr;
    QFrame *secondLine = nullptr;
    Htk::Frame *logRow = nullptr;
    Htk::Label *logLabel = nullptr;
    Htk::Label *logHint = nullptr;
    Htk::SwitchButton *logSwitch = nullptr;
    Htk::Frame *emailRow = nullptr;
    Htk::Label *emailLabel = nullptr;
    Htk::LineEdit *emailEdit = nullptr;
    Htk::Spinner *spinner = nullptr;
    QLabel *busyLabel = nullptr;
    QProgressBar *progress = nullptr;
    QPushButton *cancelUpload = nullptr;
    QPushButton *previewButton = nullptr;
    QPushButton *myTicketsButton = nullptr;
    QPushButton *historyButton = nullptr;
    // "Capture what just happened", and why a submission could not reach
    // the server (shown only when it could not).
    QPushButton *captureButton = nullptr;
    ConnectivityNotice *connectivity = nullptr;
    QPushButton *resetButton = nullptr;
    Htk::SuggestButton *submitButton = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // Marks that go when their field is edited; the counter's place.
    void followEdits();

    QTimer *m_noticeTimer = nullptr;
    TicketSubmission::Field m_markedField = TicketSubmission::Field::None;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/consultationform.h"

#include "consultation/ticketdraft.h"
#include "diagnostics/connectivitynotice.h"
#include "htk/commandlinkbutton.h"
#include "htk/fontmanager.h"
#include "htk/frame.h"
#include "htk/label.h"
#include "htk/lineedit.h"
#include "htk/spinner.h"
#include "htk/suggestbutton.h"
#include "htk/switchbutton.h"
#include "htk/textedit.h"
#include "platform/system.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The fixed width of the top frame, the log row and the e-mail row alike.
constexpr int kRowWidth = 599;
// The width of each category box before it gives way to its label.
constexpr int kComboWidth = 165;
// How much the fields of a row may narrow for a label that needs more room.
constexpr int kMaxGiveWay = 30;
// How long a notice under the attachments stays.
constexpr int kNoticeMs = 3000;

// What a label took beyond its usual width, which the fields beside it give
// up (never more than kMaxGiveWay; the label elides past that).
int giveWay(const QWidget *label, int usualWidth)
{
    // The label's width comes from elidedLabel; with a usual width of 63, a label at 80 gives back
    // 17, one at 120 only 30, and one at 60 nothing.
    return qBound(0, label->width() - usualWidth, kMaxGiveWay);
}

// The font manager takes the widget under one of its sizes, T5 here and T7 in bindT7.
void bindT5(QWidget *widget)
{
    Htk::FontManager::instance()->bind(widget, Htk::FontManager::T5);
}

void bindT7(QWidget *widget)
{
    Htk::FontManager::instance()->bind(widget, Htk::FontManager::T7);
}


// Names longer than the fixed width end in "…" instead of being cut off
// mid-letter; the list and the tool tip show them whole.
class CategoryCombo : public QComboBox
{
public:
    explicit CategoryCombo(QWidget *parent)
        : QComboBox(parent)
    {
        // The popup shows whole names; only the closed box elides, in paintEvent.
        view()->setTextElideMode(Qt::ElideNone);
        connect(this, &QComboBox::currentTextChanged, this, [this](const QString &text) {
            // WhiteSpaceNoWrap keeps a long name on one tool-tip line; an empty choice clears the
            // tip.
            setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
            // The popup grows to the widest entry plus 24 px, never narrower than the box itself.
            view()->setMinimumWidth(qMax(width(), view()->sizeHintForColumn(0) + 24));
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        // The frame and arrow are drawn first; the label is drawn last, with its text cut to fit.
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        // The edit field's rectangle is the room the text is elided to.
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        // An empty box shows its placeholder in the palette's placeholder colour, elided like a
        // name.
        if (option.currentText.isEmpty() && !placeholderText().isEmpty()) {
            option.currentText = placeholderText();
            option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        }
        option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, text.width());
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

Htk::Label *elidedLabel(const QString &text, int width, QWidget *parent)
{
    // The text doubles as the tool tip, so an elided label can still be read whole.
    auto *label = new Htk::Label(text, parent);
    label->setToolTip(text);
    label->setElideMode(Qt::ElideRight);
    // Bound before the width is measured, so the measure uses the label's own font. With width 63,
    // a text 50 px wide gets 63, one of 76 px gets 80 (4 px spare), and one of 100 px stops at 93.
    // A width of 0, as for the log label, leaves the width free.
    bindT5(label);
    // The given width, or more where the text needs it (a wide system font):
    // the fields beside give way a little rather than the label being cut.
    if (width > 0)
        label->setFixedWidth(qBound(width, QFontMetrics(label->font()).horizontalAdvance(text) + 4, width + kMaxGiveWay));
    return label;
}

QFrame *horizontalLine(QWidget *parent, int width)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setLineWidth(1);
    line->setFixedSize(width, 1);
    // A plain HLine is drawn in WindowText, so that role is given the palette's Mid colour.
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

} // namespace

ConsultationForm::ConsultationForm(QWidget *parent)
    : QWidget(parent)
{

    // --- top frame: category, title, content and attachments
    topFrame = new Htk::Frame;
    topFrame->setFixedWidth(kRowWidth);
    // The title and content fields below turn their own drops off, so a drop over them goes on to
    // this frame instead of inserting text.
    topFrame->setAcceptDrops(true);

    categoryLabel = elidedLabel(tr("Category"), 63, topFrame);
    // The boxes are made after categoryLabel, whose fixed width they read.
    const auto makeCombo = [this] {
        auto *combo = new CategoryCombo(topFrame);
        // The three boxes share what the label took, each giving a third rounded up: 17 px taken
        // gives (17+2)/3 = 6 each, 18 in all; 30 gives 10 each, so every box is at least 155 px.
        combo->setFixedWidth(kComboWidth - (giveWay(categoryLabel, 63) + 2) / 3);
        combo->setFocusPolicy(Qt::NoFocus);
        bindT5(combo);
        return combo;
    };
    systemCombo = makeCombo();
    blockCombo = makeCombo();
    itemCombo = makeCombo();
    // Named by the row's label (the first) and by their level: without it a
    // screen reader names them by their current item alone.
    categoryLabel->setBuddy(systemCombo);
    systemCombo->setAccessibleName(tr("Category"));
    // The second and third box have no label on screen; these, never shown,
    // name them to screen readers (which take a box's name from its label).
    const QList<QPair<QComboBox *, QString>> levels{{blockCombo, tr("Category, second level")},
                                                    {itemCombo, tr("Category, third level")}};
    for (const auto &level : levels) {
        // Parented to topFrame so they live as long as the boxes, yet hidden and placed in no
        // layout.
        auto *label = new QLabel(level.second, topFrame);
        label->setBuddy(level.first);
        label->hide();
        level.first->setAccessibleName(level.second);
    }
    auto *categoryRow = new QHBoxLayout;
    categoryRow->setContentsMargins(10, 0, 10, 0);
    categoryRow->setSpacing(0);
    categoryRow->addWidget(categoryLabel);
    // The stretch pushes the boxes to the right edge, whatever width the label took.
    categoryRow->addStretch();
    categoryRow->addWidget(systemCombo);
    categoryRow->addSpacing(9);
    categoryRow->addWidget(blockCombo);
    categoryRow->addSpacing(9);
    categoryRow->addWidget(itemCombo);

    titleLabel = elidedLabel(tr("Title"), 62, topFrame);
    titleEdit = new Htk::LineEdit(topFrame);
    // The title field narrows by what its label took beyond 62.
    titleEdit->setFixedWidth(512 - giveWay(titleLabel, 62));
    titleEdit->setPlaceholderText(tr("(Required) Input the title you want to consult or suggest"));
    titleEdit->setMaxLength(TicketDraft::kTitleMaxLength);
    // Htk::LineEdit wraps a QLineEdit; drops and the screen-reader name go on that inner field.
    titleEdit->lineEdit()->setAcceptDrops(false);
    titleEdit->lineEdit()->setAccessibleName(tr("Title"));
    bindT5(titleEdit);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(10, 0, 10, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(titleLabel);
    titleRow->addStretch();
    titleRow->addWidget(titleEdit);

    contentLabel = elidedLabel(tr("Content"), 63, topFrame);
    contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    contentEdit = new Htk::TextEdit(topFrame);
    // The content field narrows by what its label took beyond 63; its height stays fixed.
    contentEdit->setFixedSize(511 - giveWay(contentLabel, 63), 172);
    contentEdit->setAcceptRichText(false);
    contentEdit->setPlaceholderText(tr("(Required)\n* Please write the detailed description\n* You can attach "
                                         "screenshots, videos, and GIFs (using Screen Capture)"));
    contentEdit->setAcceptDrops(false);
    contentEdit->setAccessibleName(tr("Content"));
    bindT5(contentEdit);
    // A child of the content field, so it is drawn over it; mouse events pass through to the text
    // beneath. Its text starts at the count for an empty field.
    counter = new QLabel(TicketDraft::counterText(0), contentEdit);
    counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter->setMinimumSize(80, 22);
    counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    bindT7(counter);
    auto *contentRow = new QHBoxLayout;
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    // The label keeps to the top beside the tall field.
    contentRow->addWidget(contentLabel, 0, Qt::AlignTop);
    contentRow->addStretch();
    contentRow->addWidget(contentEdit);

    addButton = new Htk::CommandLinkButton(tr("Add attachments"), topFrame);
    addButton->setFocusPolicy(Qt::NoFocus);
    bindT7(addButton);
    sizeHint = new Htk::Label(tr("(Each one ≤ 10 MB)"), topFrame);
    sizeHint->setForegroundRole(Htk::Palette::TextTips);
    bindT7(sizeHint);
    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 0, 0, 0);
    addRow->addStretch();
    addRow->addWidget(addButton);
    addRow->addWidget(sizeHint);

    // Starts hidden and sits right-aligned above the attachment grid.
    attachmentSeparator = horizontalLine(topFrame, 514);
    attachmentSeparator->hide();
    attachmentGrid = new QGridLayout;
    attachmentGrid->setHorizontalSpacing(10);
    attachmentGrid->setVerticalSpacing(10);
    attachmentGrid->setContentsMargins(0, 5, 0, 10);
    // Frames gather at the top right of the grid.
    attachmentGrid->setAlignment(Qt::AlignRight | Qt::AlignTop);

    // Hidden until showNotice, and hidden again by the notice timer.
    noticeLabel = new QLabel(topFrame);
    noticeLabel->setStyleSheet(QStringLiteral("color:#FF5736;"));
    noticeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    noticeLabel->hide();
    bindT7(noticeLabel);

    auto *contentBlock = new QVBoxLayout;
    contentBlock->setContentsMargins(10, 3, 9, 0);
    contentBlock->setSpacing(4);
    contentBlock->addLayout(contentRow);
    contentBlock->addLayout(addRow);
    contentBlock->addWidget(attachmentSeparator, 0, Qt::AlignRight);
    contentBlock->addLayout(attachmentGrid);
    contentBlock->addWidget(noticeLabel);

    auto *topLayout = new QVBoxLayout(topFrame);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addSpacing(4);
    topLayout->addLayout(categoryRow);
    topLayout->addSpacing(12);
    topLayout->addLayout(titleRow);
    topLayout->addSpacing(14);
    topLayout->addLayout(contentBlock);
    // In no layout: applySizeMode places them by hand, 5 px left of the frame and wider than it.
    firstLine = horizontalLine(topFrame, 620);
    secondLine = horizontalLine(topFrame, 620);

    // --- log row
    logRow = new Htk::Frame;
    logRow->setFixedWidth(kRowWidth);
    // Width 0: the label sizes to its text with no fixed width.
    logLabel = elidedLabel(tr("Upload log"), 0, logRow);
    const QString hint = tr("(Your personal information will not be collected when uploading logs)");
    logHint = new Htk::Label(hint, logRow);
    logHint->setToolTip(hint);
    logHint->setFixedHeight(18);
    logHint->setElideMode(Qt::ElideRight);
    logHint->setForegroundRole(Htk::Palette::TextTips);
    bindT7(logHint);
    logSwitch = new Htk::SwitchButton(logRow);
    // The switch takes the keyboard focus: Space turns it as a click does.
    logSwitch->setAccessibleName(tr("Upload log"));
    auto *logLayout = new QHBoxLayout(logRow);
    logLayout->setContentsMargins(10, 0, 10, 0);
    logLayout->addWidget(logLabel);
    // Stretch 1 gives the hint the room left over, which it fills or elides into.
    logLayout->addWidget(logHint, 1);
    logLayout->addStretch();
    logLayout->addWidget(logSwitch);

    // --- e-mail row
    emailRow = new Htk::Frame;
    emailRow->setFixedWidth(kRowWidth);
    emailLabel = elidedLabel(tr("E-mail"), 60, emailRow);
    emailEdit = new Htk::LineEdit(emailRow);
    // Narrows by what the e-mail label took beyond 60.
    emailEdit->setFixedWidth(511 - giveWay(emailLabel, 60));
    emailEdit->setPlaceholderText(tr("(Required) Write down your email to get the progress timely"));
    emailEdit->setClearButtonEnabled(true);
    emailEdit->lineEdit()->setAcceptDrops(false);
    emailEdit->lineEdit()->setAccessibleName(tr("E-mail"));
    bindT5(emailEdit);
    auto *emailLayout = new QHBoxLayout(emailRow);
    emailLayout->setContentsMargins(10, 0, 10, 0);
    emailLayout->addWidget(emailLabel);
    emailLayout->addStretch();
    emailLayout->addWidget(emailEdit);

    // --- busy row: spinner and text, upload progress with its cancel button
    auto *busyRow = new QFrame;
    spinner = new Htk::Spinner(busyRow);
    spinner->setMinimumSize(32, 32);
    spinner->hide();
    // Spinner and text are shown only while setFieldsEnabled(false) holds the form.
    busyLabel = new QLabel(tr("Please waiting..."), busyRow);
    busyLabel->hide();
    bindT7(busyLabel);
    progress = new QProgressBar(busyRow);
    progress->setFixedWidth(300);
    progress->setTextVisible(true);
    // Progress bar and Cancel appear only at the Uploading stage, through showStage.
    progress->hide();
    bindT7(progress);
    cancelUpload = new QPushButton(tr("Cancel", "button"), busyRow);
    cancelUpload->hide();
    bindT7(cancelUpload);
    auto *busyLayout = new QVBoxLayout(busyRow);
    auto *busyTop = new QHBoxLayout;
    busyTop->addStretch();
    busyTop->addWidget(spinner);
    busyTop->addWidget(busyLabel);
    busyTop->addStretch();
    auto *busyBottom = new QHBoxLayout;
    busyBottom->addStretch();
    busyBottom->addWidget(progress);
    busyBottom->addWidget(cancelUpload);
    busyBottom->addStretch();
    busyLayout->addLayout(busyTop);
    busyLayout->addLayout(busyBottom);

    // --- scroll area with the form
    auto *formWidget = new QWidget;
    auto *formLayout = new QVBoxLayout(formWidget);
    formLayout->setContentsMargins(9, 9, 9, 9);
    formLayout->setSpacing(0);
    formLayout->addWidget(topFrame);
    formLayout->addSpacing(6);
    formLayout->addWidget(logRow);
    formLayout->addSpacing(6);
    formLayout->addWidget(emailRow);
    // Stretches above and below centre the busy row in the height left over.
    formLayout->addStretch();
    formLayout->addWidget(busyRow);
    formLayout->addStretch();
    auto *scroll = new QScrollArea(this);
    // The fields inside take the focus; the area itself is no tab stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Resizable, so the form follows the viewport's width and scrolls only vertically.
    scroll->setWidgetResizable(true);
    scroll->setWidget(formWidget);
    // Neither the viewport nor the form fills its background, so the page behind shows through.
    scroll->viewport()->setAutoFillBackground(false);
    formWidget->setAutoFillBackground(false);

    // --- buttons
    previewButton = new QPushButton(tr("What is sent?", "button"), this);
    previewButton->setFocusPolicy(Qt::NoFocus);
    previewButton->setFlat(true);
    previewButton->setToolTip(tr("Show exactly what leaves this computer with the ticket"));
    bindT7(previewButton);
    myTicketsButton = new QPushButton(tr("My tickets", "button"), this);
    myTicketsButton->setFocusPolicy(Qt::NoFocus);
    myTicketsButton->setFlat(true);
    myTicketsButton->setToolTip(tr("The tickets sent from this computer"));
    bindT7(myTicketsButton);
    historyButton = new QPushButton(tr("History", "button"), this);
    historyButton->setFocusPolicy(Qt::NoFocus);
    historyButton->setFlat(true);
    historyButton->setToolTip(tr("Every conversation and ticket, searchable"));
    bindT7(historyButton);
    captureButton = new QPushButton(tr("Capture what just happened"), this);
    // Unlike the other buttons, this one is reached with Tab.
    captureButton->setFocusPolicy(Qt::TabFocus);
    captureButton->setFlat(true);
    captureButton->setToolTip(tr("Attach the system log of the last minutes, with personal details replaced"));
    captureButton->setAccessibleName(tr("Capture what just happened"));
    bindT7(captureButton);
    connectivity = new ConnectivityNotice(this);
    connectivity->hide();
    resetButton = new QPushButton(tr("Reset", "button"), this);
    resetButton->setFixedWidth(170);
    resetButton->setFocusPolicy(Qt::NoFocus);
    bindT5(resetButton);
    submitButton = new Htk::SuggestButton(tr("Submit", "button"), this);
    submitButton->setFixedWidth(170);
    submitButton->setFocusPolicy(Qt::NoFocus);
    bindT5(submitButton);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(resetButton);
    buttons->addSpacing(17);
    buttons->addWidget(submitButton);
    buttons->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(1, 1, 1, 1);
    page->setSpacing(0);
    page->addWidget(scroll);
    auto *links = new QHBoxLayout;
    links->addStretch();
    links->addWidget(captureButton);
    links->addWidget(myTicketsButton);
    links->addWidget(historyButton);
    links->addWidget(previewButton);
    page->addLayout(links);
    page->addWidget(connectivity);
    page->addLayout(buttons);
    page->addSpacing(8);

    // Restarted by each showNotice, so a notice stays kNoticeMs after the latest one.
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    m_noticeTimer->setInterval(kNoticeMs);
    connect(m_noticeTimer, &QTimer::timeout, noticeLabel, &QWidget::hide);

    // Connections are made last, once every widget they touch exists.
    followEdits();
}

void ConsultationForm::followEdits()
{
    // A mark goes once its field is edited.
    connect(emailEdit, &Htk::LineEdit::textChanged, this, [this] {
        // The e-mail alert goes on any edit, whichever field is marked.
        if (emailEdit->isAlert())
            emailEdit->setAlert(false);
        if (m_markedField == TicketSubmission::Field::Email)
            clearFieldMarks();
    });
    connect(titleEdit, &Htk::LineEdit::textChanged, this, [this] {
        if (m_markedField == TicketSubmission::Field::Title)
            clearFieldMarks();
    });
    connect(contentEdit, &QTextEdit::textChanged, this, [this] {
        if (m_markedField == TicketSubmission::Field::Content)
            clearFieldMarks();
    });
    connect(itemCombo, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        // Filling the item box anew passes through empty text, which keeps the category mark; only
        // a real choice clears it.
        if (m_markedField == TicketSubmission::Field::Category && !text.isEmpty())
            clearFieldMarks();
    });
    // The counter stays in the content field's corner.
    contentEdit->installEventFilter(this);
    // The counter's size follows the font, so a font change places it anew.
    connect(Htk::FontManager::instance(), &Htk::FontManager::fontChanged, this, &ConsultationForm::placeCounter);
}

bool ConsultationForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == contentEdit && event->type() == QEvent::Resize)
        placeCounter();
    // The base result is returned, so the content field still gets every event.
    return QWidget::eventFilter(watched, event);
}

void ConsultationForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The form's own resize also places the counter again.
    placeCounter();
}

void ConsultationForm::showNotice(const QString &text)
{
    noticeLabel->setText(text);
    noticeLabel->show();
    m_noticeTimer->start();
}

void ConsultationForm::clearNotice()
{
    // Stopped so no timeout from an earlier notice stays pending.
    m_noticeTimer->stop();
    noticeLabel->clear();
    noticeLabel->hide();
}

void ConsultationForm::showStage(TicketSubmission::Stage stage)
{
    // The first two stages change only the busy text. Uploading shows a busy bar (range 0 to 0)
    // until showUploadProgress sets a real range. Every other stage hides the bar and Cancel.
    switch (stage) {
    case TicketSubmission::Stage::ExportingLog:
        busyLabel->setText(tr("Collecting the system log..."));
        break;
    case TicketSubmission::Stage::CheckingServer:
        busyLabel->setText(tr("Please waiting..."));
        break;
    case TicketSubmission::Stage::Uploading:
        progress->setRange(0, 0);
        progress->setFormat(QString());
        progress->show();
        cancelUpload->show();
        break;
    default:
        progress->hide();
        cancelUpload->hide();
        break;
    }
}

void ConsultationForm::showUploadProgress(qint64 sent, qint64 total)
{
    // Scaled to kilobytes: a progress bar counts in int.
    progress->setRange(0, int(qMax<qint64>(1, total / 1024)));
    progress->setValue(int(qMin(sent, total) / 1024));
    progress->setFormat(tr("%1 of %2 sent").arg(System::formatSize(qulonglong(sent), true),
                                                System::formatSize(qulonglong(total), true)));
}

void ConsultationForm::placeCounter()
{
    // Resized to its text in the current font before its width is used.
    counter->adjustSize();
    // Kept 11 px from the field's right edge, whatever width the row gave it.
    counter->move(contentEdit->width() - counter->width() - 11,
                    contentEdit->height() - counter->fontMetrics().height() - 4);
}

void ConsultationForm::applySizeMode(bool compact)
{
    firstLine->move(-5, compact ? 36 : 48);
    secondLine->move(-5, compact ? 73 : 97);
    const int rowHeight = compact ? 36 : 48;
    logRow->setFixedHeight(rowHeight);
    emailRow->setFixedHeight(rowHeight);
    for (QComboBox *combo : {systemCombo, blockCombo, itemCombo})
        combo->setFixedHeight(compact ? 26 : 38);
    // The counter is placed anew after the sizes change.
    placeCounter();
}

void ConsultationForm::setFieldsEnabled(bool enabled)
{
    // The capture, tickets and history links and the Cancel button are not in this list and keep
    // their state.
    const QList<QWidget *> widgets = {categoryLabel, titleLabel,  contentLabel, emailLabel,   logLabel,
                                      logHint,       systemCombo, blockCombo,   itemCombo,    titleEdit,
                                      contentEdit,   emailEdit,   counter,      addButton,    sizeHint,
                                      noticeLabel,   logSwitch,   submitButton, resetButton, previewButton};
    for (QWidget *widget : widgets)
        widget->setEnabled(enabled);
    // Spinner and busy text are visible exactly while the fields are disabled.
    spinner->setVisible(!enabled);
    busyLabel->setVisible(!enabled);
    if (enabled) {
        spinner->stop();
        // The busy text goes back to its default, since showStage may have changed it.
        busyLabel->setText(tr("Please waiting..."));
    } else {
        spinner->start();
    }
}

QList<QWidget *> ConsultationForm::fieldWidgets(TicketSubmission::Field field) const
{
    // The label comes first and the field taking input second; focusField relies on that order.
    switch (field) {
    case TicketSubmission::Field::Category:
        return {categoryLabel, systemCombo, blockCombo, itemCombo};
    case TicketSubmission::Field::Title:
        return {titleLabel, titleEdit};
    case TicketSubmission::Field::Content:
        return {contentLabel, contentEdit};
    case TicketSubmission::Field::Email:
        return {emailLabel, emailEdit};
    case TicketSubmission::Field::Log:
        return {logLabel, logSwitch};
    case TicketSubmission::Field::None:
        break;
    }
    return {};
}

void ConsultationForm::markField(TicketSubmission::Field field)
{
    // Earlier marks go first, so at most one field is marked at a time.
    clearFieldMarks();
    m_markedField = field;
    const QList<QWidget *> widgets = fieldWidgets(field);
    for (QWidget *widget : widgets) {
        // Read by tests and shown by the label's colour and the edit's alert.
        widget->setProperty("fieldError", true);
        // Only labels change colour; the other widgets get just the property.
        if (auto *label = qobject_cast<Htk::Label *>(widget))
            label->setForegroundRole(Htk::Palette::TextWarning);
    }
    // Only title and e-mail have an alert state; the other fields show the mark by their label.
    if (field == TicketSubmission::Field::Title)
        titleEdit->setAlert(true);
    else if (field == TicketSubmission::Field::Email)
        emailEdit->setAlert(true);
}

void ConsultationForm::clearFieldMarks()
{
    if (m_markedField == TicketSubmission::Field::None)
        return;
    // Undoes what markField did for the marked field: the property is removed and labels go back
    // to WindowText.
    for (QWidget *widget : fieldWidgets(m_markedField)) {
        widget->setProperty("fieldError", QVariant());
        if (auto *label = qobject_cast<Htk::Label *>(widget))
            label->setForegroundRole(QPalette::WindowText);
    }
    // Only the title alert is turned off here; the e-mail alert goes when its text changes.
    if (m_markedField == TicketSubmission::Field::Title)
        titleEdit->setAlert(false);
    // None again, so a second call returns at once.
    m_markedField = TicketSubmission::Field::None;
}

void ConsultationForm::focusField(TicketSubmission::Field field)
{
    const QList<QWidget *> widgets = fieldWidgets(field);
    // None gives an empty list, and nothing gets the focus.
    if (widgets.size() < 2)
        return;
    QWidget *target = widgets.at(1);
    // For a line edit the inner QLineEdit takes the focus; for Category it is the first box, for
    // Log the switch.
    if (auto *edit = qobject_cast<Htk::LineEdit *>(target))
        target = edit->lineEdit();
    target->setFocus(Qt::OtherFocusReason);
}


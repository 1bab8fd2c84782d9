// SPDX-License-Identifier: GPL-3.0-or-later
#include "consultation/messageconsultation.h"

#include "common/logcategory.h"
#include "consultation/enclosureframe.h"
#include "consultation/journalexport.h"
#include "consultation/myticketsdialog.h"
#include "consultation/submissionpreview.h"
#include "consultation/ticketrecord.h"
#include "platform/localaccount.h"
#include "htk/commandlinkbutton.h"
#include "htk/filedialog.h"
#include "htk/fontmanager.h"
#include "htk/frame.h"
#include "htk/label.h"
#include "htk/lineedit.h"
#include "htk/messagedialog.h"
#include "htk/spinner.h"
#include "htk/suggestbutton.h"
#include "htk/switchbutton.h"
#include "htk/textedit.h"
#include "platform/dbusinterface.h"
#include "platform/system.h"
#include "server/dnetstate.h"
#include "supportdata/devicetree.h"

#include <functional>

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QAbstractItemView>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace {

constexpr int kRowWidth = 599;
constexpr int kComboWidth = 165;
// How much the fields of a row may narrow for a label that needs more room.
constexpr int kMaxGiveWay = 30;

// What a label took beyond its usual width, which the fields beside it give
// up (never more than kMaxGiveWay; the label elides past that).
int giveWay(const QWidget *label, int usualWidth)
{
    return qBound(0, label->width() - usualWidth, kMaxGiveWay);
}

void bindT5(QWidget *widget)
{
    Htk::FontManager::instance()->bind(widget, Htk::FontManager::T5);
}

void bindT7(QWidget *widget)
{
    Htk::FontManager::instance()->bind(widget, Htk::FontManager::T7);
}

// Runs an action after each resize of the object it watches.
class ResizeFollower : public QObject
{
public:
    ResizeFollower(std::function<void()> action, QObject *parent)
        : QObject(parent)
        , m_action(std::move(action))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            m_action();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

// Names longer than the fixed width end in "…" instead of being cut off
// mid-letter; the list and the tool tip show them whole.
class CategoryCombo : public QComboBox
{
public:
    explicit CategoryCombo(QWidget *parent)
        : QComboBox(parent)
    {
        view()->setTextElideMode(Qt::ElideNone);
        connect(this, &QComboBox::currentTextChanged, this, [this](const QString &text) {
            setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap));
            view()->setMinimumWidth(qMax(width(), view()->sizeHintForColumn(0) + 24));
        });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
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
    auto *label = new Htk::Label(text, parent);
    label->setToolTip(text);
    label->setElideMode(Qt::ElideRight);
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
    QPalette palette = line->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

} // namespace

MessageConsultation::MessageConsultation(Devicetree *store, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_export(new JournalExport(this))
    , m_submission(new TicketSubmission(this))
{
    m_attachments.setArchivePath(m_export->archivePath());
    m_treeWait = new QTimer(this);
    m_treeWait->setSingleShot(true);
    m_treeWait->setInterval(kTreeWaitMs);
    initUI();
    initConnections();
    updateComboBox();
    fontChangedSlots();
}

MessageConsultation::~MessageConsultation() = default;

void MessageConsultation::initUI()
{
    setAcceptDrops(true);

    // --- top frame: category, title, content and attachments
    m_topFrame = new Htk::Frame;
    m_topFrame->setFixedWidth(kRowWidth);
    m_topFrame->setAcceptDrops(true);

    m_categoryLabel = elidedLabel(tr("Category"), 63, m_topFrame);
    const auto makeCombo = [this] {
        auto *combo = new CategoryCombo(m_topFrame);
        combo->setFixedWidth(kComboWidth - (giveWay(m_categoryLabel, 63) + 2) / 3);
        combo->setFocusPolicy(Qt::NoFocus);
        bindT5(combo);
        return combo;
    };
    m_systemCombo = makeCombo();
    m_blockCombo = makeCombo();
    m_itemCombo = makeCombo();
    // Named by the row's label (the first) and by their level: without it a
    // screen reader names them by their current item alone.
    m_categoryLabel->setBuddy(m_systemCombo);
    m_systemCombo->setAccessibleName(tr("Category"));
    m_blockCombo->setAccessibleName(tr("Category, second level"));
    m_itemCombo->setAccessibleName(tr("Category, third level"));
    auto *categoryRow = new QHBoxLayout;
    categoryRow->setContentsMargins(10, 0, 10, 0);
    categoryRow->setSpacing(0);
    categoryRow->addWidget(m_categoryLabel);
    categoryRow->addStretch();
    categoryRow->addWidget(m_systemCombo);
    categoryRow->addSpacing(9);
    categoryRow->addWidget(m_blockCombo);
    categoryRow->addSpacing(9);
    categoryRow->addWidget(m_itemCombo);

    m_titleLabel = elidedLabel(tr("Title"), 62, m_topFrame);
    m_titleEdit = new Htk::LineEdit(m_topFrame);
    m_titleEdit->setFixedWidth(512 - giveWay(m_titleLabel, 62));
    m_titleEdit->setPlaceholderText(tr("(Required) Input the title you want to consult or suggest"));
    m_titleEdit->setMaxLength(TicketDraft::kTitleMaxLength);
    m_titleEdit->lineEdit()->setAcceptDrops(false);
    m_titleEdit->lineEdit()->setAccessibleName(tr("Title"));
    bindT5(m_titleEdit);
    auto *titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(10, 0, 10, 0);
    titleRow->setSpacing(0);
    titleRow->addWidget(m_titleLabel);
    titleRow->addStretch();
    titleRow->addWidget(m_titleEdit);

    m_contentLabel = elidedLabel(tr("Content"), 63, m_topFrame);
    m_contentLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_contentEdit = new Htk::TextEdit(m_topFrame);
    m_contentEdit->setFixedSize(511 - giveWay(m_contentLabel, 63), 172);
    m_contentEdit->setAcceptRichText(false);
    m_contentEdit->setPlaceholderText(tr("(Required)\n* Please write the detailed description\n* You can attach "
                                         "screenshots, videos, and GIFs (using Screen Capture)"));
    m_contentEdit->setAcceptDrops(false);
    m_contentEdit->setAccessibleName(tr("Content"));
    bindT5(m_contentEdit);
    m_counter = new QLabel(TicketDraft::counterText(0), m_contentEdit);
    m_counter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_counter->setMinimumSize(80, 22);
    m_counter->setAttribute(Qt::WA_TransparentForMouseEvents);
    bindT7(m_counter);
    m_contentEdit->installEventFilter(new ResizeFollower([this] { placeCounter(); }, m_contentEdit));
    auto *contentRow = new QHBoxLayout;
    contentRow->setContentsMargins(0, 0, 0, 0);
    contentRow->setSpacing(0);
    contentRow->addWidget(m_contentLabel, 0, Qt::AlignTop);
    contentRow->addStretch();
    contentRow->addWidget(m_contentEdit);

    m_addButton = new Htk::CommandLinkButton(tr("Add attachments"), m_topFrame);
    m_addButton->setFocusPolicy(Qt::NoFocus);
    bindT7(m_addButton);
    m_sizeHint = new Htk::Label(tr("(Each one ≤ 10 MB)"), m_topFrame);
    m_sizeHint->setForegroundRole(Htk::Palette::TextTips);
    bindT7(m_sizeHint);
    auto *addRow = new QHBoxLayout;
    addRow->setContentsMargins(0, 0, 0, 0);
    addRow->addStretch();
    addRow->addWidget(m_addButton);
    addRow->addWidget(m_sizeHint);

    m_attachmentSeparator = horizontalLine(m_topFrame, 514);
    m_attachmentSeparator->hide();
    m_attachmentGrid = new QGridLayout;
    m_attachmentGrid->setHorizontalSpacing(10);
    m_attachmentGrid->setVerticalSpacing(10);
    m_attachmentGrid->setContentsMargins(0, 5, 0, 10);
    m_attachmentGrid->setAlignment(Qt::AlignRight | Qt::AlignTop);

    m_noticeLabel = new QLabel(m_topFrame);
    m_noticeLabel->setStyleSheet(QStringLiteral("color:#FF5736;"));
    m_noticeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_noticeLabel->hide();
    bindT7(m_noticeLabel);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setInterval(kNoticeTimeoutMs);

    auto *contentBlock = new QVBoxLayout;
    contentBlock->setContentsMargins(10, 3, 9, 0);
    contentBlock->setSpacing(4);
    contentBlock->addLayout(contentRow);
    contentBlock->addLayout(addRow);
    contentBlock->addWidget(m_attachmentSeparator, 0, Qt::AlignRight);
    contentBlock->addLayout(m_attachmentGrid);
    contentBlock->addWidget(m_noticeLabel);

    auto *topLayout = new QVBoxLayout(m_topFrame);
    topLayout->setContentsMargins(0, 0, 0, 0);
    topLayout->setSpacing(0);
    topLayout->addSpacing(4);
    topLayout->addLayout(categoryRow);
    topLayout->addSpacing(12);
    topLayout->addLayout(titleRow);
    topLayout->addSpacing(14);
    topLayout->addLayout(contentBlock);
    m_firstLine = horizontalLine(m_topFrame, 620);
    m_secondLine = horizontalLine(m_topFrame, 620);

    // --- log row
    m_logRow = new Htk::Frame;
    m_logRow->setFixedWidth(kRowWidth);
    m_logLabel = elidedLabel(tr("Upload log"), 0, m_logRow);
    const QString hint = tr("(Your personal information will not be collected when uploading logs)");
    m_logHint = new Htk::Label(hint, m_logRow);
    m_logHint->setToolTip(hint);
    m_logHint->setFixedHeight(18);
    m_logHint->setElideMode(Qt::ElideRight);
    m_logHint->setForegroundRole(Htk::Palette::TextTips);
    bindT7(m_logHint);
    m_logSwitch = new Htk::SwitchButton(m_logRow);
    m_logSwitch->setFocusPolicy(Qt::NoFocus);
    m_logSwitch->setAccessibleName(tr("Upload log"));
    auto *logLayout = new QHBoxLayout(m_logRow);
    logLayout->setContentsMargins(10, 0, 10, 0);
    logLayout->addWidget(m_logLabel);
    logLayout->addWidget(m_logHint, 1);
    logLayout->addStretch();
    logLayout->addWidget(m_logSwitch);

    // --- e-mail row
    m_emailRow = new Htk::Frame;
    m_emailRow->setFixedWidth(kRowWidth);
    m_emailLabel = elidedLabel(tr("E-mail"), 60, m_emailRow);
    m_emailEdit = new Htk::LineEdit(m_emailRow);
    m_emailEdit->setFixedWidth(511 - giveWay(m_emailLabel, 60));
    m_emailEdit->setPlaceholderText(tr("(Required) Write down your email to get the progress timely"));
    m_emailEdit->setClearButtonEnabled(true);
    m_emailEdit->lineEdit()->setAcceptDrops(false);
    m_emailEdit->lineEdit()->setAccessibleName(tr("E-mail"));
    bindT5(m_emailEdit);
    auto *emailLayout = new QHBoxLayout(m_emailRow);
    emailLayout->setContentsMargins(10, 0, 10, 0);
    emailLayout->addWidget(m_emailLabel);
    emailLayout->addStretch();
    emailLayout->addWidget(m_emailEdit);

    // --- busy row: spinner and text, upload progress with its cancel button
    auto *busyRow = new QFrame;
    m_spinner = new Htk::Spinner(busyRow);
    m_spinner->setMinimumSize(32, 32);
    m_spinner->hide();
    m_busyLabel = new QLabel(tr("Please waiting..."), busyRow);
    m_busyLabel->hide();
    bindT7(m_busyLabel);
    m_progress = new QProgressBar(busyRow);
    m_progress->setFixedWidth(300);
    m_progress->setTextVisible(true);
    m_progress->hide();
    bindT7(m_progress);
    m_cancelUpload = new QPushButton(tr("Cancel", "button"), busyRow);
    m_cancelUpload->hide();
    bindT7(m_cancelUpload);
    auto *busyLayout = new QVBoxLayout(busyRow);
    auto *busyTop = new QHBoxLayout;
    busyTop->addStretch();
    busyTop->addWidget(m_spinner);
    busyTop->addWidget(m_busyLabel);
    busyTop->addStretch();
    auto *busyBottom = new QHBoxLayout;
    busyBottom->addStretch();
    busyBottom->addWidget(m_progress);
    busyBottom->addWidget(m_cancelUpload);
    busyBottom->addStretch();
    busyLayout->addLayout(busyTop);
    busyLayout->addLayout(busyBottom);

    // --- scroll area with the form
    auto *formWidget = new QWidget;
    auto *formLayout = new QVBoxLayout(formWidget);
    formLayout->setContentsMargins(9, 9, 9, 9);
    formLayout->setSpacing(0);
    formLayout->addWidget(m_topFrame);
    formLayout->addSpacing(6);
    formLayout->addWidget(m_logRow);
    formLayout->addSpacing(6);
    formLayout->addWidget(m_emailRow);
    formLayout->addStretch();
    formLayout->addWidget(busyRow);
    formLayout->addStretch();
    auto *scroll = new QScrollArea(this);
    // The fields inside take the focus; the area itself is no tab stop.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(formWidget);
    scroll->viewport()->setAutoFillBackground(false);
    formWidget->setAutoFillBackground(false);

    // --- buttons
    m_previewButton = new QPushButton(tr("What is sent?", "button"), this);
    m_previewButton->setFocusPolicy(Qt::NoFocus);
    m_previewButton->setFlat(true);
    m_previewButton->setToolTip(tr("Show exactly what leaves this computer with the ticket"));
    bindT7(m_previewButton);
    m_myTicketsButton = new QPushButton(tr("My tickets", "button"), this);
    m_myTicketsButton->setFocusPolicy(Qt::NoFocus);
    m_myTicketsButton->setFlat(true);
    m_myTicketsButton->setToolTip(tr("The tickets sent from this computer"));
    bindT7(m_myTicketsButton);
    m_resetButton = new QPushButton(tr("Reset", "button"), this);
    m_resetButton->setFixedWidth(170);
    m_resetButton->setFocusPolicy(Qt::NoFocus);
    bindT5(m_resetButton);
    m_submitButton = new Htk::SuggestButton(tr("Submit", "button"), this);
    m_submitButton->setFixedWidth(170);
    m_submitButton->setFocusPolicy(Qt::NoFocus);
    bindT5(m_submitButton);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_resetButton);
    buttons->addSpacing(17);
    buttons->addWidget(m_submitButton);
    buttons->addStretch();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(1, 1, 1, 1);
    page->setSpacing(0);
    page->addWidget(scroll);
    auto *links = new QHBoxLayout;
    links->addStretch();
    links->addWidget(m_myTicketsButton);
    auto *historyButton = new QPushButton(tr("History", "button"), this);
    historyButton->setFocusPolicy(Qt::NoFocus);
    historyButton->setFlat(true);
    historyButton->setToolTip(tr("Every conversation and ticket, searchable"));
    bindT7(historyButton);
    connect(historyButton, &QAbstractButton::clicked, this, &MessageConsultation::historyRequested);
    links->addWidget(historyButton);
    links->addWidget(m_previewButton);
    page->addLayout(links);
    page->addLayout(buttons);
    page->addSpacing(8);


    m_presentWarning = [this](const QString &message) {
        Htk::MessageDialog dialog(window());
        dialog.setIcon(QIcon::fromTheme(QStringLiteral("tss_warning")));
        dialog.setMessage(message);
        dialog.setWordWrapMessage(true);
        dialog.addButton(tr("OK", "button"), true);
        dialog.exec();
    };
}

void MessageConsultation::initConnections()
{
    connect(m_systemCombo, &QComboBox::currentTextChanged, this,
            &MessageConsultation::onSystemComboBoxIndexChanged);
    connect(m_blockCombo, &QComboBox::currentTextChanged, this, &MessageConsultation::onBlockComboBoxIndexChanged);
    connect(m_itemCombo, &QComboBox::currentTextChanged, this, &MessageConsultation::onItemComboBoxIndexChanged);
    connect(m_titleEdit, &Htk::LineEdit::textChanged, this, &MessageConsultation::onTitleChanged);
    connect(m_contentEdit, &QTextEdit::textChanged, this, &MessageConsultation::onContentChanged);
    connect(m_emailEdit, &Htk::LineEdit::textChanged, this, [this] {
        if (m_emailEdit->isAlert())
            m_emailEdit->setAlert(false);
        if (m_markedField == TicketSubmission::Field::Email)
            clearFieldMarks();
    });
    connect(m_titleEdit, &Htk::LineEdit::textChanged, this, [this] {
        if (m_markedField == TicketSubmission::Field::Title)
            clearFieldMarks();
    });
    connect(m_contentEdit, &QTextEdit::textChanged, this, [this] {
        if (m_markedField == TicketSubmission::Field::Content)
            clearFieldMarks();
    });
    connect(m_itemCombo, &QComboBox::currentTextChanged, this, [this](const QString &text) {
        if (m_markedField == TicketSubmission::Field::Category && !text.isEmpty())
            clearFieldMarks();
    });
    connect(m_addButton, &QAbstractButton::clicked, this, &MessageConsultation::addEnclosureResp);
    connect(m_logSwitch, &QAbstractButton::clicked, this, &MessageConsultation::logSwitchBtnResponse);
    connect(m_submitButton, &QAbstractButton::clicked, this, &MessageConsultation::commitSuggestBtnResponse);
    connect(m_resetButton, &QAbstractButton::clicked, this, &MessageConsultation::resetForm);
    connect(m_previewButton, &QAbstractButton::clicked, this, &MessageConsultation::showPreview);
    connect(m_myTicketsButton, &QAbstractButton::clicked, this, &MessageConsultation::showMyTickets);
    connect(m_cancelUpload, &QAbstractButton::clicked, this, [this] {
        if (m_submission->stage() != TicketSubmission::Stage::Uploading)
            return;
        m_submission->cancel();
        showWarning(tr("The upload was cancelled. Check your e-mail before you submit the ticket again: a ticket "
                       "that had already reached the server may still be answered."));
    });
    connect(m_submission, &TicketSubmission::locked, this, &MessageConsultation::onLocked);
    connect(m_submission, &TicketSubmission::unlocked, this, &MessageConsultation::onUnlocked);
    connect(m_submission, &TicketSubmission::stageChanged, this, &MessageConsultation::onStageChanged);
    connect(m_submission, &TicketSubmission::checkServer, this, &MessageConsultation::runHealthCheck);
    connect(m_submission, &TicketSubmission::sendTicket, this, &MessageConsultation::onSendTicket);
    connect(m_submission, &TicketSubmission::cancelUpload, this, &MessageConsultation::cancelTicket);
    connect(m_submission, &TicketSubmission::ticketFiled, this, &MessageConsultation::onTicketFiled);
    connect(m_submission, &TicketSubmission::notice, m_busyLabel, &QLabel::setText);
    connect(m_treeWait, &QTimer::timeout, this, [this] {
        if (m_store->topNames().isEmpty()) {
            m_systemCombo->setPlaceholderText(tr("Categories unavailable"));
            m_systemCombo->update();
        }
    });
    connect(m_noticeTimer, &QTimer::timeout, this, [this] {
        m_noticeLabel->hide();
        m_noticeTimer->stop();
    });
    connect(m_export, &JournalExport::finished, this, &MessageConsultation::onExportFinished);
    connect(m_export, &JournalExport::statusChanged, this, &MessageConsultation::showLogState);
    connect(DBusInterface::instance(), &DBusInterface::systemFontSizeChanged, this,
            &MessageConsultation::fontChangedSlots);
    connect(Htk::FontManager::instance(), &Htk::FontManager::fontChanged, this, &MessageConsultation::placeCounter);
}

// --- categories -----------------------------------------------------------------

void MessageConsultation::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    requestDeviceTreeIfNone();
}

void MessageConsultation::requestDeviceTreeIfNone()
{
    if (!m_store->topNames().isEmpty() || m_treeWait->isActive())
        return;
    // A fresh installation has no stored categories until they are fetched.
    m_systemCombo->setPlaceholderText(tr("Loading categories..."));
    m_systemCombo->update();
    m_treeWait->start();
    Q_EMIT deviceTreeWanted();
}

void MessageConsultation::updateComboBox()
{
    if (!m_store->topNames().isEmpty()) {
        m_treeWait->stop();
        m_systemCombo->setPlaceholderText(QString());
    }
    m_systemCombo->clear();
    m_systemCombo->addItems(m_store->topNames());
    m_systemCombo->setCurrentIndex(0);
}

void MessageConsultation::onSystemComboBoxIndexChanged(const QString &value)
{
    m_blockCombo->clear();
    m_blockCombo->addItems(m_store->middleNames(value));
    m_blockCombo->setCurrentIndex(0);
}

void MessageConsultation::onBlockComboBoxIndexChanged(const QString &value)
{
    m_itemCombo->clear();
    m_itemCombo->addItems(m_store->leafNames(value));
    m_itemCombo->setCurrentIndex(0);
}

void MessageConsultation::onItemComboBoxIndexChanged(const QString &value)
{
    Q_UNUSED(value)
}

// --- title and content limits ------------------------------------------------------

void MessageConsultation::onTitleChanged(const QString &text)
{
    QString title = text;
    if (!TicketDraft::limitTitle(title))
        return;
    m_titleEdit->setText(title);
    showWarning(tr("The title should be no more than 30 characters"));
}

void MessageConsultation::onContentChanged()
{
    const QString text = m_contentEdit->toPlainText();
    const TicketDraft::ContentCut cut = TicketDraft::limitContent(text, m_contentEdit->textCursor().position());
    if (cut.cut) {
        // Writing back runs this again, which then sets the counter.
        m_contentEdit->setPlainText(cut.text);
        QTextCursor cursor = m_contentEdit->textCursor();
        cursor.setPosition(cut.cursor);
        m_contentEdit->setTextCursor(cursor);
        return;
    }
    m_counter->setText(TicketDraft::counterText(text.size()));
}

void MessageConsultation::placeCounter()
{
    m_counter->adjustSize();
    // Kept 11 px from the field's right edge, whatever width the row gave it.
    m_counter->move(m_contentEdit->width() - m_counter->width() - 11,
                    m_contentEdit->height() - m_counter->fontMetrics().height() - 4);
}

void MessageConsultation::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeCounter();
}

void MessageConsultation::fontChangedSlots()
{
    const bool compact = DBusInterface::instance()->sizeMode() != 0;
    m_firstLine->move(-5, compact ? 36 : 48);
    m_secondLine->move(-5, compact ? 73 : 97);
    const int rowHeight = compact ? 36 : 48;
    m_logRow->setFixedHeight(rowHeight);
    m_emailRow->setFixedHeight(rowHeight);
    for (QComboBox *combo : {m_systemCombo, m_blockCombo, m_itemCombo})
        combo->setFixedHeight(compact ? 26 : 38);
    placeCounter();
}

// --- attachments ---------------------------------------------------------------------

void MessageConsultation::addEnclosureResp()
{
    Htk::FileDialog dialog(window(), tr("Add attachments"), QDir::homePath());
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setViewMode(QFileDialog::Detail);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QStringList paths = dialog.selectedFiles();
    for (const QString &path : paths) {
        if (AttachmentList::isSvg(path)) {
            showWarning(tr(".svg files are not supported"));
            return;
        }
    }
    if (!m_attachments.canAdd(paths.size())) {
        showWarning(tr("Attachments ≤ 4 pcs"));
        return;
    }
    appendEnclosures(paths);
}

void MessageConsultation::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data->hasFormat(QStringLiteral("text/uri-list")) || m_submission->isLocked()) {
        event->ignore();
        return;
    }
    for (const QUrl &url : data->urls()) {
        const QString path = url.toLocalFile();
        if (path.isEmpty() || QFileInfo(path).isDir() || AttachmentList::isSvg(path)) {
            event->ignore();
            return;
        }
    }
    event->acceptProposedAction();
}

void MessageConsultation::dropEvent(QDropEvent *event)
{
    activateWindow();
    const QList<QUrl> urls = event->mimeData()->urls();
    if (!m_attachments.canAdd(urls.size())) {
        // Not inside the drop: the dragging program waits for it to return.
        QTimer::singleShot(0, this, [this] { showWarning(tr("Attachments ≤ 4 pcs")); });
        return;
    }
    QStringList paths;
    for (const QUrl &url : urls)
        paths << url.toLocalFile();
    event->acceptProposedAction();
    appendEnclosures(paths);
}

void MessageConsultation::appendEnclosures(const QStringList &paths)
{
    if (!m_noticeLabel->text().isEmpty()) {
        m_noticeLabel->clear();
        m_noticeLabel->hide();
    }
    QString notice;
    for (const QString &path : paths) {
        const AttachmentList::SizeVerdict verdict = AttachmentList::checkSize(QFileInfo(path).size());
        if (verdict != AttachmentList::SizeOk) {
            notice = AttachmentList::sizeNotice(verdict);
            continue;
        }
        auto *frame = new EnclosureFrame(path, m_topFrame);
        connect(frame, &EnclosureFrame::updateFrameInfo, this, &MessageConsultation::deleteFrame);
        m_attachmentGrid->addWidget(frame);
        m_attachmentSeparator->show();
        m_enclosureFrames.append(frame);
        relayoutEnclosures();
        m_attachments.append(path);
    }
    if (!notice.isEmpty())
        showNotice(notice);
}

void MessageConsultation::showNotice(const QString &text)
{
    m_noticeLabel->setText(text);
    m_noticeLabel->show();
    m_noticeTimer->start();
}

void MessageConsultation::relayoutEnclosures()
{
    while (m_attachmentGrid->count() > 0)
        delete m_attachmentGrid->takeAt(0);
    for (int k = 0; k < m_enclosureFrames.size(); ++k)
        m_attachmentGrid->addWidget(m_enclosureFrames.at(k), k / 2, k % 2);
}

void MessageConsultation::deleteFrame(EnclosureFrame *enclosureFrame, const QString &fileName)
{
    if (!m_noticeLabel->text().isEmpty()) {
        m_noticeLabel->clear();
        m_noticeLabel->hide();
    }
    if (!m_enclosureFrames.removeOne(enclosureFrame))
        return;
    m_attachmentGrid->removeWidget(enclosureFrame);
    m_attachments.removeOne(fileName);
    enclosureFrame->hide();
    enclosureFrame->deleteLater();
    if (m_attachments.paths().isEmpty())
        m_attachmentSeparator->hide();
    relayoutEnclosures();
}

// --- the log -------------------------------------------------------------------------

void MessageConsultation::logSwitchBtnResponse(bool flag)
{
    if (!flag) {
        // Stops a running export at once.
        m_export->cancel();
        m_attachments.setLogIncluded(false);
        if (m_enclosureFrames.isEmpty())
            m_attachmentSeparator->hide();
        showLogState();
        return;
    }
    // The path is listed from here on; a submission waits for the archive
    // and refuses to go without it.
    m_export->start();
    m_attachments.setLogIncluded(true);
}

void MessageConsultation::showLogState()
{
    const QString hint = tr("(Your personal information will not be collected when uploading logs)");
    QString text = hint;
    if (m_logSwitch->isChecked()) {
        switch (m_export->status()) {
        case JournalExport::Exporting:
        case JournalExport::Archiving:
            text = tr("Collecting the system log...");
            break;
        case JournalExport::Failed:
            text = m_export->errorString();
            break;
        default:
            break;
        }
    }
    m_logHint->setText(text);
    m_logHint->setToolTip(text);
    m_logHint->setForegroundRole(m_export->status() == JournalExport::Failed && m_logSwitch->isChecked()
                                     ? Htk::Palette::TextWarning
                                     : Htk::Palette::TextTips);
}

void MessageConsultation::onExportFinished(bool ok)
{
    showLogState();
    m_submission->logFinished(ok, m_export->errorString());
}

// --- submission ----------------------------------------------------------------------

TicketDraft MessageConsultation::currentDraft() const
{
    TicketDraft draft;
    draft.system = m_systemCombo->currentText();
    draft.block = m_blockCombo->currentText();
    draft.item = m_itemCombo->currentText();
    draft.title = m_titleEdit->text();
    draft.content = m_contentEdit->toPlainText();
    draft.email = m_emailEdit->text();
    return draft;
}

QString MessageConsultation::setSystemLanguage(const QString &language, const QString &value)
{
    return TicketDraft::systemLine(language, value);
}

QString MessageConsultation::getSystemInfoText()
{
    const QString text = TicketDraft::systemInfoText(System::instance()->readOsVersion());
    if (appLog().isWarningEnabled())
        qCWarning(appLog).noquote() << "MessageConsultation system info: " + text;
    return text;
}

void MessageConsultation::commitSuggestBtnResponse()
{
    if (m_submission->isLocked())
        return;
    clearFieldMarks();
    TicketSubmission::LogState log = TicketSubmission::LogState::NotWanted;
    if (m_attachments.logIncluded()) {
        if (m_export->isRunning())
            log = TicketSubmission::LogState::Preparing;
        else if (m_export->status() == JournalExport::Finished)
            log = TicketSubmission::LogState::Ready;
        else
            log = TicketSubmission::LogState::Failed;
    }
    m_submission->submit(currentDraft(), getSystemInfoText(), m_attachments.paths(), log, m_export->errorString());
}

void MessageConsultation::onLocked()
{
    setFormEnabled(false);
}

void MessageConsultation::onStageChanged(TicketSubmission::Stage stage)
{
    switch (stage) {
    case TicketSubmission::Stage::ExportingLog:
        m_busyLabel->setText(tr("Collecting the system log..."));
        break;
    case TicketSubmission::Stage::CheckingServer:
        m_busyLabel->setText(tr("Please waiting..."));
        break;
    case TicketSubmission::Stage::Uploading:
        m_progress->setRange(0, 0);
        m_progress->setFormat(QString());
        m_progress->show();
        m_cancelUpload->show();
        break;
    default:
        m_progress->hide();
        m_cancelUpload->hide();
        break;
    }
}

void MessageConsultation::onUnlocked(const QString &message, TicketSubmission::Field field)
{
    setFormEnabled(true);
    if (message.isEmpty())
        return;
    if (field == TicketSubmission::Field::Email && !m_emailEdit->text().trimmed().isEmpty()) {
        // A given address that does not pass: the edit's own alert.
        m_emailEdit->setAlert(true);
        m_emailEdit->showAlertMessage(message, kNoticeTimeoutMs);
        m_emailEdit->setFocus();
        return;
    }
    markField(field);
    showWarning(message);
    focusField(field);
}

void MessageConsultation::runHealthCheck(quint64 generation)
{
    QPointer<TicketSubmission> submission = m_submission;
    DNetState::instance()->healthCheckAsync(kHealthCheckTimeoutMs, this, [submission, generation](bool ok) {
        if (submission)
            submission->healthChecked(generation, ok);
    });
}

void MessageConsultation::onSendTicket(quint64 number, const QByteArray &ticketData, const QByteArray &categoryData,
                                       const QStringList &files)
{
    // The name is normally known since the start; the first answer is
    // awaited otherwise, without blocking the window.
    LocalAccount::instance()->whenKnown(this, [this, number, ticketData, categoryData, files](const QString &name) {
        Q_EMIT signalTicket(name, ticketData, categoryData, files);
        // Cancelled while the name was awaited: the client numbers it all
        // the same, and lets it go at once.
        if (m_submission->uploadingNumber() != number)
            Q_EMIT cancelTicket();
    });
}

void MessageConsultation::updateUploadProgress(qint64 sent, qint64 total)
{
    if (m_submission->stage() != TicketSubmission::Stage::Uploading || total <= 0)
        return;
    // Scaled to kilobytes: a progress bar counts in int.
    m_progress->setRange(0, int(qMax<qint64>(1, total / 1024)));
    m_progress->setValue(int(qMin(sent, total) / 1024));
    m_progress->setFormat(tr("%1 of %2 sent").arg(System::formatSize(qulonglong(sent), true),
                                                  System::formatSize(qulonglong(total), true)));
}

QString MessageConsultation::localUserName()
{
    return LocalAccount::instance()->userName();
}

// --- fields in error -----------------------------------------------------------------

QList<QWidget *> MessageConsultation::fieldWidgets(TicketSubmission::Field field) const
{
    switch (field) {
    case TicketSubmission::Field::Category:
        return {m_categoryLabel, m_systemCombo, m_blockCombo, m_itemCombo};
    case TicketSubmission::Field::Title:
        return {m_titleLabel, m_titleEdit};
    case TicketSubmission::Field::Content:
        return {m_contentLabel, m_contentEdit};
    case TicketSubmission::Field::Email:
        return {m_emailLabel, m_emailEdit};
    case TicketSubmission::Field::Log:
        return {m_logLabel, m_logSwitch};
    case TicketSubmission::Field::None:
        break;
    }
    return {};
}

void MessageConsultation::markField(TicketSubmission::Field field)
{
    clearFieldMarks();
    m_markedField = field;
    const QList<QWidget *> widgets = fieldWidgets(field);
    for (QWidget *widget : widgets) {
        // Read by tests and shown by the label's colour and the edit's alert.
        widget->setProperty("fieldError", true);
        if (auto *label = qobject_cast<Htk::Label *>(widget))
            label->setForegroundRole(Htk::Palette::TextWarning);
    }
    if (field == TicketSubmission::Field::Title)
        m_titleEdit->setAlert(true);
    else if (field == TicketSubmission::Field::Email)
        m_emailEdit->setAlert(true);
}

void MessageConsultation::clearFieldMarks()
{
    if (m_markedField == TicketSubmission::Field::None)
        return;
    for (QWidget *widget : fieldWidgets(m_markedField)) {
        widget->setProperty("fieldError", QVariant());
        if (auto *label = qobject_cast<Htk::Label *>(widget))
            label->setForegroundRole(QPalette::WindowText);
    }
    if (m_markedField == TicketSubmission::Field::Title)
        m_titleEdit->setAlert(false);
    m_markedField = TicketSubmission::Field::None;
}

void MessageConsultation::focusField(TicketSubmission::Field field)
{
    const QList<QWidget *> widgets = fieldWidgets(field);
    if (widgets.size() < 2)
        return;
    QWidget *target = widgets.at(1);
    if (auto *edit = qobject_cast<Htk::LineEdit *>(target))
        target = edit->lineEdit();
    target->setFocus(Qt::OtherFocusReason);
}

void MessageConsultation::ticketFinished(quint64 number, qlonglong ticketId, int failure, int httpStatus,
                                         bool bodySent)
{
    if (appLog().isDebugEnabled())
        qCDebug(appLog) << "ticketComplete tikID" << ticketId;
    m_submission->ticketFinished(number, ticketId, failure, httpStatus, bodySent);
}

void MessageConsultation::ticketComplete(qlonglong tickId)
{
    // The answer to the ticket being uploaded.
    ticketFinished(m_submission->uploadingNumber(), tickId,
                   tickId != 0 ? TicketSubmission::NoFailure : TicketSubmission::Refused, 200, true);
}

void MessageConsultation::onTicketFiled(qlonglong ticketId, const TicketSubmission::SentTicket &ticket, bool current)
{
    if (!TicketRecord::append(TicketRecord::fromSent(ticketId, ticket)))
        qCWarning(appLog) << "cannot record the submitted ticket";
    if (current) {
        resetForm();
        Q_EMIT ticketSubmitted(ticketId);
        return;
    }
    showWarning(tr("The ticket \"%1\" you sent earlier has reached the server after all. Its number is %2; "
                   "you find it under \"My tickets\".")
                    .arg(ticket.draft.title)
                    .arg(ticketId));
}

void MessageConsultation::postFailed()
{
    m_submission->uploadStalled();
}

void MessageConsultation::unlockConsultation()
{
    // Another request of the API client failed. The ticket in flight, if
    // any, has an outcome of its own to wait for.
    m_submission->otherRequestFailed();
    if (!m_submission->isLocked())
        setFormEnabled(true);
}

// --- form state --------------------------------------------------------------------------

void MessageConsultation::setFormEnabled(bool enabled)
{
    const QList<QWidget *> widgets = {m_categoryLabel, m_titleLabel,  m_contentLabel, m_emailLabel,   m_logLabel,
                                      m_logHint,       m_systemCombo, m_blockCombo,   m_itemCombo,    m_titleEdit,
                                      m_contentEdit,   m_emailEdit,   m_counter,      m_addButton,    m_sizeHint,
                                      m_noticeLabel,   m_logSwitch,   m_submitButton, m_resetButton, m_previewButton};
    for (QWidget *widget : widgets)
        widget->setEnabled(enabled);
    for (EnclosureFrame *frame : qAsConst(m_enclosureFrames)) {
        frame->setEnabled(enabled);
        frame->setRemovable(enabled);
    }
    m_spinner->setVisible(!enabled);
    m_busyLabel->setVisible(!enabled);
    if (enabled) {
        m_spinner->stop();
        m_busyLabel->setText(tr("Please waiting..."));
    } else {
        m_spinner->start();
    }
    setAcceptDrops(enabled);
}

void MessageConsultation::resetForm()
{
    m_titleEdit->clear();
    m_contentEdit->clear();
    m_emailEdit->clear();
    m_emailEdit->setAlert(false);
    m_noticeLabel->clear();
    m_noticeLabel->hide();
    if (m_logSwitch->isChecked()) {
        const QSignalBlocker blocker(m_logSwitch);
        m_logSwitch->setChecked(false);
    }
    m_export->cancel();
    m_attachmentSeparator->hide();
    updateComboBox();
    m_attachments.clear();
    while (m_attachmentGrid->count() > 0) {
        QLayoutItem *item = m_attachmentGrid->takeAt(0);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_enclosureFrames.clear();
    showLogState();
}

void MessageConsultation::showWarning(const QString &message)
{
    if (m_presentWarning)
        m_presentWarning(message);
}

void MessageConsultation::setBusyTimeout(int ms)
{
    m_submission->setWatchdogInterval(ms);
}

// --- what leaves the machine ----------------------------------------------------------------

void MessageConsultation::showMyTickets()
{
    MyTicketsDialog dialog(TicketRecord::entries(), window());
    dialog.exec();
}

void MessageConsultation::showPreview()
{
    SubmissionPreview::Content content;
    content.draft = currentDraft();
    content.systemInfoText = getSystemInfoText();
    content.attachments = m_attachments.paths();
    if (m_attachments.logIncluded()) {
        content.attachments.removeOne(m_attachments.archivePath());
        content.logIncluded = true;
        content.logStatus = m_export->status();
        content.logError = m_export->errorString();
        content.logFile = m_export->logFilePath();
        content.archiveFile = m_export->archivePath();
    }
    SubmissionPreview dialog(content, window());
    dialog.exec();
}

QPushButton *MessageConsultation::submitButton() const
{
    return m_submitButton;
}

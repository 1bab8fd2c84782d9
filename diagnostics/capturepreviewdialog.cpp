// SPDX-License-Identifier: GPL-3.0-or-later
#include "diagnostics/capturepreviewdialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QFile>
#include <QSpinBox>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace {
// Marked replacements read the same in the light and the dark theme.
const char kPreviewStyle[] = "span { background-color: #ffd666; color: #000000; }";
} // namespace

// The session identity is taken once and used for every capture made in this dialog; the kind
// boxes and Attach stay disabled until the first capture arrives in captured().
CapturePreviewDialog::CapturePreviewDialog(QWidget *parent)
    : Htk::MessageDialog(parent)
    , m_identity(Redactor::Identity::ofThisSession())
    , m_capture(new IncidentCapture(this))
{
    setTitle(tr("Capture what just happened"));
    setMessage(tr("The journal of the last minutes and the services that failed, with personal details replaced. "
                  "Only what you attach leaves this computer."));
    setWordWrapMessage(true);
    setMinimumWidth(640);
    setMaximumWidth(700);

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    auto *windowRow = new QHBoxLayout;
    auto *minutesLabel = new QLabel(tr("Minutes before now:"), content);
    m_minutes = new QSpinBox(content);
    // The spin box limits the window to 1 through kMaxMinutes; startCapture() reads it on each
    // run.
    m_minutes->setRange(1, IncidentCapture::kMaxMinutes);
    m_minutes->setValue(IncidentCapture::kDefaultMinutes);
    m_minutes->setAccessibleName(tr("Minutes before now"));
    minutesLabel->setBuddy(m_minutes);
    auto *again = new QPushButton(tr("Capture again"), content);
    again->setAccessibleName(tr("Capture again"));
    connect(again, &QPushButton::clicked, this, &CapturePreviewDialog::startCapture);
    m_status = new QLabel(content);
    m_status->setAccessibleName(tr("Capture status"));
    windowRow->addWidget(minutesLabel);
    windowRow->addWidget(m_minutes);
    windowRow->addWidget(again);
    windowRow->addSpacing(10);
    windowRow->addWidget(m_status, 1);
    layout->addLayout(windowRow);

    auto *kindsLabel = new QLabel(tr("Replace before sending:"), content);
    layout->addWidget(kindsLabel);
    auto *kinds = new QGridLayout;
    // Boxes are laid out three to a row: kind k goes to row k / 3, column k % 3, so kind 4 lands
    // at row 1, column 1.
    for (int k = 0; k < Redactor::kKindCount; ++k) {
        auto *box = new QCheckBox(Redactor::kindLabel(Redactor::Kind(k)), content);
        box->setChecked(true);
        box->setEnabled(false);
        // Each toggle switches that kind in the review and rebuilds the preview; before a capture
        // is ready, refresh() returns at once.
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
            m_review.setEnabled(Redactor::Kind(k), on);
            refresh();
        });
        m_kindBoxes[k] = box;
        kinds->addWidget(box, k / 3, k % 3);
    }
    layout->addLayout(kinds);

    m_preview = new QTextBrowser(content);
    m_preview->setAccessibleName(tr("Text to be attached"));
    m_preview->setOpenLinks(false);
    m_preview->setLineWrapMode(QTextEdit::NoWrap);
    // The default style sheet applies to every span in the preview's HTML.
    m_preview->document()->setDefaultStyleSheet(QString::fromLatin1(kPreviewStyle));
    m_preview->setMinimumSize(600, 280);
    layout->addWidget(m_preview, 1);
    m_cutNote = new QLabel(tr("Only the beginning is shown; the whole text is attached with the same replacements."),
                           content);
    m_cutNote->setWordWrap(true);
    m_cutNote->hide();
    layout->addWidget(m_cutNote);

    auto *shotRow = new QHBoxLayout;
    m_screenshotBox = new QCheckBox(tr("Include a screenshot"), content);
    m_thumbnail = new QLabel(content);
    m_thumbnail->setAccessibleName(tr("Screenshot to be attached"));
    m_thumbnail->hide();
    // The thumbnail starts hidden and the box starts unchecked, so its visibility always matches
    // the box.
    connect(m_screenshotBox, &QCheckBox::toggled, m_thumbnail, &QLabel::setVisible);
    shotRow->addWidget(m_screenshotBox);
    shotRow->addWidget(m_thumbnail);
    shotRow->addStretch();
    layout->addLayout(shotRow);

    addContent(content);
    addButton(tr("Cancel", "button"));
    addButton(tr("Attach", "button"), true, ButtonRecommend);
    getButton(AttachButton)->setEnabled(false);

    // The screen as it is now, before this dialog covers part of it.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        setScreenshot(screen->grabWindow(0));

    connect(m_capture, &IncidentCapture::finished, this, &CapturePreviewDialog::captured);
}

CapturePreviewDialog::~CapturePreviewDialog() = default;

// A null pixmap disables and unchecks the box, so writeConfirmed() never saves an empty image.
// Otherwise the thumbnail fits in 160×90 keeping its aspect ratio: for example, 1920×1200 becomes
// 144×90.
void CapturePreviewDialog::setScreenshot(const QPixmap &pixmap)
{
    m_screenshot = pixmap;
    m_screenshotBox->setEnabled(!pixmap.isNull());
    if (pixmap.isNull()) {
        m_screenshotBox->setChecked(false);
        return;
    }
    m_thumbnail->setPixmap(pixmap.scaled(160, 90, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// Attach and the kind boxes are disabled until captured() runs again; the options come from
// m_options, with the minutes taken from the spin box.
void CapturePreviewDialog::startCapture()
{
    m_ready = false;
    getButton(AttachButton)->setEnabled(false);
    for (QCheckBox *box : m_kindBoxes)
        box->setEnabled(false);
    m_status->setText(tr("Gathering…"));
    IncidentCapture::Options options = m_options;
    options.minutes = m_minutes->value();
    m_capture->start(options);
}

// Each capture builds a fresh review, then reapplies the current check states, so a kind the user
// turned off stays off after Capture again.
void CapturePreviewDialog::captured(const IncidentCapture::Capture &capture)
{
    m_review = CaptureReview(capture.text, m_identity);
    QString status = tr("%n journal entries", nullptr, int(capture.journalEntries));
    // A negative failedUnits count is left out of the status.
    if (capture.failedUnits >= 0)
        status += QStringLiteral(", ") + tr("%n failed services", nullptr, capture.failedUnits);
    if (!capture.journalError.isEmpty())
        status += QStringLiteral(" — ") + tr("the journal could not be read completely");
    m_status->setText(status);
    for (int k = 0; k < Redactor::kKindCount; ++k) {
        const auto kind = Redactor::Kind(k);
        QCheckBox *box = m_kindBoxes[k];
        // Each box label shows the number of replacements of its kind in this capture.
        box->setText(tr("%1 (%2)").arg(Redactor::kindLabel(kind)).arg(m_review.occurrences(kind)));
        m_review.setEnabled(kind, box->isChecked());
        box->setEnabled(true);
    }
    m_ready = true;
    getButton(AttachButton)->setEnabled(true);
    refresh();
    Q_EMIT captureReady();
}

// The scroll position is saved before setHtml() and restored after it, so toggling a kind does not
// jump back to the top. The preview holds at most kPreviewBytes, and cut shows the note.
void CapturePreviewDialog::refresh()
{
    if (!m_ready)
        return;
    bool cut = false;
    const int scroll = m_preview->verticalScrollBar() ? m_preview->verticalScrollBar()->value() : 0;
    m_preview->setHtml(m_review.previewHtml(kPreviewBytes, &cut));
    m_preview->verticalScrollBar()->setValue(scroll);
    m_cutNote->setVisible(cut);
}

// Either all listed files exist or none do: the text is written first and removed again if the
// screenshot cannot be saved. error is set only when it is non-null.
QStringList CapturePreviewDialog::writeConfirmed(QString *error) const
{
    if (!m_ready) {
        if (error)
            *error = tr("Nothing has been captured yet.");
        return {};
    }
    // mkpath() also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder)) {
        if (error)
            *error = tr("The folder %1 cannot be created.").arg(m_folder);
        return {};
    }
    // The stem uses local time to the second, in the form incident-yyyyMMdd-hhmmss.
    const QString stem = QStringLiteral("incident-")
        + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QStringList files;
    const QString textPath = QDir(m_folder).filePath(stem + QStringLiteral(".txt"));
    QString writeError;
    if (!m_review.write(textPath, &writeError)) {
        if (error)
            *error = tr("The capture could not be saved: %1").arg(writeError);
        return {};
    }
    files << textPath;
    if (m_screenshotBox->isChecked() && !m_screenshot.isNull()) {
        const QString shotPath = QDir(m_folder).filePath(stem + QStringLiteral("-screen.png"));
        if (!m_screenshot.save(shotPath, "PNG")) {
            if (error)
                *error = tr("The screenshot could not be saved");
            QFile::remove(textPath);
            return {};
        }
        files << shotPath;
    }
    return files;
}

// The dialog is modal and synchronous. The capture starts before exec(), and only the Attach
// result writes files; Cancel or closing the dialog returns an empty list and leaves error
// untouched.
QStringList CapturePreviewDialog::run(QWidget *parent, const QString &folder, QString *error)
{
    CapturePreviewDialog dialog(parent);
    dialog.setOutputFolder(folder);
    dialog.startCapture();
    if (dialog.exec() != AttachButton)
        return {};
    return dialog.writeConfirmed(error);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "capture/capturereview.h"
#include "capture/incidentcapture.h"
#include "htk/messagedialog.h"

#include <QPixmap>
#include <QStringList>
#include <array>

class QCheckBox;
class QLabel;
class QSpinBox;
class QTextBrowser;

/*
 * "Capture what just happened": gathers the last minutes of this boot's
 * journal and the failed units, shows the text as it would leave with
 * every replacement marked, one switch per kind of replacement (with how
 * many were found), and optionally a screenshot. Only what the user
 * confirms with "Attach" is written out: writeConfirmed() makes the files.
 */
class CapturePreviewDialog : public Htk::MessageDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(CapturePreviewDialog)

public:
    static constexpr int kPreviewBytes = 256 * 1024;
    enum Button { CancelButton = 0, AttachButton = 1 };

    explicit CapturePreviewDialog(QWidget *parent = nullptr);
    ~CapturePreviewDialog() override;

    void setCaptureOptions(const IncidentCapture::Options &options) { m_options = options; }
    void setIdentity(const Redactor::Identity &identity) { m_identity = identity; }
    void setOutputFolder(const QString &folder) { m_folder = folder; }
    // The screen as it was when the dialog was made (tests give their own).
    void setScreenshot(const QPixmap &pixmap);

    bool isReady() const { return m_ready; }
    const CaptureReview &review() const { return m_review; }
    QCheckBox *kindBox(Redactor::Kind kind) const { return m_kindBoxes[kind]; }
    QCheckBox *screenshotBox() const { return m_screenshotBox; }
    QSpinBox *minutesBox() const { return m_minutes; }
    QTextBrowser *previewView() const { return m_preview; }

    // Writes the confirmed text (and the screenshot when chosen) into the
    // output folder; the paths, or none with *error set.
    QStringList writeConfirmed(QString *error) const;

    // The whole round: the dialog, then the files of what was confirmed
    // (none when cancelled; *error says why when writing failed).
    static QStringList run(QWidget *parent, const QString &folder, QString *error);

public Q_SLOTS:
    void startCapture();

Q_SIGNALS:
    void captureReady();

private:
    void captured(const IncidentCapture::Capture &capture);
    void refresh();

    IncidentCapture::Options m_options;
    Redactor::Identity m_identity;
    QString m_folder;
    IncidentCapture *m_capture = nullptr;
    CaptureReview m_review;
    bool m_ready = false;
    QPixmap m_screenshot;

    QSpinBox *m_minutes = nullptr;
    QLabel *m_status = nullptr;
    std::array<QCheckBox *, Redactor::kKindCount> m_kindBoxes{};
    QTextBrowser *m_preview = nullptr;
    QLabel *m_cutNote = nullptr;
    QCheckBox *m_screenshotBox = nullptr;
    QLabel *m_thumbnail = nullptr;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/frame.h"

class QLabel;

namespace Htk {
class DialogCloseButton;
class Label;
} // namespace Htk

/*
 * One attachment of the consultation form: the file's icon, its name
 * (elided in the middle, whole in the tool tip), its size and a button that
 * asks the form to remove it.
 */
class EnclosureFrame : public Htk::Frame
{
    Q_OBJECT
    Q_DISABLE_COPY(EnclosureFrame)

public:
    static constexpr int kWidth = 251;
    static constexpr int kHeight = 48;

    explicit EnclosureFrame(const QString &path, QWidget *parent = nullptr);
    ~EnclosureFrame() override;

    QString filePath() const { return m_filePath; }
    QString fileName() const { return m_fileName; }
    QString wrappedName() const { return m_wrappedName; }
    QString sizeText() const;
    bool removable() const { return m_removable; }
    void setRemovable(bool removable) { m_removable = removable; }
    Htk::DialogCloseButton *closeButton() const { return m_closeButton; }

Q_SIGNALS:
    // The user asked to remove this attachment; fileName carries filePath().
    void updateFrameInfo(EnclosureFrame *enclosureFrame, const QString &fileName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString m_filePath;
    QString m_fileName;
    QString m_wrappedName;
    bool m_removable = true;
    QLabel *m_iconLabel;
    QLabel *m_nameLabel;
    Htk::Label *m_sizeLabel;
    Htk::DialogCloseButton *m_closeButton;
};

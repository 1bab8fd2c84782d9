// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFileDialog>

namespace Htk {

// File dialog drawn by Qt itself (never a platform dialog), so it follows
// the toolkit's palette; it opens in the user's home folder by default.
class FileDialog : public QFileDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(FileDialog)

public:
    explicit FileDialog(QWidget *parent = nullptr, const QString &caption = QString(),
                        const QString &directory = QString(), const QString &filter = QString());
    ~FileDialog() override;
};

} // namespace Htk

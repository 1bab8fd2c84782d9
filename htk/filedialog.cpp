// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/filedialog.h"

#include <QDir>

namespace Htk {

// An empty directory opens the home folder instead of the current working directory.
FileDialog::FileDialog(QWidget *parent, const QString &caption, const QString &directory, const QString &filter)
    : QFileDialog(parent, caption, directory.isEmpty() ? QDir::homePath() : directory, filter)
{
    // Qt's own widgets are used so the dialog follows the toolkit palette; it is modal to the
    // whole application.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setWindowModality(Qt::ApplicationModal);
    resize(760, 520);
}

FileDialog::~FileDialog() = default;

} // namespace Htk

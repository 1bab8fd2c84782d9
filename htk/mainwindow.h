// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>

namespace Htk {

class TitleBar;

// Main window without system decorations; the toolkit's title bar sits on
// top as the menu widget.  The window buttons follow the window flags, so
// removing Qt::WindowMaximizeButtonHint hides the maximise button.
class MainWindow : public QMainWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(MainWindow)

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    TitleBar *titlebar() const { return m_titlebar; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    TitleBar *m_titlebar;
};

} // namespace Htk

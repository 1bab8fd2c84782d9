// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFrame>
#include <QIcon>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QMenu;

namespace Htk {

class IconButton;

// Title bar drawn by the toolkit for frameless windows: icon, title, custom
// widgets, a menu button and the window buttons.  Dragging it moves the
// window; double-clicking toggles maximisation when the window allows it.
class TitleBar : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY(TitleBar)

public:
    explicit TitleBar(QWidget *parent = nullptr);
    ~TitleBar() override;

    void setTitle(const QString &title);
    QString title() const;
    void setIcon(const QIcon &icon);
    QIcon icon() const { return m_icon; }

    // Actions of `menu` (not owned) open from the menu button, followed by
    // the toolkit's own entries (theme choice, about, exit) unless those
    // are switched off.  The menu itself is left as it is.
    void setMenu(QMenu *menu);
    QMenu *menu() const;
    void setToolkitMenuEntries(bool enabled);
    bool toolkitMenuEntries() const { return m_toolkitEntries; }
    // The menu as shown by the menu button; the caller owns it.
    QMenu *buildPopupMenu();

    // Qt::AlignLeft (or no alignment) puts the widget after the icon,
    // Qt::AlignRight before the menu button, Qt::AlignHCenter in place of the
    // title.  The title bar takes ownership.
    void addWidget(QWidget *widget, Qt::Alignment alignment = Qt::Alignment());
    void removeWidget(QWidget *widget);

    // The window buttons; tests and subclasses may look at them.
    IconButton *minimizeButton() const { return m_minButton; }
    IconButton *maximizeButton() const { return m_maxButton; }
    IconButton *closeButton() const { return m_closeButton; }
    IconButton *menuButton() const { return m_menuButton; }

    // Shows or hides the window buttons according to the window's flags.
    void updateButtons();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void toggleMaximized();
    void showMenu();
    void showAbout();
    void updateMenuButton();

    QHBoxLayout *m_leftArea;
    QHBoxLayout *m_centerArea;
    QHBoxLayout *m_rightArea;
    QLabel *m_iconLabel;
    QLabel *m_titleLabel;
    IconButton *m_menuButton;
    IconButton *m_minButton;
    IconButton *m_maxButton;
    IconButton *m_closeButton;
    QPointer<QMenu> m_menu;
    QPointer<QWidget> m_watchedWindow;
    QIcon m_icon;
    QPoint m_dragOffset;
    bool m_dragging = false;
    bool m_toolkitEntries = true;
};

} // namespace Htk

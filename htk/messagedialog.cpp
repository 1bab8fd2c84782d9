// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/messagedialog.h"

#include "htk/dialogclosebutton.h"
#include "htk/fontmanager.h"
#include "htk/paintutil.h"
#include "htk/palettehelper.h"
#include "htk/suggestbutton.h"
#include "htk/widgetutil.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

namespace Htk {

// Builds a frameless modal message box: a top row with the icon centred and a close button, a
// column holding the title and the message, and a row of buttons. Each setter hides its label
// while the content is empty. addButton connects each button to onButtonClicked, which stores the
// button's index and accepts the dialog. exec() resets that index to -1 and returns it afterwards,
// so any other way of closing yields -1. keyPressEvent maps Escape and Enter onto this scheme, and
// the mouse handlers let the frameless window be dragged, preferring a move by the system.
MessageDialog::MessageDialog(QWidget *parent)
    : QDialog(parent)
    , m_iconLabel(new QLabel(this))
    , m_titleLabel(new QLabel(this))
    , m_messageLabel(new QLabel(this))
    , m_closeButton(new DialogCloseButton(this))
    , m_contentLayout(new QVBoxLayout)
    , m_buttonLayout(new QHBoxLayout)
{
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::Dialog);
    setModal(true);
    setObjectName(QStringLiteral("htkMessageDialog"));
    setMinimumWidth(380);
    setMaximumWidth(560);

    m_iconLabel->setFixedSize(48, 48);
    m_iconLabel->setAlignment(Qt::AlignCenter);
    m_iconLabel->hide();
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_titleLabel->setWordWrap(true);
    m_titleLabel->hide();
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    m_messageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_messageLabel->hide();
    FontManager::instance()->bind(m_titleLabel, FontManager::T5, QFont::DemiBold);
    FontManager::instance()->bind(m_messageLabel, FontManager::T6);

    m_closeButton->setFixedSize(40, 40);
    m_closeButton->setFocusPolicy(Qt::NoFocus);
    connect(m_closeButton, &QAbstractButton::clicked, this, &QDialog::reject);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    // The 40-pixel spacer balances the 40-pixel close button on the right, so the two stretches
    // centre the icon across the dialog.
    top->addSpacing(40);
    top->addStretch();
    top->addWidget(m_iconLabel, 0, Qt::AlignBottom);
    top->addStretch();
    top->addWidget(m_closeButton, 0, Qt::AlignTop);

    m_contentLayout->setContentsMargins(20, 0, 20, 0);
    m_contentLayout->setSpacing(8);
    m_contentLayout->addWidget(m_titleLabel);
    m_contentLayout->addWidget(m_messageLabel);

    m_buttonLayout->setContentsMargins(20, 0, 20, 0);
    m_buttonLayout->setSpacing(10);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 20);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addLayout(m_contentLayout);
    layout->addSpacing(8);
    layout->addLayout(m_buttonLayout);
}

MessageDialog::~MessageDialog() = default;

void MessageDialog::setIcon(const QIcon &icon)
{
    m_icon = icon;
    // The pixmap is requested at 48x48 to match the label's fixed size, and a null icon hides the
    // label.
    m_iconLabel->setPixmap(icon.pixmap(QSize(48, 48)));
    m_iconLabel->setVisible(!icon.isNull());
}

void MessageDialog::setTitle(const QString &title)
{
    m_titleLabel->setText(title);
    m_titleLabel->setVisible(!title.isEmpty());
    setWindowTitle(title);
}

QString MessageDialog::title() const
{
    return m_titleLabel->text();
}

void MessageDialog::setMessage(const QString &message)
{
    m_messageLabel->setText(message);
    m_messageLabel->setVisible(!message.isEmpty());
}

QString MessageDialog::message() const
{
    return m_messageLabel->text();
}

void MessageDialog::setWordWrapMessage(bool wrap)
{
    m_messageLabel->setWordWrap(wrap);
}

int MessageDialog::addButton(const QString &text, bool isDefault, ButtonType type)
{
    // The index is the list size before the append, so buttons get 0, 1, 2 in the order they are
    // added; the lambda captures it by value.
    const int index = m_buttons.size();
    QPushButton *button = type == ButtonRecommend ? new SuggestButton(text, this) : new QPushButton(text, this);
    button->setMinimumHeight(36);
    button->setMinimumWidth(80);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // With auto-default off, a push button that gains focus does not become the default, so only
    // setDefaultButton decides which button is default.
    button->setAutoDefault(false);
    // The warning text colour is read from the toolkit palette once, when the button is added.
    if (type == ButtonWarning) {
        const Palette pal = PaletteHelper::instance()->palette(this);
        QPalette p = button->palette();
        p.setColor(QPalette::ButtonText, pal.color(QPalette::Active, Palette::TextWarning));
        button->setPalette(p);
    }
    connect(button, &QAbstractButton::clicked, this, [this, index] { onButtonClicked(index); });
    m_buttonLayout->addWidget(button);
    m_buttons.append(button);
    if (isDefault)
        setDefaultButton(index);
    return index;
}

void MessageDialog::clearButtons()
{
    // Deleting the buttons also takes them out of the button row, and buttons added afterwards
    // start again at index 0.
    qDeleteAll(m_buttons);
    m_buttons.clear();
}

QAbstractButton *MessageDialog::getButton(int index) const
{
    // value() returns nullptr for any out-of-range index, including -1.
    return m_buttons.value(index, nullptr);
}

void MessageDialog::setDefaultButton(int index)
{
    // Every push button except the one at index loses its default flag, so at most one stays
    // default; an out-of-range index clears them all.
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (auto *push = qobject_cast<QPushButton *>(m_buttons.at(i)))
            push->setDefault(i == index);
    }
    if (auto *button = getButton(index))
        button->setFocus();
}

void MessageDialog::setClosable(bool closable)
{
    m_closable = closable;
    m_closeButton->setVisible(closable);
}

void MessageDialog::addContent(QWidget *widget, Qt::Alignment alignment)
{
    if (widget)
        m_contentLayout->addWidget(widget, 0, alignment);
}

void MessageDialog::onButtonClicked(int index)
{
    // The index is stored before done() so that exec() can return it once the event loop ends;
    // every button click closes with Accepted.
    m_clickedIndex = index;
    Q_EMIT buttonClicked(index, m_buttons.at(index)->text());
    done(QDialog::Accepted);
}

int MessageDialog::exec()
{
    // The reset keeps an index from an earlier run from being returned when this run closes
    // without a button.
    m_clickedIndex = -1;
    QDialog::exec();
    return m_clickedIndex;
}

void MessageDialog::showEvent(QShowEvent *event)
{
    // The index is reset here too, so that show() and open() start clean when exec() is not used.
    m_clickedIndex = -1;
    // adjustSize runs first so that size() reflects the current content before the dialog is
    // centred.
    adjustSize();
    // Centre over the parent's window, or on the screen without one.
    if (QWidget *p = parentWidget() ? parentWidget()->window() : nullptr; p && p->isVisible()) {
        // Example: a 400x200 dialog over a parent frame centred at (800,450) gets its top-left
        // corner at (600,350).
        QRect r(QPoint(), size());
        r.moveCenter(p->frameGeometry().center());
        move(r.topLeft());
    } else {
        moveToCenter(this);
    }
    QDialog::showEvent(event);
    // After the base show handling, focus goes to the first default push button, so Enter and
    // keyboard focus start there.
    for (auto *button : qAsConst(m_buttons)) {
        auto *push = qobject_cast<QPushButton *>(button);
        if (push && push->isDefault()) {
            push->setFocus();
            break;
        }
    }
}

void MessageDialog::keyPressEvent(QKeyEvent *event)
{
    // When the dialog is not closable, Escape is swallowed before QDialog can turn it into
    // reject().
    if (event->key() == Qt::Key_Escape && !m_closable) {
        event->accept();
        return;
    }
    // Only unmodified Return or Enter is handled; a focused dialog button takes precedence over
    // the default button.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        QAbstractButton *target = nullptr;
        if (auto *focused = qobject_cast<QAbstractButton *>(focusWidget()); focused && m_buttons.contains(focused))
            target = focused;
        for (int i = 0; !target && i < m_buttons.size(); ++i) {
            auto *push = qobject_cast<QPushButton *>(m_buttons.at(i));
            if (push && push->isDefault())
                target = push;
        }
        if (target) {
            // click() emits clicked, so the key follows the same onButtonClicked path as a mouse
            // press.
            target->click();
            event->accept();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void MessageDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF r = QRectF(rect());
    painter.fillRect(rect(), palette().color(PaintUtil::colorGroup(this), QPalette::Window));
    const Palette pal = PaletteHelper::instance()->palette(this);
    // A zero radius gives square corners, and strokeRoundedRect insets by half the pen width, so
    // the one-pixel border stays inside the widget.
    PaintUtil::strokeRoundedRect(&painter, r, 0, pal.color(QPalette::Active, Palette::FrameBorder));
}

void MessageDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // If the platform cannot start a system move, the manual drag below is used instead.
        if (windowHandle() && windowHandle()->startSystemMove()) {
            event->accept();
            return;
        }
        m_dragging = true;
        // Example: a press at (500,300) with the frame's top-left at (420,260) stores (80,40);
        // moving the cursor to (600,350) then moves the window to (520,310).
        m_dragOffset = event->globalPos() - frameGeometry().topLeft();
    }
    QDialog::mousePressEvent(event);
}

void MessageDialog::mouseMoveEvent(QMouseEvent *event)
{
    // Checking the held buttons stops the drag if the left button was released without a release
    // event reaching the dialog.
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - m_dragOffset);
    QDialog::mouseMoveEvent(event);
}

void MessageDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

} // namespace Htk

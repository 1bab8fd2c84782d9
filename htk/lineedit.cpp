// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/lineedit.h"

#include "htk/frame.h"
#include "htk/label.h"
#include "htk/palettehelper.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>

namespace Htk {

LineEdit::LineEdit(QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_tipTimer(new QTimer(this))
{
    // Zero margins let the inner QLineEdit fill this wrapper exactly.
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_edit);
    // Focus given to the wrapper goes to the inner edit.
    setFocusProxy(m_edit);
    setSizePolicy(m_edit->sizePolicy());
    m_edit->setClearButtonEnabled(true);
    // Qt creates the clear button when it is enabled, so it is named right after the enabling
    // call.
    nameClearButton();
    m_edit->setMinimumHeight(34);
    // The filter turns the inner edit's FocusIn and FocusOut into focusChanged.
    m_edit->installEventFilter(this);

    m_tipTimer->setSingleShot(true);
    connect(m_tipTimer, &QTimer::timeout, this, &LineEdit::hideAlertMessage);

    // The inner edit's signals are re-emitted as this widget's own.
    connect(m_edit, &QLineEdit::textChanged, this, &LineEdit::textChanged);
    connect(m_edit, &QLineEdit::textEdited, this, &LineEdit::textEdited);
    connect(m_edit, &QLineEdit::editingFinished, this, &LineEdit::editingFinished);
    connect(m_edit, &QLineEdit::returnPressed, this, &LineEdit::returnPressed);
}

// m_tip is a QPointer, so if the window was destroyed first and took the bubble with it, delete
// sees null.
LineEdit::~LineEdit()
{
    // The bubble lives in the window, which may outlive this field.
    delete m_tip;
}

QString LineEdit::text() const { return m_edit->text(); }
void LineEdit::setText(const QString &text) { m_edit->setText(text); }
QString LineEdit::placeholderText() const { return m_edit->placeholderText(); }
void LineEdit::setPlaceholderText(const QString &text) { m_edit->setPlaceholderText(text); }
void LineEdit::setClearButtonEnabled(bool enable)
{
    m_edit->setClearButtonEnabled(enable);
    nameClearButton();
}
bool LineEdit::isClearButtonEnabled() const { return m_edit->isClearButtonEnabled(); }
void LineEdit::setMaxLength(int length) { m_edit->setMaxLength(length); }
int LineEdit::maxLength() const { return m_edit->maxLength(); }
void LineEdit::setReadOnly(bool readOnly) { m_edit->setReadOnly(readOnly); }
bool LineEdit::isReadOnly() const { return m_edit->isReadOnly(); }
void LineEdit::setEchoMode(QLineEdit::EchoMode mode) { m_edit->setEchoMode(mode); }
void LineEdit::setValidator(const QValidator *validator) { m_edit->setValidator(validator); }
void LineEdit::clear() { m_edit->clear(); }

// Qt does not expose the clear button, so it is found through Qt's internal action. Null is
// returned when the action is absent, which is the case when the clear button is disabled.
QAbstractButton *LineEdit::clearButton() const
{
    // Qt puts the button in for an action of its own, named as below.
    const auto *action = m_edit->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
    if (!action)
        return nullptr;
    for (QWidget *widget : action->associatedWidgets()) {
        // Only a button that is a direct child of the inner edit counts, not other widgets sharing
        // the action.
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->parent() == m_edit)
            return button;
    }
    return nullptr;
}

// Screen readers otherwise meet a nameless button in every field.
void LineEdit::nameClearButton()
{
    if (QAbstractButton *button = clearButton()) {
        // tr() lets the LanguageChange handler retranslate both strings.
        button->setAccessibleName(tr("Clear text"));
        button->setToolTip(tr("Clear text"));
    }
}

void LineEdit::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        nameClearButton();
    QWidget::changeEvent(event);
}

QSize LineEdit::sizeHint() const
{
    return m_edit->sizeHint();
}

void LineEdit::setAlert(bool alert)
{
    // Setting the same state again does nothing, so alertChanged fires only on a real change.
    if (m_alert == alert)
        return;
    m_alert = alert;
    // The style reads the property when it paints the panel.
    m_edit->setProperty("_htk_alert", alert);
    m_edit->update();
    Q_EMIT alertChanged(alert);
}

void LineEdit::showAlertMessage(const QString &text, int duration)
{
    QWidget *host = window();
    // The bubble is rebuilt when the field has moved to another window. The old bubble, parented
    // to the old window, is deleted first.
    if (!m_tip || m_tip->parentWidget() != host) {
        delete m_tip;
        m_tip = new Frame(host);
        m_tip->setObjectName(QStringLiteral("htkAlertMessage"));
        m_tip->setBackgroundRole(QPalette::ToolTipBase);
        m_tip->setFrameShape(QFrame::StyledPanel);
        m_tip->setRadius(6);
        auto *layout = new QHBoxLayout(m_tip);
        layout->setContentsMargins(10, 5, 10, 5);
        m_tipLabel = new Label(m_tip);
        m_tipLabel->setWordWrap(true);
        m_tipLabel->setForegroundRole(Palette::TextWarning);
        layout->addWidget(m_tipLabel);
        // Resizes of the window move the bubble. When the field is itself the window there is no
        // separate host to watch.
        if (host != this)
            host->installEventFilter(this);
    }
    m_tipLabel->setText(text);
    placeAlertMessage();
    m_tip->show();
    m_tip->raise();
    // A running timer is stopped before restarting, so a new message gets its full duration. A
    // duration of zero or less leaves the bubble up.
    m_tipTimer->stop();
    if (duration > 0)
        m_tipTimer->start(duration);
}

void LineEdit::hideAlertMessage()
{
    m_tipTimer->stop();
    if (m_tip)
        m_tip->hide();
}

bool LineEdit::isAlertMessageVisible() const
{
    return m_tip && !m_tip->isHidden();
}

QString LineEdit::alertMessage() const
{
    // An empty string is returned before the first message, or after the window has destroyed the
    // bubble.
    return m_tipLabel && m_tip ? m_tipLabel->text() : QString();
}

void LineEdit::placeAlertMessage()
{
    if (!m_tip)
        return;
    QWidget *host = m_tip->parentWidget();
    // As wide as the text needs, at most the field's width (wrapping then).
    const QMargins margins = m_tip->layout()->contentsMargins();
    const int chrome = margins.left() + margins.right();
    // The width is at most the field width, but never below 120. Example: a 300-wide field and 20
    // of side margins cap the label at 280. A 400-pixel text then wraps, while a 100-pixel text
    // gets 102 and a 122-wide bubble.
    const int maxWidth = qMax(width(), 120);
    const int textWidth = m_tipLabel->fontMetrics().horizontalAdvance(m_tipLabel->text()) + 2;
    const int labelWidth = qMin(textWidth, maxWidth - chrome);
    m_tipLabel->setFixedWidth(labelWidth);
    // The label wraps words, so its height comes from heightForWidth at the chosen width.
    const QSize size(labelWidth + chrome,
                     m_tipLabel->heightForWidth(labelWidth) + margins.top() + margins.bottom());
    // The bubble sits 4 pixels below the field's bottom edge, in the window's coordinates.
    QPoint pos = mapTo(host, QPoint(0, height() + 4));
    // Keep the bubble inside the window it is drawn in.
    pos.setX(qBound(0, pos.x(), qMax(0, host->width() - size.width())));
    m_tip->setGeometry(QRect(pos, size));
}

bool LineEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::FocusIn)
            Q_EMIT focusChanged(true);
        else if (event->type() == QEvent::FocusOut)
            Q_EMIT focusChanged(false);
    } else if (m_tip && watched == m_tip->parentWidget()
               && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        // A hidden bubble is left alone. showAlertMessage places it again before showing it.
        if (!m_tip->isHidden())
            placeAlertMessage();
    }
    // Events are only observed, never consumed.
    return QWidget::eventFilter(watched, event);
}

void LineEdit::hideEvent(QHideEvent *event)
{
    // The bubble belongs to the window, not to the field, so without this it would stay visible
    // after the field disappears.
    hideAlertMessage();
    QWidget::hideEvent(event);
}

} // namespace Htk

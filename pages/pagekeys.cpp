// SPDX-License-Identifier: GPL-3.0-or-later
#include "pages/pagekeys.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>

namespace PageKeys {

namespace {

// The event filter is parented to the button it watches, so it is deleted together with the button
// and needs no other bookkeeping.
class EnterClicks : public QObject
{
public:
    explicit EnterClicks(QAbstractButton *button)
        : QObject(button)
        , m_button(button)
    {
        button->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            // Only a bare Return or Enter counts. The keypad flag is masked off so keypad Enter
            // matches too, while Shift, Ctrl or Alt with Enter passes on untouched.
            if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
                if (!key->isAutoRepeat() && m_button->isEnabled())
                    m_button->click();
                // The key is consumed even when auto-repeated or when the button is disabled, so
                // holding Enter clicks once and the press never reaches the parent widget.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton *m_button;
};

} // namespace

void clickOnEnter(QAbstractButton *button)
{
    new EnterClicks(button);
}

void tabFocusOnly(QWidget *widget)
{
    widget->setFocusPolicy(Qt::TabFocus);
}

} // namespace PageKeys

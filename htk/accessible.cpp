// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/accessible.h"

#include "htk/switchbutton.h"

#include <QAccessibleWidget>
#include <QVariant>

namespace Htk {

namespace {

// The flag is stored as a dynamic property on the widget itself, so any widget class can carry it.
constexpr char kDecorativeProperty[] = "_htk_decorative";

// Qt's own button interface toggles a checkable button without clicking
// it: the state changes, yet nothing that waits for the click runs.
class SwitchAccessible : public QAccessibleWidget
{
public:
    // The CheckBox role lets assistive tools present the switch as something that is on or off.
    explicit SwitchAccessible(SwitchButton *button)
        : QAccessibleWidget(button, QAccessible::CheckBox)
    {
    }

    // The static_cast holds because the factory builds this interface only for SwitchButton
    // objects.
    SwitchButton *button() const { return static_cast<SwitchButton *>(widget()); }

    // The switch is always reported as checkable, and the checked flag is read live from the
    // button.
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        s.checked = button()->isChecked();
        return s;
    }

    // Toggle and press come first, and only while the button is enabled; the base's own actions
    // follow them.
    QStringList actionNames() const override
    {
        QStringList names;
        if (button()->isEnabled())
            names << toggleAction() << pressAction();
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action == toggleAction() || action == pressAction()) {
            // On a disabled button the action is swallowed here, not handed to the base class.
            if (button()->isEnabled())
                button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

    QStringList keyBindingsForAction(const QString &action) const override
    {
        // Both actions are bound to the space key.
        if (action == toggleAction() || action == pressAction())
            return {QStringLiteral("space")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
};

// Decoration: a filler without name, description or actions.
class DecorationAccessible : public QAccessibleWidget
{
public:
    explicit DecorationAccessible(QWidget *widget)
        : QAccessibleWidget(widget, QAccessible::Client)
    {
    }

    QString text(QAccessible::Text) const override { return QString(); }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // It is never focusable, to match the NoFocus policy that setDecorative sets.
        s.focusable = false;
        s.focused = false;
        return s;
    }
    // It offers no actions, and doAction ignores whatever it is asked.
    QStringList actionNames() const override { return {}; }
    void doAction(const QString &) override {}
};

QAccessibleInterface *factory(const QString &className, QObject *object)
{
    // Anything that is not a widget is left to Qt's default interfaces.
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // Asked once per class up the object's hierarchy: answer at the most
    // derived one, so a decorative widget of any kind is caught first.
    if (className == QLatin1String(object->metaObject()->className()) && isDecorative(widget))
        return new DecorationAccessible(widget);
    // Because Qt asks with each class name up the hierarchy, a subclass of SwitchButton also gets
    // this interface.
    if (className == QLatin1String(SwitchButton::staticMetaObject.className()))
        return new SwitchAccessible(static_cast<SwitchButton *>(widget));
    // nullptr lets Qt keep asking other factories or use its own interface.
    return nullptr;
}

} // namespace

void installAccessibleFactory()
{
    // The static local is initialised only once, so the factory is installed only once however
    // often this is called; the comma operator yields true to initialise it.
    static const bool installed = (QAccessible::installFactory(factory), true);
    Q_UNUSED(installed)
}

void setDecorative(QWidget *widget, bool decorative)
{
    if (!widget)
        return;
    // The factory is installed before the first widget is marked, so the mark takes effect when
    // the widget's interface is made.
    installAccessibleFactory();
    widget->setProperty(kDecorativeProperty, decorative);
    // Turning decoration off only clears the property; the focus policy and the mouse transparency
    // set here stay as they are.
    if (decorative) {
        widget->setFocusPolicy(Qt::NoFocus);
        widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

bool isDecorative(const QWidget *widget)
{
    // A null widget, or a widget that never got the property, reads as false.
    return widget && widget->property(kDecorativeProperty).toBool();
}

} // namespace Htk

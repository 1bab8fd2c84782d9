// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QFont>
#include <QHash>
#include <QObject>

class QWidget;

namespace Htk {

// Named font-size classes that follow the desktop's base font size.
//
// T6 is the base size itself; the other classes scale with it (for a base of
// 14 px: T1 40, T2 30, T3 24, T4 20, T5 17, T6 14, T7 13, T8 12, T9 11,
// T10 10 px).  The base is the application font's pixel size unless set
// explicitly; bound widgets are updated when either changes (the desktop
// announces a new system font size by changing the application font).
class FontManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(FontManager)

public:
    enum SizeType { T1, T2, T3, T4, T5, T6, T7, T8, T9, T10, NSizeTypes };
    Q_ENUM(SizeType)

    static FontManager *instance();

    // The widget's font takes the class's pixel size (and `weight` when it is
    // not negative) now and whenever the base size changes, until the widget
    // is destroyed or unbound.
    void bind(QWidget *widget, SizeType type, int weight = -1);
    void unbind(QWidget *widget);
    bool isBound(const QWidget *widget) const;

    QFont get(SizeType type, const QFont &base = QFont()) const;
    int fontPixelSize(SizeType type) const;
    static int fontPixelSize(SizeType type, int basePixelSize);

    int baseFontPixelSize() const;
    // A positive size overrides the application font; 0 or less returns to it.
    void setBaseFontPixelSize(int pixelSize);

    QFont t1() const { return get(T1); }
    QFont t6() const { return get(T6); }

Q_SIGNALS:
    void fontChanged();

private:
    explicit FontManager(QObject *parent = nullptr);
    ~FontManager() override;

    struct Binding
    {
        SizeType type;
        int weight;
        // Forgets the widget when it is destroyed; one per bound widget.
        QMetaObject::Connection forget;
    };

    void applyTo(QWidget *widget, const Binding &binding) const;
    void refresh();
    static int applicationBasePixelSize();

    QHash<QWidget *, Binding> m_bindings;
    int m_explicitBase = 0;
    int m_lastBase = 0;
};

} // namespace Htk

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/palette.h"

#include <QHash>
#include <QObject>

class QWidget;

namespace Htk {

// Per-widget toolkit palettes.  The Qt roles live in the widget's own
// QPalette (so they propagate to children as usual); the extra roles are
// kept here and inherited by children that have none of their own.  A widget
// without any gets the defaults of its palette's theme.
class PaletteHelper : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(PaletteHelper)

public:
    static PaletteHelper *instance();

    Palette palette(const QWidget *widget) const;
    void setPalette(QWidget *widget, const Palette &palette);
    // Drops the extra roles set for the widget; its Qt palette stays.
    void resetPalette(QWidget *widget);

private:
    explicit PaletteHelper(QObject *parent = nullptr);
    ~PaletteHelper() override;

    QHash<const QWidget *, Palette> m_palettes;
};

} // namespace Htk

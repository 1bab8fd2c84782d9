// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "htk/guiapplicationhelper.h"

#include <QObject>
#include <QString>

namespace Htk {

// Per-application toolkit settings chosen by the user, kept in an INI file
// under the user's configuration folder ("htk/<application name>.conf").
// Every instance in the process sees changes made through any other one.
class ApplicationSettings : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(ApplicationSettings)
    Q_PROPERTY(Htk::GuiApplicationHelper::ColorType paletteType READ paletteType WRITE setPaletteType NOTIFY paletteTypeChanged)

public:
    explicit ApplicationSettings(QObject *parent = nullptr);
    ~ApplicationSettings() override;

    GuiApplicationHelper::ColorType paletteType() const;
    void setPaletteType(GuiApplicationHelper::ColorType type);

    // Absolute path of the settings file of the running application.
    static QString filePath();

Q_SIGNALS:
    void paletteTypeChanged(Htk::GuiApplicationHelper::ColorType type);
};

} // namespace Htk

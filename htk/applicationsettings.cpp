// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/applicationsettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>

namespace Htk {

namespace {

// INI key, read as group "Theme" and entry "PaletteType"; it holds "light", "dark" or "auto".
const char kPaletteKey[] = "Theme/PaletteType";

// Relays a change made through one settings object to all the others.
class SettingsNotifier : public QObject
{
    Q_OBJECT

public:
    // There is one notifier per process, created on first use. Each ApplicationSettings forwards
    // its signal, so a change made through any instance reaches all of them.
    static SettingsNotifier *instance()
    {
        static SettingsNotifier notifier;
        return &notifier;
    }

Q_SIGNALS:
    void paletteTypeChanged(Htk::GuiApplicationHelper::ColorType type);
};

// UnknownType, and any other value, is stored as "auto".
QString typeToText(GuiApplicationHelper::ColorType type)
{
    switch (type) {
    case GuiApplicationHelper::LightType:
        return QStringLiteral("light");
    case GuiApplicationHelper::DarkType:
        return QStringLiteral("dark");
    default:
        return QStringLiteral("auto");
    }
}

// Matching ignores case and surrounding spaces, so " Dark " gives DarkType; "auto", a missing key
// or anything unknown gives UnknownType.
GuiApplicationHelper::ColorType textToType(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("light"))
        return GuiApplicationHelper::LightType;
    if (t == QLatin1String("dark"))
        return GuiApplicationHelper::DarkType;
    return GuiApplicationHelper::UnknownType;
}

} // namespace

ApplicationSettings::ApplicationSettings(QObject *parent)
    : QObject(parent)
{
    // Registered so the enum can travel through queued connections.
    qRegisterMetaType<Htk::GuiApplicationHelper::ColorType>();
    connect(SettingsNotifier::instance(), &SettingsNotifier::paletteTypeChanged,
            this, &ApplicationSettings::paletteTypeChanged);
}

ApplicationSettings::~ApplicationSettings() = default;

QString ApplicationSettings::filePath()
{
    QString name = QCoreApplication::applicationName();
    // An unnamed application still gets a file, "default.conf".
    if (name.isEmpty())
        name = QStringLiteral("default");
    // Slashes are replaced so the name stays a single file inside htk/, e.g. "org/app" becomes
    // "org_app.conf".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/htk/") + name + QStringLiteral(".conf");
}

GuiApplicationHelper::ColorType ApplicationSettings::paletteType() const
{
    // The file is read fresh on every call, so it sees writes made by other instances or
    // processes.
    const QSettings settings(filePath(), QSettings::IniFormat);
    return textToType(settings.value(QLatin1String(kPaletteKey)).toString());
}

void ApplicationSettings::setPaletteType(GuiApplicationHelper::ColorType type)
{
    if (type != GuiApplicationHelper::LightType && type != GuiApplicationHelper::DarkType)
        type = GuiApplicationHelper::UnknownType;
    // The stored value is compared after normalising, so setting the same type again writes
    // nothing and emits nothing.
    if (type == paletteType())
        return;
    {
        // The scope destroys the QSettings, after sync(), before the signal, so listeners that
        // read the file get the new value.
        QSettings settings(filePath(), QSettings::IniFormat);
        settings.setValue(QLatin1String(kPaletteKey), typeToText(type));
        settings.sync();
    }
    // Emitted on the shared notifier, so this instance and every other one emit
    // paletteTypeChanged.
    Q_EMIT SettingsNotifier::instance()->paletteTypeChanged(type);
}

} // namespace Htk

#include "applicationsettings.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
#include "htk/application.h"

#include "htk/guiapplicationhelper.h"
#include "htk/singleinstance.h"
#include "htk/style.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

namespace Htk {

namespace {

bool g_styleRequested = false;

// QApplication consumes "-style" from argv, so look before it does.
int &noteStyleOption(int &argc, char **argv)
{
    g_styleRequested = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-style" || arg == "--style" || arg.startsWith("-style=") || arg.startsWith("--style="))
            g_styleRequested = true;
    }
    return argc;
}

} // namespace

Application::Application(int &argc, char **argv)
    : QApplication(noteStyleOption(argc, argv), argv)
{
    setProperty("_d_isHwayland", platformName() == QLatin1String("hwayland"));
    // Style and palette are the toolkit's look; a style the user asked for
    // (-style, QT_STYLE_OVERRIDE) still wins, as in any Qt program.
    if (qEnvironmentVariableIsEmpty("QT_STYLE_OVERRIDE") && !g_styleRequested)
        setStyle(new Style);
    setPalette(GuiApplicationHelper::standardPalette(GuiApplicationHelper::LightType));
    // Applies the theme the user chose for this program, if any.
    GuiApplicationHelper::instance();
}

Application::~Application() = default;

Application *Application::instance()
{
    return qobject_cast<Application *>(QCoreApplication::instance());
}

bool Application::setSingleInstance(const QString &key)
{
    // The semaphore switch of the desktop's own toolkit asks for a lock that
    // survives a crashed holder; the flock() claim always behaves that way,
    // so HTK_USE_SEMAPHORE_SINGLEINSTANCE needs no separate path here.
    if (m_singleInstance) {
        if (m_singleInstanceKey == key && m_singleInstance->isHolder())
            return true;
        delete m_singleInstance;
        m_singleInstance = nullptr;
    }
    m_singleInstance = new SingleInstance(key, this);
    m_singleInstanceKey = key;
    connect(m_singleInstance, &SingleInstance::newProcessInstance, this, &Application::newProcessInstance);
    return m_singleInstance->claim(arguments());
}

bool Application::isSingleInstanceHolder() const
{
    return m_singleInstance && m_singleInstance->isHolder();
}

bool Application::loadTranslator(const QList<QLocale> &locales, const QStringList &programFolders)
{
    const QStringList folders = programFolders + QStringList{
        QStringLiteral(":/htk/translations"),
        QDir(applicationDirPath()).filePath(QStringLiteral("translations")),
        QStringLiteral("/usr/share/htk/translations"),
    };
    for (const QLocale &locale : locales) {
        for (const QString &folder : folders) {
            auto *translator = new QTranslator(this);
            if (translator->load(locale, QStringLiteral("htk"), QStringLiteral("_"), folder)) {
                if (m_translator) {
                    removeTranslator(m_translator);
                    delete m_translator;
                }
                m_translator = translator;
                installTranslator(translator);
                loadQtTranslator(locale);
                return true;
            }
            delete translator;
        }
    }
    return false;
}

void Application::loadQtTranslator(const QLocale &locale)
{
    if (m_qtTranslator) {
        removeTranslator(m_qtTranslator);
        delete m_qtTranslator;
        m_qtTranslator = nullptr;
    }
    auto *translator = new QTranslator(this);
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::location(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return;
    }
    m_qtTranslator = translator;
    installTranslator(translator);
}

void Application::setProductIcon(const QIcon &icon)
{
    m_productIcon = icon;
    if (windowIcon().isNull())
        setWindowIcon(icon);
    Q_EMIT productIconChanged();
}

QIcon Application::productIcon() const
{
    return m_productIcon;
}

void Application::setApplicationDescription(const QString &description)
{
    m_description = description;
}

QString Application::applicationDescription() const
{
    return m_description;
}

} // namespace Htk

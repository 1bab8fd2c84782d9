// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include "app/mainwindow.h"
#include "serviceandsupportadaptor.h"
#include "common/contract.h"
#include "common/fileutils.h"
#include "common/logcategory.h"
#include "common/logdebughelper.h"
#include "htk/application.h"
#include "htk/applicationsettings.h"
#include "htk/widgetutil.h"
#include "platform/dbusinterface.h"
#include "simplelog/logmanager.h"
#include "server/dnetstate.h"
#include "supportdata/devicetree.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDir>
#include <QIcon>
#include <QLocale>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QTranslator>

#include <memory>

// QtGui's global share context, the one that Qt::AA_ShareOpenGLContexts
// makes at start-up and the web engine looks for. Not in a public header,
// but exported for the web engine and unchanged through Qt 5.
Q_GUI_EXPORT QOpenGLContext *qt_gl_global_share_context();
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext *context);

// Q_INIT_RESOURCE declares a function of the enclosing namespace, so it has
// to run from the global one.
static void initIconResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace Startup {

namespace {
// The built-in icons, all scalable (data/icons/icons.qrc).
constexpr char kBuiltInIcons[] = ":/builtin-icons/hicolor/scalable/apps";
} // namespace

Options parseArguments(const QStringList &arguments)
{
    Options options;
    options.dbusStart = !arguments.isEmpty() && arguments.constFirst() == QLatin1String("dbusstart");
    if (arguments.size() == 2) {
        options.serverHost = arguments.at(0);
        options.serverPort = arguments.at(1);
    }
    return options;
}

void prepareEnvironment()
{
    if (qEnvironmentVariableIsEmpty("XDG_CURRENT_DESKTOP"))
        qputenv("XDG_CURRENT_DESKTOP", "Halvin");
    qputenv("HTK_FORCE_RASTER_WIDGETS", "FALSE");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--enable-logging --log-level=0");
    qputenv("HTK_USE_SEMAPHORE_SINGLEINSTANCE", "1");
    // A colon-separated list whose first entry is this desktop stays as is.
    if (!qgetenv("XDG_CURRENT_DESKTOP").toLower().startsWith("halvin"))
        qputenv("XDG_CURRENT_DESKTOP", "Halvin");
}

bool rasterWidgetsSuffice()
{
    for (const char *name : {"QT_QUICK_BACKEND", "QMLSCENE_DEVICE"}) {
        const QByteArray backend = qgetenv(name);
        if (!backend.isEmpty() && backend != "software" && backend != "softwarecontext")
            return false;
    }
    return true;
}

bool needsSoftwareWebEngine(const QGuiApplication &app)
{
    return QGuiApplication::platformName() == QLatin1String("hwayland")
        || app.property("_d_isHwayland").toBool();
}

void applyPlatformEnvironment(const QGuiApplication &app)
{
    if (needsSoftwareWebEngine(app))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
}

void initIconTheme()
{
    initIconResources();
    // Installed icons win; the built-in copy serves runs from the build tree.
    // It is a fallback folder rather than a theme folder: as a second home of
    // the "hicolor" theme (under ":/icons", which Qt searches for themes by
    // default) it would be searched through every folder that the system's
    // hicolor index lists, a resource lookup each, for every icon the window
    // asks for (a fifth of the time to the first window).
    QStringList fallbacks = QIcon::fallbackSearchPaths();
    if (!fallbacks.contains(QLatin1String(kBuiltInIcons))) {
        fallbacks.append(QLatin1String(kBuiltInIcons));
        QIcon::setFallbackSearchPaths(fallbacks);
    }
    if (QIcon::themeName().isEmpty())
        QIcon::setThemeName(QStringLiteral("hicolor"));
}

QString translationsFolder()
{
    return QStringLiteral("/usr/share/halvin-") + QString::fromLatin1(Contract::kApplicationName)
        + QStringLiteral("/translations/");
}

void ensureDefaultSurfaceFormat()
{
    // Once per process; the GUI thread only, so a flag is enough.
    static bool probed = false;
    if (probed)
        return;
    probed = true;
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    QOpenGLContext context;
    context.setFormat(format);
    if (!context.create() || !context.isValid() || context.format().renderableType() != QSurfaceFormat::OpenGL)
        format.setRenderableType(QSurfaceFormat::OpenGLES);
    QSurfaceFormat::setDefaultFormat(format);
    createGlobalShareContext();
}

void createGlobalShareContext()
{
    if (qt_gl_global_share_context())
        return;
    // Kept until the application ends, and deleted, as Qt's own is, before
    // the windowing system goes.
    static QOpenGLContext *share = nullptr;
    share = new QOpenGLContext;
    share->setFormat(QSurfaceFormat::defaultFormat());
    share->create();
    qt_gl_set_global_share_context(share);
    qAddPostRoutine([] {
        qt_gl_set_global_share_context(nullptr);
        delete share;
        share = nullptr;
    });
    // Qt::AA_ShareOpenGLContexts itself is left unset: changed once the
    // application runs, it only earns a warning. The web engine and the
    // widgets it draws with look for the context, not for the attribute.
}

namespace {

void registerOnSessionBus(MainWindow *window)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        qCWarning(appLog) << "DBus not connect!";
    if (!bus.registerService(QString::fromLatin1(Contract::kGuiBusName)))
        qCWarning(appLog) << "register service failed!" << bus.lastError().message();
    // Forwards every public slot of the window and relays all its signals.
    new ServiceAndSupportAdaptor(window);
    if (!bus.registerObject(QString::fromLatin1(Contract::kGuiBusPath), window, QDBusConnection::ExportAdaptors))
        qCWarning(appLog) << "register object failed!" << bus.lastError().message();
}

} // namespace

int run(int argc, char **argv)
{
    auto logHelper = std::make_unique<LogDebugHelper>();
    prepareEnvironment();

    QCoreApplication::setAttribute(Qt::AA_UseSoftwareOpenGL);
    // A window that may hold OpenGL content needs an OpenGL-capable visual,
    // and choosing one loads the OpenGL driver (with a software renderer, a
    // compiler library of tens of MiB): more than half of the time to the
    // first window, and 50 MiB kept. Only the chat's web view would need it,
    // and it draws in software anyway.
    if (rasterWidgetsSuffice())
        QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
    // The chat page's web engine, in a module loaded later, needs an OpenGL
    // context shared by every window. Asked for here, the application would
    // make one before anything else, a full context of the (often software)
    // renderer that nothing on the first window uses: it is made when the
    // chat is first opened instead (ensureDefaultSurfaceFormat).
    auto app = std::make_unique<Htk::Application>(argc, argv);
    applyPlatformEnvironment(*app);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // The toolkit's texts (title bar, its menu and dialogs) come with the program.
    app->loadTranslator({QLocale::system()}, {translationsFolder()});

    app->setApplicationName(QString::fromLatin1(Contract::kApplicationName));
    app->setOrganizationName(QStringLiteral("halvin"));
    app->setApplicationVersion(QString::fromLatin1(Contract::kVersion));
    initIconTheme();
    app->setProductIcon(QIcon::fromTheme(QString::fromLatin1(Contract::kApplicationName)));

    simplelog::LogManager::setLogFormat(QString::fromLatin1(kLogFormat));
    simplelog::LogManager::registerCategoryJournalAppender(QString::fromLatin1(TSS_LOG_CATEGORY));
    simplelog::LogManager::registerJournalAppender();
    logHelper->init(QString::fromLatin1(Contract::kAppId), QString::fromLatin1(TSS_LOG_CATEGORY));

    auto settings = std::make_unique<Htk::ApplicationSettings>();

    if (!app->setSingleInstance(app->applicationName()))
        return -1;

    auto translator = std::make_unique<QTranslator>();
    const QString name = app->applicationName();
    translator->load(name + QLatin1Char('_') + QLocale::system().name(), translationsFolder());
    app->installTranslator(translator.get());
    app->setApplicationDisplayName(QObject::tr("Support"));
    app->setApplicationDescription(
        QObject::tr("Support helps users get official services and technical support in various manners."));

    // These two ask their services (size mode, network state) without
    // waiting: the answers travel while the window is being built, instead
    // of one blocking round trip after another. Not before the single
    // instance is claimed: a second copy touches no bus.
    DBusInterface::instance();
    DNetState::instance();

    FileUtils::writeWholeFile(QByteArray::number(QCoreApplication::applicationPid()), QString::fromLatin1(Contract::kPidFile));

    const Options options = parseArguments(app->arguments().mid(1));
    if (options.hasExplicitServer())
        Devicetree::instance()->setServer(options.serverHost, options.serverPort);

    auto *window = new MainWindow(options.serverHost, options.serverPort);
    registerOnSessionBus(window);
    Htk::moveToCenter(window);
    if (!options.dbusStart)
        window->show();

    const int status = app->exec();

    delete window;
    DBusInterface::destroyInstance();
    translator.reset();
    settings.reset();
    app.reset();
    logHelper.reset();
    return status;
}

} // namespace Startup

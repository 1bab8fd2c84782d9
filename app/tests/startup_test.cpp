// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startup.h"

#include <QGuiApplication>
#include <QFile>
#include <QIcon>
#include <QTranslator>
#include <QtTest>

class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void environment_data();
    void environment();
    void rasterWidgets_data();
    void rasterWidgets();
    void arguments_data();
    void arguments();
    void chineseTranslation_coversNavigation();
    void builtInIcons_foundOutsideTheThemeSearch();
};

// Each row gives the desktop variable before the call and the value prepareEnvironment must leave.
// The own name is kept only when it leads the list, in any letter case: "HALVIN" and
// "halvin:GNOME" stay as they are, while "GNOME" and "GNOME:Halvin" become "Halvin".
void StartupTest::environment_data()
{
    QTest::addColumn<QByteArray>("desktop"); // "<unset>" for an unset variable
    QTest::addColumn<QByteArray>("flags");
    QTest::addColumn<QByteArray>("expectedDesktop");

    QTest::newRow("unset") << QByteArray("<unset>") << QByteArray() << QByteArray("Halvin");
    QTest::newRow("empty") << QByteArray("") << QByteArray() << QByteArray("Halvin");
    QTest::newRow("foreign desktop") << QByteArray("GNOME") << QByteArray() << QByteArray("Halvin");
    QTest::newRow("upper case own name") << QByteArray("HALVIN") << QByteArray() << QByteArray("HALVIN");
    QTest::newRow("list led by own name") << QByteArray("halvin:GNOME") << QByteArray() << QByteArray("halvin:GNOME");
    QTest::newRow("own name later in list") << QByteArray("GNOME:Halvin") << QByteArray() << QByteArray("Halvin");
    // Whatever the user put in the web engine flags is expected to be replaced wholesale by the
    // logging flags checked below.
    QTest::newRow("user web flags replaced") << QByteArray("Halvin") << QByteArray("--single-process")
                                             << QByteArray("Halvin");
}

void StartupTest::environment()
{
    QFETCH(QByteArray, desktop);
    QFETCH(QByteArray, flags);
    QFETCH(QByteArray, expectedDesktop);

    // The "<unset>" marker is needed because the "empty" row must test a variable that is set but
    // empty, which qputenv with an empty array gives.
    if (desktop == "<unset>")
        qunsetenv("XDG_CURRENT_DESKTOP");
    else
        qputenv("XDG_CURRENT_DESKTOP", desktop);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    // These two variables start at the opposite of what prepareEnvironment is expected to write,
    // so the checks below show that it overwrote them rather than found them so.
    qputenv("HTK_FORCE_RASTER_WIDGETS", "TRUE");
    qunsetenv("HTK_USE_SEMAPHORE_SINGLEINSTANCE");

    Startup::prepareEnvironment();

    QCOMPARE(qgetenv("XDG_CURRENT_DESKTOP"), expectedDesktop);
    QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--enable-logging --log-level=0"));
    QCOMPARE(qgetenv("HTK_FORCE_RASTER_WIDGETS"), QByteArray("FALSE"));
    QCOMPARE(qgetenv("HTK_USE_SEMAPHORE_SINGLEINSTANCE"), QByteArray("1"));

    // Off the desktop's own Wayland platform the logging flags stay.
    QVERIFY(!Startup::needsSoftwareWebEngine(*qGuiApp));
    // Without the toolkit's platform property the call must leave the flags that
    // prepareEnvironment wrote untouched.
    Startup::applyPlatformEnvironment(*qGuiApp);
    QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--enable-logging --log-level=0"));

    // The platform flag of the toolkit switches the web engine to software.
    qGuiApp->setProperty("_d_isHwayland", true);
    Startup::applyPlatformEnvironment(*qGuiApp);
    QCOMPARE(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--disable-gpu"));
    // Setting an invalid QVariant removes the dynamic property again, so later rows and tests
    // start without it.
    qGuiApp->setProperty("_d_isHwayland", QVariant());
}

// A raster widget stack is expected only when every backend variable that is set names software
// ("software" or "softwarecontext"); one other value, even beside "software", rules it out.
void StartupTest::rasterWidgets_data()
{
    QTest::addColumn<QByteArray>("quickBackend");
    QTest::addColumn<QByteArray>("sceneDevice");
    QTest::addColumn<bool>("raster");

    QTest::newRow("nothing asked") << QByteArray() << QByteArray() << true;
    QTest::newRow("software asked") << QByteArray("software") << QByteArray() << true;
    QTest::newRow("software, older name") << QByteArray() << QByteArray("softwarecontext") << true;
    QTest::newRow("OpenGL asked") << QByteArray("opengl") << QByteArray() << false;
    QTest::newRow("another device") << QByteArray() << QByteArray("openvg") << false;
    QTest::newRow("one of two another") << QByteArray("software") << QByteArray("opengl") << false;
}

// The windows go without OpenGL only while the web view draws in software.
void StartupTest::rasterWidgets()
{
    QFETCH(QByteArray, quickBackend);
    QFETCH(QByteArray, sceneDevice);
    QFETCH(bool, raster);
    // Old values are saved and put back before QCOMPARE, because a failing QCOMPARE returns at
    // once and would otherwise leave the variables changed for the tests after it.
    const QByteArray oldBackend = qgetenv("QT_QUICK_BACKEND");
    const QByteArray oldDevice = qgetenv("QMLSCENE_DEVICE");
    qputenv("QT_QUICK_BACKEND", quickBackend);
    qputenv("QMLSCENE_DEVICE", sceneDevice);
    const bool suffice = Startup::rasterWidgetsSuffice();
    qputenv("QT_QUICK_BACKEND", oldBackend);
    qputenv("QMLSCENE_DEVICE", oldDevice);
    QCOMPARE(suffice, raster);
}

// The rows fix how arguments are read: "dbusstart" as the first of at most two sets dbusStart;
// exactly two arguments are taken as host and port even when the first is "dbusstart"; a single
// other argument, or three arguments, give no server.
void StartupTest::arguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("dbusStart");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");

    QTest::newRow("none") << QStringList() << false << QString() << QString();
    QTest::newRow("dbusstart") << QStringList{QStringLiteral("dbusstart")} << true << QString() << QString();
    QTest::newRow("server pair") << QStringList{QStringLiteral("192.0.2.10"), QStringLiteral("8080")} << false
                                 << QStringLiteral("192.0.2.10") << QStringLiteral("8080");
    QTest::newRow("dbusstart and port") << QStringList{QStringLiteral("dbusstart"), QStringLiteral("8080")} << true
                                        << QStringLiteral("dbusstart") << QStringLiteral("8080");
    QTest::newRow("one foreign") << QStringList{QStringLiteral("example.org")} << false << QString() << QString();
    QTest::newRow("three") << QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")} << false
                           << QString() << QString();
    QTest::newRow("three led by dbusstart")
        << QStringList{QStringLiteral("dbusstart"), QStringLiteral("b"), QStringLiteral("c")} << true << QString()
        << QString();
}

void StartupTest::arguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, dbusStart);
    QFETCH(QString, host);
    QFETCH(QString, port);

    const Startup::Options options = Startup::parseArguments(arguments);
    QCOMPARE(options.dbusStart, dbusStart);
    QCOMPARE(options.serverHost, host);
    QCOMPARE(options.serverPort, port);
    // hasExplicitServer must agree with whether a host was parsed, in every row.
    QCOMPARE(options.hasExplicitServer(), !host.isEmpty());
}

void StartupTest::chineseTranslation_coversNavigation()
{
    QTranslator translator;
    // TSS_BINARY_DIR comes from the build, and the compiled catalogue must exist there; the last
    // check also shows that the %1 placeholder survives translation.
    QVERIFY(translator.load(QStringLiteral("tarvo-service-support_zh_CN"), QStringLiteral(TSS_BINARY_DIR "/data")));
    QCOMPARE(translator.translate("MainWindow", "Consults"), QStringLiteral("留言咨询"));
    QCOMPARE(translator.translate("QObject", "Support"), QStringLiteral("服务与支持"));
    QCOMPARE(translator.translate("NoNetworkWidget", "(in %1s)"), QStringLiteral("（%1秒后）"));
}

// The built-in icons are a fallback folder: found by name, yet never scanned
// as a copy of the hicolor theme for every icon lookup.
void StartupTest::builtInIcons_foundOutsideTheThemeSearch()
{
    Startup::initIconTheme();
    // No theme search path may hold the built-in icons laid out as a hicolor theme; the offending
    // path is printed on failure.
    for (const QString &path : QIcon::themeSearchPaths())
        QVERIFY2(!QFile::exists(path + QStringLiteral("/hicolor/scalable/apps/tss_warning.svg")), qPrintable(path));
    // Each built-in name must still resolve and render at 24 by 24, which a null icon or one
    // without a usable file would not.
    for (const char *name : {"tss_warning", "tss_onlineHelp", "tarvo-service-support"}) {
        const QIcon icon = QIcon::fromTheme(QString::fromLatin1(name));
        QVERIFY2(!icon.isNull(), name);
        QVERIFY2(!icon.pixmap(24, 24).isNull(), name);
    }
    // Twice changes nothing.
    const QStringList fallbacks = QIcon::fallbackSearchPaths();
    // The whole list is compared, so a second append of the same folder would show up.
    Startup::initIconTheme();
    QCOMPARE(QIcon::fallbackSearchPaths(), fallbacks);
}

QTEST_MAIN(StartupTest)
#include "startup_test.moc"

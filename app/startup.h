// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class QGuiApplication;

namespace Startup {

// What the positional command line asks for.
struct Options
{
    bool dbusStart = false; // started by the session bus: build, but do not show
    QString serverHost;     // both set only for exactly two arguments
    QString serverPort;

    bool hasExplicitServer() const { return !serverHost.isEmpty() || !serverPort.isEmpty(); }
};

/*
 * Reads the arguments after the program name:
 *   []                      -> normal start
 *   ["dbusstart", ...]      -> not shown until a bus call asks for it
 *   [host, port]            -> explicit support server
 *   ["dbusstart", "8080"]   -> both readings at once
 *   anything else           -> normal start against the configured server
 */
Options parseArguments(const QStringList &arguments);

// The environment the toolkit and the web engine must see before the
// application object exists (runs the process-wide environment rules).
void prepareEnvironment();

// The web engine's GPU path misbehaves on the desktop's own Wayland
// platform; only software rendering is reliable there.
bool needsSoftwareWebEngine(const QGuiApplication &app);
void applyPlatformEnvironment(const QGuiApplication &app);

// Desktop OpenGL where the driver offers it, otherwise OpenGL ES, installed
// as the default surface format, which the chat's web view inherits; then
// the application's shared OpenGL context (createGlobalShareContext).
// Probing means creating an OpenGL context, which with a software renderer
// costs more than building the whole window; so it runs once, on first need
// (before the first web view is loaded), not at start-up.
void ensureDefaultSurfaceFormat();

// The OpenGL context that every window's contexts share, which the web
// engine needs when it is loaded; what Qt::AA_ShareOpenGLContexts would
// make at start-up. Does nothing when there is one already.
void createGlobalShareContext();

// Whether the program's windows can do without OpenGL: the chat's web view
// draws through Qt Quick's software scene graph (the chat module chooses it)
// unless QT_QUICK_BACKEND or QMLSCENE_DEVICE names another scene graph.
bool rasterWidgetsSuffice();

// Makes the program's own theme icons findable when they are not installed.
void initIconTheme();

// The desktop's fixed folder of the program's translations, which also
// holds the toolkit layer's: "/usr/share/halvin-tarvo-service-support/translations/".
QString translationsFolder();

// The whole start-up and the event loop; returns the process exit status.
int run(int argc, char **argv);

} // namespace Startup

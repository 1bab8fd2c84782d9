// SPDX-License-Identifier: GPL-3.0-or-later
// The peer of startup_bench: a bare Qt window of the program's size, built
// with the same Qt, that claims a session-bus name and shows itself.
#include <QApplication>
#include <QDBusConnection>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare"));
    window.setFixedSize(820, 650);
    QDBusConnection::sessionBus().registerService(QStringLiteral("org.tarvo.StartupBench.Bare"));
    window.show();
    return app.exec();
}

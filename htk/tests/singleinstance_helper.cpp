// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-in program for the single-instance tests:
//   htk_singleinstance_helper <key> [args...]
// Prints "HOLDER" and waits for one notice (printed as
// "NOTICE <pid> <args...>", then exits 0), or exits with -1 when another
// process holds the key.
#include "htk/application.h"

#include <QTextStream>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    Htk::Application app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return 2;
    if (!app.setSingleInstance(args.at(1)))
        return -1;

    QObject::connect(&app, &Htk::Application::newProcessInstance, &app,
                     [&app](qint64 pid, const QStringList &arguments) {
                         QTextStream out(stdout);
                         out << "NOTICE " << pid << ' ' << arguments.mid(1).join(QLatin1Char(' ')) << '\n';
                         out.flush();
                         app.quit();
                     });
    std::printf("HOLDER\n");
    std::fflush(stdout);
    QTimer::singleShot(60000, &app, [] { std::exit(3); });
    return app.exec();
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "server/dsocketclient.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QtGlobal>

// What both client fuzzers need: an application (avatar pictures become
// pixmaps, which need the GUI application; no display is used), quiet
// logging (warnings for every refused input would drown the fuzzer's output,
// and skipping them skips the log encryption too) and one client against an
// explicit server, so that no configuration file is read.
inline DSocketClient *fuzzClient(int *argc, char ***argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*=false"));
    static DSocketClient client(QStringLiteral("127.0.0.1"), QStringLiteral("9"));
    return &client;
}

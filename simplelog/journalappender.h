// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QtGlobal>

class QMessageLogContext;

namespace simplelog {

// Sends one message as a native journal entry, so that priority, source
// location and category stay separate fields instead of being parsed back out
// of text.  Stateless and safe to call from any thread.
class JournalAppender
{
public:
    // syslog priority of a Qt message type (debug 7 ... fatal 2).
    static int priority(QtMsgType type);

    // message: the formatted line without its line end.
    static bool send(QtMsgType type, const QMessageLogContext &context, const QString &message,
                     const QString &identifier);
};

} // namespace simplelog

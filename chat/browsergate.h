// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

// Whether the chat page may open a link in the user's browser now. The page
// shows what the server sent, so a page turned hostile could otherwise start
// browsers without end. A link opens only right after the user's own input
// on the page (a click or a key press that the view itself received, which no
// script can fake), once per such input, and at most once a second.
//
// Times are milliseconds of one monotonic clock, given by the caller.
class BrowserGate
{
public:
    // How long after the user's input a request still counts as its answer.
    static constexpr qint64 kInputWindowMs = 1000;
    // The least time between two links opened.
    static constexpr qint64 kMinIntervalMs = 1000;

    // The view received a click or key press of the user.
    void noteUserInput(qint64 nowMs) { m_lastInput = nowMs; }
    // True when a link may open now; that uses up the input it answers.
    bool allow(qint64 nowMs);

private:
    qint64 m_lastInput = -1;
    qint64 m_lastOpen = -1;
};

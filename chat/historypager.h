// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonArray>
#include <QJsonObject>

class ChatChannel;

/*
 * The history as the page asks for it: in steps of a bounded number of
 * records, newest first, however long a stored day is. A day is read once;
 * what the page has not been given yet waits here for its next request.
 */
class HistoryPager
{
public:
    explicit HistoryPager(ChatChannel *channel, int step = 200);

    // The page's "historyData" argument: {"data": up to step records in file
    // order, the newest of those not given yet, "hasHistory": whether more
    // is left}.
    QJsonObject nextPage();

private:
    ChatChannel *m_channel;
    int m_step;
    QJsonArray m_backlog;
};

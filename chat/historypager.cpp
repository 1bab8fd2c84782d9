// SPDX-License-Identifier: GPL-3.0-or-later
#include "chat/historypager.h"

#include "chat/chatchannel.h"

#include <algorithm>

// A step below 1 becomes 1, so each request takes at least one record.
HistoryPager::HistoryPager(ChatChannel *channel, int step)
    : m_channel(channel)
    , m_step(step > 0 ? step : 1)
{
}

// For example, a day of 450 records with step 200 gives records 250–449, then 50–249, then 0–49;
// only then is the channel asked for the next day.
QJsonObject HistoryPager::nextPage()
{
    if (m_backlog.isEmpty())
        m_backlog = m_channel->nextHistoryPage().value(QLatin1String("data")).toArray();
    QJsonArray page;
    const int from = std::max(0, int(m_backlog.size()) - m_step);
    for (int i = from; i < m_backlog.size(); ++i)
        page.append(m_backlog.at(i));
    while (m_backlog.size() > from)
        m_backlog.removeLast();
    return QJsonObject{{QStringLiteral("data"), page},
                       {QStringLiteral("hasHistory"), !m_backlog.isEmpty() || m_channel->hasHistory()}};
}

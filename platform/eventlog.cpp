// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/eventlog.h"

#include <QJsonDocument>
#include <QLibrary>

EventLog *EventLog::instance()
{
    // Deliberately never destroyed: the library may keep threads or buffers
    // that must not be torn down under it during static destruction.
    static EventLog *log = new EventLog;
    return log;
}

EventLog::EventLog(const QString &library)
{
    m_library = std::make_unique<QLibrary>(library);
    if (!m_library->load())
        return;
    m_initialize = reinterpret_cast<InitializeFn>(m_library->resolve("Initialize"));
    m_write = reinterpret_cast<WriteEventLogFn>(m_library->resolve("WriteEventLog"));
    if (m_initialize)
        m_initialize(std::string("tarvo-service-support"), true);
}

EventLog::~EventLog() = default;

void EventLog::writeEvent(const QJsonObject &event)
{
    if (!m_write)
        return;
    const QByteArray json = QJsonDocument(event).toJson(QJsonDocument::Compact);
    m_write(std::string(json.constData(), size_t(json.size())));
}

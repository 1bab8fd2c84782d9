// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QJsonObject>
#include <QString>

#include <memory>
#include <string>

class QLibrary;

/*
 * Usage events for the desktop's event-log library.
 *
 * The library is optional: it is looked up at run time by file name and,
 * when it or one of its entry points is missing, writing an event does
 * nothing. The library stays loaded for the life of the process.
 */
class EventLog
{
public:
    static constexpr const char *kLibraryName = "libhalvin-event-log.so";

    static EventLog *instance();
    ~EventLog();

    // Serialises the event as compact JSON and hands it to the library.
    void writeEvent(const QJsonObject &event);

    bool isAvailable() const { return m_write != nullptr; }

private:
    // A library path other than the default is only for tests.
    explicit EventLog(const QString &library = QString::fromLatin1(kLibraryName));
    friend class EventLogTest;

    using InitializeFn = bool (*)(const std::string &packageName, bool enable);
    using WriteEventLogFn = void (*)(const std::string &json);

    // Destroying a QLibrary does not unload it; the library stays mapped.
    std::unique_ptr<QLibrary> m_library;
    InitializeFn m_initialize = nullptr;
    WriteEventLogFn m_write = nullptr;
};

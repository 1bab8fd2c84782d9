// SPDX-License-Identifier: GPL-3.0-or-later
// Stand-in for the desktop's event-log library: records every call as one
// line in the file named by TSS_EVENTLOG_RECORD, so tests can read back
// exactly what the program handed over.
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {
void record(const std::string &line)
{
    const char *path = std::getenv("TSS_EVENTLOG_RECORD");
    if (!path)
        return;
    if (FILE *file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}
} // namespace

extern "C" __attribute__((visibility("default"))) bool Initialize(const std::string &packageName, bool enable)
{
    record("Initialize " + packageName + (enable ? " true" : " false"));
    return true;
}

extern "C" __attribute__((visibility("default"))) void WriteEventLog(const std::string &json)
{
    record("WriteEventLog " + json);
}

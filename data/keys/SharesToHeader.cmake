# SPDX-License-Identifier: GPL-3.0-or-later
# cmake -DSHARES=<file with three share texts> -DOUTPUT=<header> -P SharesToHeader.cmake
# Writes the header that embeds the log key's share texts in the client.

file(STRINGS "${SHARES}" lines REGEX "^[0-9]+-[0-9]+-[A-Za-z0-9+/]*-[A-Za-z0-9+/][A-Za-z0-9+/][A-Za-z0-9+/][A-Za-z0-9+/]$")
list(LENGTH lines count)
if(NOT count EQUAL 3)
    message(FATAL_ERROR "${SHARES}: expected three share texts, found ${count}")
endif()
list(GET lines 0 LOG_KEY_SHARE1)
list(GET lines 1 LOG_KEY_SHARE2)
list(GET lines 2 LOG_KEY_SHARE3)
get_filename_component(LOG_KEY_SHARES_NAME "${SHARES}" NAME)
set(content "// SPDX-License-Identifier: GPL-3.0-or-later
// Generated from ${LOG_KEY_SHARES_NAME} at build time; do not edit.
#pragma once

namespace tss::logkey {

constexpr char share1[] = \"${LOG_KEY_SHARE1}\";
constexpr char share2[] = \"${LOG_KEY_SHARE2}\";
constexpr char share3[] = \"${LOG_KEY_SHARE3}\";

} // namespace tss::logkey
")
# Rewritten only on change, so that an unchanged key rebuilds nothing.
if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL content)
    file(WRITE "${OUTPUT}" "${content}")
endif()

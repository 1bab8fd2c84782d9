// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/logcategory.h"

// Defines appLog under the name TSS_LOG_CATEGORY gives at build.
Q_LOGGING_CATEGORY(appLog, TSS_LOG_CATEGORY)

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/contract.h"

#include <QLoggingCategory>

// The one logging category of this program: "org.halvin.tarvo-service-support.gui"
// in the GUI, "org.halvin.tarvo-service-support.agent" in the agent (chosen by
// the TSS_LOG_CATEGORY definition of the library the program links).
Q_DECLARE_LOGGING_CATEGORY(appLog)

inline constexpr char kLogCategoryName[] = TSS_LOG_CATEGORY;
inline constexpr char kGuiLogCategory[] = "org.halvin.tarvo-service-support.gui";
inline constexpr char kAgentLogCategory[] = "org.halvin.tarvo-service-support.agent";

// Application id under which both programs keep their log rules in the
// desktop's configuration service; the configuration name is the category.
inline constexpr const char *kLogRulesAppId = Contract::kAppId;

// Line layout of every log line, in the journal and in the agent's log file.
inline constexpr char kLogFormat[] = "%{time}{yyyy-MM-dd, HH:mm:ss.zzz} [%{type:-7}] [%{file:-20} %{line}] %{message}\n";

inline constexpr char kAgentLogDir[] = "/var/log/tarvo/tarvo-service-support/";
inline constexpr char kAgentLogFileName[] = "tarvo-service-support-agent.log";

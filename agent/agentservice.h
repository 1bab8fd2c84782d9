// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/contract.h"

#include <QDBusConnection>

class QObject;

// Publishing the agent on the system bus, step by step, each step giving the
// process exit status of its failure (0 when it succeeded).
namespace AgentService {

inline constexpr const char *kServiceName = Contract::kAgentBusName;
inline constexpr const char *kObjectPath = Contract::kAgentBusPath;
// The interface name comes with the adaptor generated from the interface
// description.
const char *interfaceName();

enum ExitStatus : int {
    ExitNoBus = 1,
    ExitNameTaken = 2,
    ExitObjectNotRegistered = 3,
};

// 0 once the bus is connected and the well-known name is ours; ExitNoBus or
// ExitNameTaken (with their warnings) otherwise.
int claimName(QDBusConnection &bus);

// 0 once agent's adaptors answer at the object path; ExitObjectNotRegistered
// otherwise.
int publishObject(QDBusConnection &bus, QObject *agent);

// The whole program: logging, bus, agent, event loop.  Returns the exit status.
int run(int argc, char **argv);

} // namespace AgentService

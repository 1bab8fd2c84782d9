// SPDX-License-Identifier: GPL-3.0-or-later
#include "agent/agentservice.h"

int main(int argc, char *argv[])
{
    // Logging, bus, agent and event loop all live in run.
    return AgentService::run(argc, argv);
}

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The values both programs and their peers agree on: folders, files and bus
// names that installed data, the desktop and the other program rely on.
// Each is written here once; change one only together with the files that
// install or name it (data/dbus/, the packaging).
//
// Logging names (category, log folder, line format) live in
// common/logcategory.h.
namespace Contract {

// The program's name; also the application name the GUI sets, from which
// the product folders below are formed.
inline constexpr char kApplicationName[] = "tarvo-service-support";
// The version of both programs, from the build (the project's version).
inline constexpr char kVersion[] = TSS_VERSION;
// Application id under which the desktop knows the program (log rules,
// single-instance key).
inline constexpr char kAppId[] = "org.halvin.tarvo-service-support";

// The product's data folder: "/usr/share/" + application name + "/ini/".
// The GUI reads it, the agent writes it.
inline constexpr char kDataDir[] = "/usr/share/tarvo-service-support/ini/";
inline constexpr char kDeviceTreeFile[] = "tarvo-devicetree.json";
inline constexpr char kCustomerFile[] = "customer.json";
// Below kDataDir: one folder per category path with its QR images.
inline constexpr char kQrCodeFolder[] = "QRCode";

// Written whole by the GUI at each start; the agent's watcher reads it to
// learn whether the GUI still runs.
inline constexpr char kPidFile[] = "/tmp/tarvo-service-support-pid";

// The GUI on the session bus (interface: data/dbus/com.halvin.hde.ServiceAndSupport.xml).
inline constexpr char kGuiBusName[] = "com.halvin.hde.ServiceAndSupport";
inline constexpr char kGuiBusPath[] = "/com/halvin/hde/ServiceAndSupport";

// The agent on the system bus (interface: data/dbus/com.halvin.serviceandsupport.agent.xml).
inline constexpr char kAgentBusName[] = "com.halvin.serviceandsupport";
inline constexpr char kAgentBusPath[] = "/com/halvin/serviceandsupport/agent";

} // namespace Contract

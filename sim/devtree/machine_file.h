// The simulated machine kept in a file, so that every process of a test (the
// driver, the switcher, the command interpreter) sees and changes one machine.
//
// ORVA_SIM_DEVTREE names the file. Each call of the device-installation
// stand-in then reads the machine, makes the call and writes the machine back,
// all under an exclusive lock on the file. A file that cannot be read as a
// machine is left as it is and the call sees an empty machine.
#pragma once

#include <functional>
#include <string>

#include "platform/devinst/devinst.h"
#include "sim/devtree/device_tree.h"

namespace orva::sim::devtree {

inline constexpr const char* kMachineFileVariable = "ORVA_SIM_DEVTREE";

// The backend of the machine file named by ORVA_SIM_DEVTREE, or null when the
// variable is unset or empty.
devinst::DeviceTreeBackend* MachineFileBackend();

// Reads the machine in path into tree; false when the file is missing or
// malformed.
bool ReadMachineFile(const std::string& path, DeviceTree& tree);
// Replaces the file's content by tree (under the file lock).
bool WriteMachineFile(const std::string& path, const DeviceTree& tree);
// Runs change on the machine in path under the file lock and writes it back;
// false when the file cannot be opened or read as a machine.
bool UpdateMachineFile(const std::string& path, const std::function<void(DeviceTree&)>& change);

}  // namespace orva::sim::devtree

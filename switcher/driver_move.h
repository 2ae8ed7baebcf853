// The driver move: installs the driver of one INF on one device, by its
// instance identifier, in six steps (open and select the device, install
// parameters, driver selection, the newdev library, the install, release).
// Every failure ends the move with its debugger text; nothing stays open.
#pragma once

#include <string>

namespace orva::switcher {

enum class MoveVariant {
    Load,         // InstallSelectedDriver; its failure is the move's failure
    UnloadVista,  // DiInstallDevice with flag 2 (Windows 6.0)
    UnloadOther,  // InstallSelectedDriver (other versions)
};

// The unload variant of the running system.
MoveVariant UnloadVariant();

// True when every step succeeded.
bool MoveDriver(const std::string& instanceId, const std::string& infPath, MoveVariant variant);

}  // namespace orva::switcher

// The switcher's work: moving every legacy camera host to the FireAPI driver
// (load hosts), moving every FireAPI controller back to the system's 1394
// driver (unload), with their Windows 2000 forms, and the package steps.
// Each gives false when a step failed (its text is written).
#pragma once

#include <cstdint>

namespace orva::switcher {

bool LoadHosts();
bool Unload();

// "/loadub /always" without FireAPI controllers: pre-installs "orvafw.inf"
// (0 and 183 accepted), then installs "ub1394.inf" (0 and 0xE000020B
// accepted). False on any other result.
bool InstallPackages();
// Removes the "ub1394.inf" package.
bool UninstallFireApiPackage();

// Package flags of the switcher's installs: force, legacy mode.
inline constexpr std::uint32_t kPackageFlags = 0x14;

}  // namespace orva::switcher

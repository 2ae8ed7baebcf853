// The device tree the calls reach (internal to the stand-in).
#pragma once

#include "platform/devinst/devinst.h"

namespace orva::devinst::detail {

DeviceTreeBackend& CurrentTree();

// The newdev library's exports (they are reached through GetProcAddress).
bool NewdevInstallSelectedDriver(void* parentWindow, DevInfoSet set, const char* reserved,
                                 bool backup, bool* reboot);
bool NewdevDiInstallDevice(void* parentWindow, DevInfoSet set, const DevInfoData* data,
                           const DrvInfoData* driver, std::uint32_t flags, bool* reboot);

}  // namespace orva::devinst::detail

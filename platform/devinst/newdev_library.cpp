// The newdev library's driver-installation functions.
#include "platform/devinst/current_tree.h"

namespace orva::devinst::detail {

// The signature must stay identical to InstallSelectedDriverProc: callers cast the looked-up
// pointer back to that type, and the compiler cannot detect a mismatch.
bool NewdevInstallSelectedDriver(void* /*parentWindow*/, DevInfoSet set, const char* /*reserved*/,
                                 bool backup, bool* reboot) {
    if (reboot != nullptr) *reboot = false;
    return CurrentTree().InstallSelectedDriver(set, backup);
}

bool NewdevDiInstallDevice(void* /*parentWindow*/, DevInfoSet set, const DevInfoData* data,
                           const DrvInfoData* driver, std::uint32_t flags, bool* reboot) {
    if (reboot != nullptr) *reboot = false;
    // The backend takes the device by reference, so a null pointer becomes an empty record with
    // devInst 0.
    if (data == nullptr) return CurrentTree().DiInstallDevice(set, DevInfoData{}, driver, flags);
    return CurrentTree().DiInstallDevice(set, *data, driver, flags);
}

}  // namespace orva::devinst::detail

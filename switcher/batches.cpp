/*
 * Carries out the switcher's jobs, each built from an INF path and either a list of devices or a
 * whole driver package. Loading and unloading resolve their INF path first, so a path that does
 * not fit ends the job before a device is listed. They then split on the system: Windows 2000 gets
 * one package install, other versions get one driver move per listed device. A list cut short by a
 * failed enumeration is still worked through, but the job then reports failure.
 */
#include "switcher/batches.h"

#include <string>

#include "platform/devinst/devinst.h"
#include "platform/sys/last_error.h"
#include "switcher/device_lists.h"
#include "switcher/driver_move.h"
#include "switcher/hidden_command.h"
#include "switcher/os_version.h"
#include "switcher/paths.h"
#include "switcher/texts.h"
#include "switcher/write_text.h"

namespace orva::switcher {
namespace {

constexpr const char* kServiceCommands[] = {"/c NET START UBUMAPI", "/c NET START UBSBM"};

// The INF path of tail; a path that does not fit writes the copy's text.
bool Inf(const char* tail, std::string& path) {
    if (InfPath(tail, path)) return true;
    WriteDebug(RowOf(MoveText::InfPathTooLong).load, static_cast<int>(sys::kErrorInvalidParameter));
    return false;
}

// The Windows 2000 form: the whole package at once. Its result is looked at
// (a failure is no success), unlike the original program's.
bool InstallPackage(const std::string& inf) {
    bool reboot = false;
    const std::uint32_t result = devinst::DriverPackageInstall(inf.c_str(), kPackageFlags, &reboot);
    if (result == 0) return true;
    WriteDebug(kPackageInstallFailedText, static_cast<int>(result));
    return false;
}

// Moves every listed device with the INF; the first failed move ends the loop.
bool MoveAll(const DeviceList& list, const std::string& inf, MoveVariant variant) {
    for (const auto& id : list.ids) {
        if (!MoveDriver(id, inf, variant)) return false;
    }
    // An empty list from a complete enumeration gives true: nothing to move counts as success.
    return list.complete;
}

}  // namespace

bool LoadHosts() {
    std::string inf;
    if (!Inf(kFireApiInfTail, inf)) return false;
    const DeviceList hosts = ListLegacyCameraHosts();
    if (!IsWindows2000()) return MoveAll(hosts, inf, MoveVariant::Load);
    // Without a listed device neither the package install nor the service commands run.
    if (hosts.ids.empty()) return hosts.complete;
    // The install stands left of && so that it also runs for an incomplete list; with the operands
    // swapped it would be skipped.
    bool ok = InstallPackage(inf) && hosts.complete;
    // The commands run even after a failed install, and their results do not enter ok. None is
    // waited for, so the second can begin before the first has finished.
    for (const char* command : kServiceCommands) RunHiddenCommand(command);
    return ok;
}

bool Unload() {
    std::string inf;
    if (!Inf(kSystemInfTail, inf)) return false;
    const DeviceList controllers = ListFireApiControllers();
    if (!IsWindows2000()) return MoveAll(controllers, inf, UnloadVariant());
    if (controllers.ids.empty()) return controllers.complete;
    return InstallPackage(inf) && controllers.complete;
}

bool InstallPackages() {
    std::string legacy, fireApi;
    if (!InfPath(kLegacyInfTail, legacy)) {
        WriteDebug(kPreinstallFailedText, static_cast<int>(sys::kErrorInvalidParameter));
        return false;
    }
    const std::uint32_t preinstalled =
        devinst::DriverPackagePreinstall(legacy.c_str(), kPackageFlags);
    // A package that is already there is no failure, so a repeated run still reaches the install
    // below.
    if (preinstalled != 0 && preinstalled != sys::kErrorAlreadyExists) {
        WriteDebug(kPreinstallFailedText, static_cast<int>(preinstalled));
        return false;
    }
    if (!InfPath(kFireApiInfTail, fireApi)) {
        WriteDebug(kPackageInstallFailedText, static_cast<int>(sys::kErrorInvalidParameter));
        return false;
    }
    bool reboot = false;
    const std::uint32_t installed =
        devinst::DriverPackageInstall(fireApi.c_str(), kPackageFlags, &reboot);
    // This code means that no present device matches the INF, which is expected when no controller
    // is there yet.
    if (installed != 0 && installed != devinst::kErrorNoSuchDevinst) {
        WriteDebug(kPackageInstallFailedText, static_cast<int>(installed));
        return false;
    }
    return true;
}

bool UninstallFireApiPackage() {
    std::string inf;
    if (!Inf(kFireApiInfTail, inf)) return false;
    bool reboot = false;
    // The flags are 0 here, not kPackageFlags, so the removal is not forced.
    const std::uint32_t result = devinst::DriverPackageUninstall(inf.c_str(), 0, &reboot);
    if (result == 0) return true;
    WriteDebug(kPackageUninstallFailedText, static_cast<int>(result));
    return false;
}

}  // namespace orva::switcher

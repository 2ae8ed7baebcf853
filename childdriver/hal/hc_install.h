// Host-controller driver installation: the host controllers that carry
// cameras of the kernel driver's device interface are moved to the FireAPI
// driver by installing the FireAPI package's INF on them, so that the FireAPI
// transport sees those cameras. Every failure is written to the debugger
// output only; nothing here fails the caller.
#pragma once

#include <string>
#include <vector>

namespace hal {

// At most this many host controllers are handled per listing.
inline constexpr std::size_t kMaxHostControllers = 75;

// Installs the FireAPI INF on the parent of every present device of the
// cameras' device interface (runs before every camera listing).
void MoveHostControllersToFireApi();

// The instance identifiers of the parents of the present devices of the
// cameras' device interface, in enumeration order (one per device).
std::vector<std::string> CollectHostControllers();

enum class InfInstall {
    FireApi,  // install with the newdev library's InstallSelectedDriver
    Reverse,  // by operating-system version: DiInstallDevice on NT 6.0, else as FireApi
};

// Installs the driver of the INF at infPath on the host controller.
void InstallInfOnHost(const std::string& hostId, const std::string& infPath, InfInstall how);

// The FireAPI driver's INF and the system driver's INF copy, under the common
// program files folder.
std::string FireApiInfPath();
std::string SystemInfPath();

}  // namespace hal

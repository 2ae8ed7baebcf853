/*
 * Forwards the Setup, configuration-manager and driver-package calls to the device tree in force.
 * CurrentTree chooses it anew for each forwarded call: the tree a ScopedDeviceTree installed, else
 * the machine file's tree, else a built-in tree without devices. The wrappers handle null strings,
 * a null identifier buffer and the reboot output themselves; other arguments and the backend's
 * results pass through unchanged. Because the choice is not remembered, a device set should be
 * used and destroyed under the same tree that created it.
 */
#include "platform/devinst/devinst.h"
#include "platform/devinst/current_tree.h"

#include <atomic>

#include "platform/devio/devio.h"
#include "platform/sys/last_error.h"
#include "sim/devtree/machine_file.h"

namespace orva::devinst {
namespace {

// The system without a device tree: no devices, nothing to install.
class EmptyTree final : public DeviceTreeBackend {
public:
    // One handle serves for every set, since there is no state behind it. It differs from
    // kInvalidDevInfoSet, so opening a set succeeds and the absence of devices shows only on
    // enumeration.
    static constexpr DevInfoSet kEmptySet = 1;

    DevInfoSet GetClassDevs(const Guid*, std::uint32_t) override { return kEmptySet; }
    // Fails at index 0 already, with the error that marks the end of a list, so a caller sees an
    // empty set and not a broken one.
    bool EnumDeviceInfo(DevInfoSet, std::uint32_t, DevInfoData&) override {
        return Fail(devio::kErrorNoMoreItems);
    }
    bool DestroyDeviceInfoList(DevInfoSet) override { return true; }
    DevInfoSet CreateDeviceInfoList() override { return kEmptySet; }
    bool OpenDeviceInfo(DevInfoSet, const std::string&, DevInfoData&) override { return NoDevice(); }
    bool SetSelectedDevice(DevInfoSet, const DevInfoData&) override { return NoDevice(); }
    bool GetDeviceInstallParams(DevInfoSet, const DevInfoData&, DevInstallParams&) override {
        return NoDevice();
    }
    bool SetDeviceInstallParams(DevInfoSet, const DevInfoData&, const DevInstallParams&) override {
        return NoDevice();
    }
    bool BuildDriverInfoList(DevInfoSet, const DevInfoData&, std::uint32_t) override {
        return NoDevice();
    }
    bool CallClassInstaller(std::uint32_t, DevInfoSet, const DevInfoData&) override {
        return NoDevice();
    }
    bool GetSelectedDriver(DevInfoSet, const DevInfoData&, DrvInfoData&) override {
        return NoDevice();
    }
    std::uint32_t GetParent(DevInst&, DevInst) override { return kCrNoSuchDevnode; }
    std::uint32_t GetDeviceIdSize(std::uint32_t&, DevInst) override { return kCrNoSuchDevnode; }
    std::uint32_t GetDeviceId(DevInst, char*, std::uint32_t) override { return kCrNoSuchDevnode; }
    std::string SystemDirectory() override { return "/opt/orva/system"; }
    // Loading and export lookup succeed even here, so an installation attempt gets as far as the
    // install call and fails there with kErrorNoSuchDevinst.
    bool LoadLibrary(const std::string&) override { return true; }
    bool HasExport(const std::string&) override { return true; }
    void FreeLibrary() override {}
    bool InstallSelectedDriver(DevInfoSet, bool) override { return NoDevice(); }
    bool DiInstallDevice(DevInfoSet, const DevInfoData&, const DrvInfoData*, std::uint32_t) override {
        return NoDevice();
    }
    // Package calls return their error code directly and leave the last error alone, unlike the
    // Setup calls above.
    std::uint32_t PackagePreinstall(const std::string&, std::uint32_t) override {
        return sys::kErrorFileNotFound;
    }
    std::uint32_t PackageInstall(const std::string&, std::uint32_t) override {
        return sys::kErrorFileNotFound;
    }
    std::uint32_t PackageUninstall(const std::string&, std::uint32_t) override {
        return kErrorPackageNotInStore;
    }

private:
    // Returns false in every case, so an override can record the reason and fail in a single
    // return statement.
    static bool Fail(std::uint32_t error) {
        sys::SetLastError(error);
        return false;
    }
    static bool NoDevice() { return Fail(kErrorNoSuchDevinst); }
};

// Not owned. The atomic protects the pointer swap, not the lifetime of the tree, so a backend must
// outlive its scope and any call still running on it.
std::atomic<DeviceTreeBackend*> gBackend{nullptr};

DeviceTreeBackend& Tree() { return detail::CurrentTree(); }

}  // namespace

DeviceTreeBackend& detail::CurrentTree() {
    // Static because a reference to it is returned; sharing it is harmless as the class has no
    // data members.
    static EmptyTree empty;
    DeviceTreeBackend* b = gBackend.load();
    if (b != nullptr) return *b;
    // Asked only when no scope has installed a tree, so a test's own tree takes precedence over a
    // machine file. Null selects the empty tree.
    if (DeviceTreeBackend* machine = sim::devtree::MachineFileBackend()) return *machine;
    return empty;
}

// exchange installs the new tree and fetches the old one in one atomic step. Scopes may nest, but
// must end in reverse order, because the destructor simply puts back the tree it remembered.
ScopedDeviceTree::ScopedDeviceTree(DeviceTreeBackend& backend)
    : previous_(gBackend.exchange(&backend)) {}
ScopedDeviceTree::~ScopedDeviceTree() { gBackend.store(previous_); }

DevInfoSet SetupDiGetClassDevs(const Guid* guid, std::uint32_t flags) {
    return Tree().GetClassDevs(guid, flags);
}
bool SetupDiEnumDeviceInfo(DevInfoSet set, std::uint32_t index, DevInfoData& data) {
    return Tree().EnumDeviceInfo(set, index, data);
}
bool SetupDiDestroyDeviceInfoList(DevInfoSet set) { return Tree().DestroyDeviceInfoList(set); }
DevInfoSet SetupDiCreateDeviceInfoList() { return Tree().CreateDeviceInfoList(); }
bool SetupDiOpenDeviceInfo(DevInfoSet set, const char* instanceId, DevInfoData& data) {
    // The check has to come before the forward: the backend takes a std::string, and building one
    // from a null pointer is undefined.
    if (instanceId == nullptr) {
        sys::SetLastError(sys::kErrorInvalidParameter);
        return false;
    }
    return Tree().OpenDeviceInfo(set, instanceId, data);
}
bool SetupDiSetSelectedDevice(DevInfoSet set, const DevInfoData& data) {
    return Tree().SetSelectedDevice(set, data);
}
bool SetupDiGetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                   DevInstallParams& params) {
    return Tree().GetDeviceInstallParams(set, data, params);
}
bool SetupDiSetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                   const DevInstallParams& params) {
    return Tree().SetDeviceInstallParams(set, data, params);
}
bool SetupDiBuildDriverInfoList(DevInfoSet set, const DevInfoData& data, std::uint32_t driverType) {
    return Tree().BuildDriverInfoList(set, data, driverType);
}
bool SetupDiCallClassInstaller(std::uint32_t function, DevInfoSet set, const DevInfoData& data) {
    return Tree().CallClassInstaller(function, set, data);
}
bool SetupDiGetSelectedDriver(DevInfoSet set, const DevInfoData& data, DrvInfoData& driver) {
    return Tree().GetSelectedDriver(set, data, driver);
}
std::uint32_t DriverPackagePreinstall(const char* infPath, std::uint32_t flags) {
    if (infPath == nullptr) return sys::kErrorInvalidParameter;
    return Tree().PackagePreinstall(infPath, flags);
}
std::uint32_t DriverPackageInstall(const char* infPath, std::uint32_t flags, bool* reboot) {
    // Cleared before the path is checked, so the caller reads a defined value even when the call
    // fails. The backend's PackageInstall has no reboot output, so the value stays false.
    if (reboot != nullptr) *reboot = false;
    if (infPath == nullptr) return sys::kErrorInvalidParameter;
    return Tree().PackageInstall(infPath, flags);
}
std::uint32_t DriverPackageUninstall(const char* infPath, std::uint32_t flags, bool* reboot) {
    if (reboot != nullptr) *reboot = false;
    if (infPath == nullptr) return sys::kErrorInvalidParameter;
    return Tree().PackageUninstall(infPath, flags);
}
std::uint32_t CM_Get_Parent(DevInst& parent, DevInst child) { return Tree().GetParent(parent, child); }
std::uint32_t CM_Get_Device_ID_Size(std::uint32_t& length, DevInst device) {
    return Tree().GetDeviceIdSize(length, device);
}
std::uint32_t CM_Get_Device_ID(DevInst device, char* buffer, std::uint32_t size) {
    // A null buffer is answered here with the buffer-too-small code and never reaches the tree.
    if (buffer == nullptr) return kCrBufferSmall;
    return Tree().GetDeviceId(device, buffer, size);
}

}  // namespace orva::devinst

// Device installation: device sets of an interface, their parent devices,
// driver selection from an INF and driver installation, with the newdev
// library's functions looked up at run time.
//
// The calls keep the names and the success/failure conventions of the
// platform the suite came from: Setup calls return true on success and leave
// the reason of a failure as the last error; configuration-manager calls
// return a result code (kCrSuccess on success). Each call goes to the
// installed device tree (DeviceTreeBackend); without one the system shows no
// devices at all.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/devio/guid.h"

namespace orva::devinst {

using devio::Guid;
using DevInst = std::uint32_t;  // a device node of the configuration manager
using DevInfoSet = std::uint32_t;
inline constexpr DevInfoSet kInvalidDevInfoSet = 0xFFFFFFFFu;
using Module = std::uint32_t;  // a loaded library; 0 is none

inline constexpr std::uint32_t kMaxPath = 260;

// SetupDiGetClassDevs flags.
inline constexpr std::uint32_t DIGCF_PRESENT = 0x00000002;
inline constexpr std::uint32_t DIGCF_DEVICEINTERFACE = 0x00000010;
// Install parameter flags.
inline constexpr std::uint32_t DI_ENUMSINGLEINF = 0x00010000;
inline constexpr std::uint32_t DI_QUIETINSTALL = 0x00800000;
inline constexpr std::uint32_t DI_NOFILECOPY = 0x01000000;
inline constexpr std::uint32_t DI_FLAGSEX_ALLOWEXCLUDEDDRVS = 0x00000800;
// Driver list kinds and class installer functions.
inline constexpr std::uint32_t SPDIT_COMPATDRIVER = 2;
inline constexpr std::uint32_t DIF_SELECTBESTCOMPATDRV = 0x00000017;
// Driver package flags.
inline constexpr std::uint32_t DRIVER_PACKAGE_FORCE = 0x00000004;
inline constexpr std::uint32_t DRIVER_PACKAGE_LEGACY_MODE = 0x00000010;
// DiInstallDevice flags.
inline constexpr std::uint32_t DIIDFLAG_NOFINISHINSTALLUI = 0x00000002;

// Configuration-manager results.
inline constexpr std::uint32_t kCrSuccess = 0x00;
inline constexpr std::uint32_t kCrNoSuchDevnode = 0x0D;
inline constexpr std::uint32_t kCrBufferSmall = 0x1A;
// Errors of the Setup calls.
inline constexpr std::uint32_t kErrorNoSuchDevinst = 0xE000020B;
inline constexpr std::uint32_t kErrorNoCompatDrivers = 0xE0000228;
inline constexpr std::uint32_t kErrorNoDriverSelected = 0xE0000203;
inline constexpr std::uint32_t kErrorInvalidFlags = 1004;
// Driver package results besides the system error codes: kErrorNoSuchDevinst
// from an install that fits no present device.
inline constexpr std::uint32_t kErrorPackageNotInStore = 0xE0000302;

struct DevInfoData {
    DevInst devInst = 0;
    Guid classGuid;
};

struct DevInstallParams {
    std::uint32_t flags = 0;
    std::uint32_t flagsEx = 0;
    std::array<char, kMaxPath> driverPath{};
};

// The selected driver's record (the "version 2" size of the record).
struct DrvInfoData {
    std::uint32_t driverType = 0;
    std::array<char, 256> description{};
    std::array<char, 256> manufacturer{};
    std::array<char, 256> provider{};
};

// --- device sets --------------------------------------------------------------
// With DIGCF_DEVICEINTERFACE the devices that expose the interface guid; without
// it the devices of the setup class guid.
DevInfoSet SetupDiGetClassDevs(const Guid* guid, std::uint32_t flags);
bool SetupDiEnumDeviceInfo(DevInfoSet set, std::uint32_t index, DevInfoData& data);
bool SetupDiDestroyDeviceInfoList(DevInfoSet set);
DevInfoSet SetupDiCreateDeviceInfoList();
bool SetupDiOpenDeviceInfo(DevInfoSet set, const char* instanceId, DevInfoData& data);
bool SetupDiSetSelectedDevice(DevInfoSet set, const DevInfoData& data);
bool SetupDiGetDeviceInstallParams(DevInfoSet set, const DevInfoData& data, DevInstallParams& params);
bool SetupDiSetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                   const DevInstallParams& params);
bool SetupDiBuildDriverInfoList(DevInfoSet set, const DevInfoData& data, std::uint32_t driverType);
bool SetupDiCallClassInstaller(std::uint32_t function, DevInfoSet set, const DevInfoData& data);
bool SetupDiGetSelectedDriver(DevInfoSet set, const DevInfoData& data, DrvInfoData& driver);

// --- configuration manager ------------------------------------------------------
std::uint32_t CM_Get_Parent(DevInst& parent, DevInst child);
// Length of the device's instance identifier without its terminator.
std::uint32_t CM_Get_Device_ID_Size(std::uint32_t& length, DevInst device);
std::uint32_t CM_Get_Device_ID(DevInst device, char* buffer, std::uint32_t size);

// --- driver packages --------------------------------------------------------------
// Each returns 0 or an error code: a system error code (2 when the INF file
// does not exist, 183 when pre-installing a package already in the store, 5
// when removing a package a device still runs) or kErrorNoSuchDevinst when an
// installed package fits no present device.
std::uint32_t DriverPackagePreinstall(const char* infPath, std::uint32_t flags);
std::uint32_t DriverPackageInstall(const char* infPath, std::uint32_t flags, bool* reboot);
std::uint32_t DriverPackageUninstall(const char* infPath, std::uint32_t flags, bool* reboot);

// --- system libraries -----------------------------------------------------------
// The system directory copied into buffer; its length, or 0 on failure (also
// when the buffer is too small).
std::uint32_t GetSystemDirectory(char* buffer, std::uint32_t size);
// Loads a system library by its full path; 0 on failure.
Module LoadLibrary(const char* path);
// An export of a loaded library, or null.
using Proc = void (*)();
Proc GetProcAddress(Module module, const char* name);
bool FreeLibrary(Module module);

// The newdev library's exports.
using InstallSelectedDriverProc = bool (*)(void* parentWindow, DevInfoSet set,
                                           const char* reserved, bool backup, bool* reboot);
using DiInstallDeviceProc = bool (*)(void* parentWindow, DevInfoSet set, const DevInfoData* data,
                                     const DrvInfoData* driver, std::uint32_t flags, bool* reboot);

// --- the device tree behind the calls ----------------------------------------
class DeviceTreeBackend {
public:
    virtual ~DeviceTreeBackend() = default;
    virtual DevInfoSet GetClassDevs(const Guid* interfaceGuid, std::uint32_t flags) = 0;
    virtual bool EnumDeviceInfo(DevInfoSet set, std::uint32_t index, DevInfoData& data) = 0;
    virtual bool DestroyDeviceInfoList(DevInfoSet set) = 0;
    virtual DevInfoSet CreateDeviceInfoList() = 0;
    virtual bool OpenDeviceInfo(DevInfoSet set, const std::string& instanceId, DevInfoData& data) = 0;
    virtual bool SetSelectedDevice(DevInfoSet set, const DevInfoData& data) = 0;
    virtual bool GetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                        DevInstallParams& params) = 0;
    virtual bool SetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                        const DevInstallParams& params) = 0;
    virtual bool BuildDriverInfoList(DevInfoSet set, const DevInfoData& data,
                                     std::uint32_t driverType) = 0;
    virtual bool CallClassInstaller(std::uint32_t function, DevInfoSet set, const DevInfoData& data) = 0;
    virtual bool GetSelectedDriver(DevInfoSet set, const DevInfoData& data, DrvInfoData& driver) = 0;
    virtual std::uint32_t GetParent(DevInst& parent, DevInst child) = 0;
    virtual std::uint32_t GetDeviceIdSize(std::uint32_t& length, DevInst device) = 0;
    virtual std::uint32_t GetDeviceId(DevInst device, char* buffer, std::uint32_t size) = 0;
    virtual std::string SystemDirectory() = 0;  // empty: not found
    // Whether the library at path (a known library's file name, any folder)
    // loads, and whether looking up an export succeeds.
    virtual bool LoadLibrary(const std::string& path) = 0;
    virtual bool HasExport(const std::string& name) = 0;
    virtual void FreeLibrary() = 0;
    virtual bool InstallSelectedDriver(DevInfoSet set, bool backup) = 0;
    virtual bool DiInstallDevice(DevInfoSet set, const DevInfoData& data,
                                 const DrvInfoData* driver, std::uint32_t flags) = 0;
    virtual std::uint32_t PackagePreinstall(const std::string& infPath, std::uint32_t flags) = 0;
    virtual std::uint32_t PackageInstall(const std::string& infPath, std::uint32_t flags) = 0;
    virtual std::uint32_t PackageUninstall(const std::string& infPath, std::uint32_t flags) = 0;
};

// Installs backend for the process until destroyed (the simulated tree).
// Without one, and with ORVA_SIM_DEVTREE naming a machine file, every call
// goes to the machine in that file (sim/devtree), shared by all processes.
class ScopedDeviceTree {
public:
    explicit ScopedDeviceTree(DeviceTreeBackend& backend);
    ~ScopedDeviceTree();
    ScopedDeviceTree(const ScopedDeviceTree&) = delete;
    ScopedDeviceTree& operator=(const ScopedDeviceTree&) = delete;

private:
    DeviceTreeBackend* previous_;
};

}  // namespace orva::devinst

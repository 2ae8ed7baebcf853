// A simulated device tree behind platform/devinst: devices with instance
// identifiers, parents and device interfaces, host controllers with the INFs
// whose driver fits them and the driver they run, device sets, driver lists
// and installations.
//
// Every call is recorded by its step; any step can be made to fail (Setup
// steps set the given error as the last error, configuration-manager steps
// and the package and service calls return it, the system directory, library
// and export steps simply fail).
//
// A host's setup class follows the INF it runs ("ub1394.inf": the FireAPI
// class, "1394.inf": the system's 1394 class). INFs are compared by file name
// without regard to case, wherever their folder lies. A device may be present
// only while its parent runs a given INF. The driver store holds packages by
// INF file name; services are known by name and record their starts.
//
// The whole machine can be written to and read from a text file (Save, Load;
// machine_file.h), so that several processes share one machine.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/devinst/devinst.h"

namespace orva::sim::devtree {

enum class Step : std::uint8_t {
    GetClassDevs,
    EnumDeviceInfo,
    DestroyDeviceInfoList,
    GetParent,
    GetDeviceIdSize,
    GetDeviceId,
    CreateDeviceInfoList,
    OpenDeviceInfo,
    SetSelectedDevice,
    GetDeviceInstallParams,
    SetDeviceInstallParams,
    BuildDriverInfoList,
    CallClassInstaller,
    GetSelectedDriver,
    SystemDirectory,
    LoadLibrary,
    GetProcAddress,
    FreeLibrary,
    InstallSelectedDriver,
    DiInstallDevice,
    DriverPackagePreinstall,
    DriverPackageInstall,
    DriverPackageUninstall,
    StartService,
};

// The setup classes of host controllers.
inline constexpr devinst::Guid kFireApiClass{
    0x67213B1B, 0x1F96, 0x4CA7, {0x88, 0x5B, 0x2A, 0x47, 0x2B, 0xDB, 0x0A, 0x4F}};
inline constexpr devinst::Guid kSystem1394Class{
    0x6BDD1FC1, 0x810F, 0x11D0, {0xBE, 0xC7, 0x08, 0x00, 0x2B, 0xE2, 0x09, 0x2F}};
inline constexpr const char* kFireApiInfName = "ub1394.inf";
inline constexpr const char* kSystemInfName = "1394.inf";

// Whether two INF paths name the same file name (case ignored).
bool SameInf(const std::string& a, const std::string& b);
// The setup class of a host running inf (a zero GUID for other INFs).
devinst::Guid ClassOfInf(const std::string& inf);

const char* StepName(Step step);
void PrintTo(Step step, std::ostream* os);

struct Installation {
    std::string instanceId;
    std::string inf;
    bool operator==(const Installation&) const = default;
};

class DeviceTree final : public devinst::DeviceTreeBackend {
public:
    static constexpr const char* kSystemDirectory = "/opt/orva/system32";

    DeviceTree() = default;
    DeviceTree(const DeviceTree& other);
    DeviceTree& operator=(const DeviceTree& other);

    // A host controller: the INFs whose driver fits it and the one it runs.
    devinst::DevInst AddHost(const std::string& instanceId, std::set<std::string> compatibleInfs,
                             std::string currentInf);
    // A device below parent that exposes interfaceGuid.
    devinst::DevInst AddDevice(const std::string& instanceId, devinst::DevInst parent,
                               const devinst::Guid& interfaceGuid, bool present = true);
    // As AddDevice, present only while parent runs an INF of file name parentInf.
    devinst::DevInst AddDeviceWhileParentRuns(const std::string& instanceId,
                                              devinst::DevInst parent,
                                              const devinst::Guid& interfaceGuid,
                                              const std::string& parentInf);
    // A service that the command interpreter can start.
    void AddService(const std::string& name);
    // The folder of the system libraries and the command interpreter.
    void SetSystemDirectory(const std::string& folder);
    // Packages already in the driver store (by INF path or file name).
    void AddStorePackage(const std::string& inf);

    // After `skip` calls of step that run normally, the next `count` fail with error.
    void Fail(Step step, std::uint32_t error, std::uint32_t count = 1, std::uint32_t skip = 0);

    std::vector<Step> Calls() const;
    std::vector<Installation> Installations() const;
    std::string DriverOf(const std::string& instanceId) const;
    // The install parameters last written for a device.
    std::optional<devinst::DevInstallParams> WrittenParams(const std::string& instanceId) const;
    // Device sets and libraries still open.
    std::size_t OpenSets() const;
    int LoadedLibraries() const;
    std::string LastLibraryPath() const;
    std::uint32_t LastDiInstallFlags() const;
    // Whether the last InstallSelectedDriver call asked for a backup.
    std::optional<bool> LastInstallBackup() const;
    // Driver store packages (file names, lower case), in the order added.
    std::vector<std::string> StorePackages() const;
    // How often each service was started.
    int ServiceStarts(const std::string& name) const;
    // The identifiers of the present devices of a setup class.
    std::vector<std::string> PresentOfClass(const devinst::Guid& classGuid) const;

    // Starts a service by name: 0, or 2 for an unknown service.
    std::uint32_t StartService(const std::string& name);

    // Writes the whole machine (devices, sets, store, services, pending
    // failures, journal) as text; Load replaces this machine by one read back.
    // Load gives false, leaving the machine empty, for a malformed text.
    void Save(std::ostream& out) const;
    bool Load(std::istream& in);

    // --- the backend ------------------------------------------------------
    devinst::DevInfoSet GetClassDevs(const devinst::Guid* interfaceGuid, std::uint32_t flags) override;
    bool EnumDeviceInfo(devinst::DevInfoSet set, std::uint32_t index, devinst::DevInfoData& data) override;
    bool DestroyDeviceInfoList(devinst::DevInfoSet set) override;
    devinst::DevInfoSet CreateDeviceInfoList() override;
    bool OpenDeviceInfo(devinst::DevInfoSet set, const std::string& instanceId,
                        devinst::DevInfoData& data) override;
    bool SetSelectedDevice(devinst::DevInfoSet set, const devinst::DevInfoData& data) override;
    bool GetDeviceInstallParams(devinst::DevInfoSet set, const devinst::DevInfoData& data,
                                devinst::DevInstallParams& params) override;
    bool SetDeviceInstallParams(devinst::DevInfoSet set, const devinst::DevInfoData& data,
                                const devinst::DevInstallParams& params) override;
    bool BuildDriverInfoList(devinst::DevInfoSet set, const devinst::DevInfoData& data,
                             std::uint32_t driverType) override;
    bool CallClassInstaller(std::uint32_t function, devinst::DevInfoSet set,
                            const devinst::DevInfoData& data) override;
    bool GetSelectedDriver(devinst::DevInfoSet set, const devinst::DevInfoData& data,
                           devinst::DrvInfoData& driver) override;
    std::uint32_t GetParent(devinst::DevInst& parent, devinst::DevInst child) override;
    std::uint32_t GetDeviceIdSize(std::uint32_t& length, devinst::DevInst device) override;
    std::uint32_t GetDeviceId(devinst::DevInst device, char* buffer, std::uint32_t size) override;
    std::string SystemDirectory() override;
    bool LoadLibrary(const std::string& path) override;
    bool HasExport(const std::string& name) override;
    void FreeLibrary() override;
    bool InstallSelectedDriver(devinst::DevInfoSet set, bool backup) override;
    bool DiInstallDevice(devinst::DevInfoSet set, const devinst::DevInfoData& data,
                         const devinst::DrvInfoData* driver, std::uint32_t flags) override;
    std::uint32_t PackagePreinstall(const std::string& infPath, std::uint32_t flags) override;
    std::uint32_t PackageInstall(const std::string& infPath, std::uint32_t flags) override;
    std::uint32_t PackageUninstall(const std::string& infPath, std::uint32_t flags) override;

private:
    friend class MachineText;
    struct Device {
        std::string instanceId;
        devinst::DevInst parent = 0;
        std::optional<devinst::Guid> interfaceGuid;
        bool present = true;
        std::set<std::string> compatibleInfs;
        std::string driverInf;
        std::string presentWhileParentRuns;  // an INF file name, or empty
    };
    struct DeviceState {
        devinst::DevInstallParams params;
        std::vector<std::string> driverList;  // INFs of the built compatible-driver list
        std::optional<std::string> selectedDriver;
    };
    struct SetState {
        std::vector<devinst::DevInst> members;
        std::optional<devinst::DevInst> selected;
        std::map<devinst::DevInst, DeviceState> devices;
    };
    struct Failure {
        Step step;
        std::uint32_t error, skip, count;
    };

    // Records the call; the injected error when this call should fail.
    std::optional<std::uint32_t> Enter(Step step);
    bool SetupFail(std::uint32_t error);
    Device* Find(devinst::DevInst device);
    SetState* FindSet(devinst::DevInfoSet set);
    DeviceState* MemberState(devinst::DevInfoSet set, devinst::DevInst device);
    bool Install(devinst::DevInst device, DeviceState& state);
    bool Present(const Device& d) const;
    bool Fits(const Device& d, const std::string& inf) const;
    void InstallOn(Device& d, const std::string& inf);
    bool InStore(const std::string& inf) const;
    void CopyFrom(const DeviceTree& other);

    mutable std::mutex mutex_;
    std::vector<Device> devices_;  // DevInst n is devices_[n - 1]
    std::map<devinst::DevInfoSet, SetState> sets_;
    devinst::DevInfoSet nextSet_ = 0x100;
    std::vector<Failure> failures_;
    std::vector<Step> calls_;
    std::vector<Installation> installations_;
    std::map<std::string, devinst::DevInstallParams> written_;
    int loaded_ = 0;
    std::string lastLibrary_;
    std::uint32_t lastDiFlags_ = 0;
    std::optional<bool> lastBackup_;
    std::string systemDirectory_ = kSystemDirectory;
    std::vector<std::string> store_;
    std::map<std::string, int> services_;  // name -> starts
};

}  // namespace orva::sim::devtree

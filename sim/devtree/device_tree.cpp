/*
 * Simulates in memory the Windows calls that list devices and install drivers on them, with
 * planned failures and a record of what was called. Devices sit in a vector and are named by index
 * plus one, with 0 for none. The SetupDi-style path goes through a device set: open or list
 * devices, build the driver list, select a driver, then install; the package functions work on the
 * driver store and on fitting devices directly. Each simulated call locks the mutex and passes
 * through Enter, which logs it and may make it fail. The private helpers expect that mutex to be
 * held.
 */
#include "sim/devtree/device_tree.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/devio/devio.h"
#include "platform/sys/last_error.h"

namespace orva::sim::devtree {
namespace {

using namespace orva::devinst;

struct StepNameEntry {
    Step step;
    const char* name;
};

// Searched by StepName; a step without an entry here is shown as "?".
constexpr StepNameEntry kStepNames[] = {
    {Step::GetClassDevs, "SetupDiGetClassDevs"},
    {Step::EnumDeviceInfo, "SetupDiEnumDeviceInfo"},
    {Step::DestroyDeviceInfoList, "SetupDiDestroyDeviceInfoList"},
    {Step::GetParent, "CM_Get_Parent"},
    {Step::GetDeviceIdSize, "CM_Get_Device_ID_Size"},
    {Step::GetDeviceId, "CM_Get_Device_ID"},
    {Step::CreateDeviceInfoList, "SetupDiCreateDeviceInfoList"},
    {Step::OpenDeviceInfo, "SetupDiOpenDeviceInfo"},
    {Step::SetSelectedDevice, "SetupDiSetSelectedDevice"},
    {Step::GetDeviceInstallParams, "SetupDiGetDeviceInstallParams"},
    {Step::SetDeviceInstallParams, "SetupDiSetDeviceInstallParams"},
    {Step::BuildDriverInfoList, "SetupDiBuildDriverInfoList"},
    {Step::CallClassInstaller, "SetupDiCallClassInstaller"},
    {Step::GetSelectedDriver, "SetupDiGetSelectedDriver"},
    {Step::SystemDirectory, "GetSystemDirectory"},
    {Step::LoadLibrary, "LoadLibrary"},
    {Step::GetProcAddress, "GetProcAddress"},
    {Step::FreeLibrary, "FreeLibrary"},
    {Step::InstallSelectedDriver, "InstallSelectedDriver"},
    {Step::DiInstallDevice, "DiInstallDevice"},
    {Step::DriverPackagePreinstall, "DriverPackagePreinstall"},
    {Step::DriverPackageInstall, "DriverPackageInstall"},
    {Step::DriverPackageUninstall, "DriverPackageUninstall"},
    {Step::StartService, "StartService"},
};

// Reduces a path to its lower-case last part, accepting both separators: "C:\Inf\Foo.INF" and
// "/tmp/foo.inf" both give "foo.inf".
std::string FileName(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char above 0x7F can have.
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// Looks at the real file system, unlike the rest of the simulation, so tests that install packages
// need an INF file on disk. It checks existence only, not whether the file can be read.
bool FileExists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

constexpr const char* kDriverDescription = "1394 host controller";

}  // namespace

// Has the form GoogleTest looks up to print a value, so a failed comparison shows step names
// instead of raw values.
void PrintTo(Step step, std::ostream* os) { *os << StepName(step); }

// The folder and the case of letters do not count, so a full path matches the bare name that a
// device or the store holds.
bool SameInf(const std::string& a, const std::string& b) { return FileName(a) == FileName(b); }

// The class of a device is not stored but derived from its current driver, so it changes when
// another driver is installed. A name that matches neither INF gives a default Guid.
Guid ClassOfInf(const std::string& inf) {
    if (SameInf(inf, kFireApiInfName)) return kFireApiClass;
    if (SameInf(inf, kSystemInfName)) return kSystem1394Class;
    return Guid{};
}

DeviceTree::DeviceTree(const DeviceTree& other) { CopyFrom(other); }

DeviceTree& DeviceTree::operator=(const DeviceTree& other) {
    // The self check also keeps CopyFrom from locking one mutex twice.
    if (this != &other) CopyFrom(other);
    return *this;
}

void DeviceTree::CopyFrom(const DeviceTree& other) {
    // Takes both locks together without risk of deadlock, even if two threads assign two trees to
    // each other at the same time.
    std::scoped_lock lock(mutex_, other.mutex_);
    devices_ = other.devices_;
    sets_ = other.sets_;
    nextSet_ = other.nextSet_;
    failures_ = other.failures_;
    calls_ = other.calls_;
    installations_ = other.installations_;
    written_ = other.written_;
    loaded_ = other.loaded_;
    lastLibrary_ = other.lastLibrary_;
    lastDiFlags_ = other.lastDiFlags_;
    lastBackup_ = other.lastBackup_;
    systemDirectory_ = other.systemDirectory_;
    store_ = other.store_;
    services_ = other.services_;
}

DevInst DeviceTree::AddDeviceWhileParentRuns(const std::string& instanceId, DevInst parent,
                                             const Guid& interfaceGuid,
                                             const std::string& parentInf) {
    // AddDevice takes the mutex itself, so it has to run before the lock below.
    const DevInst device = AddDevice(instanceId, parent, interfaceGuid);
    std::lock_guard lock(mutex_);
    devices_[device - 1].presentWhileParentRuns = FileName(parentInf);
    return device;
}

void DeviceTree::AddService(const std::string& name) {
    std::lock_guard lock(mutex_);
    // A service added a second time keeps its count of starts, since emplace leaves an existing
    // entry alone.
    services_.emplace(name, 0);
}

void DeviceTree::SetSystemDirectory(const std::string& folder) {
    std::lock_guard lock(mutex_);
    systemDirectory_ = folder;
}

void DeviceTree::AddStorePackage(const std::string& inf) {
    std::lock_guard lock(mutex_);
    if (!InStore(inf)) store_.push_back(FileName(inf));
}

std::vector<std::string> DeviceTree::StorePackages() const {
    std::lock_guard lock(mutex_);
    return store_;
}

int DeviceTree::ServiceStarts(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = services_.find(name);
    // An unknown service reads as 0 starts, the same as a known one that was never started.
    return it == services_.end() ? 0 : it->second;
}

std::vector<std::string> DeviceTree::PresentOfClass(const Guid& classGuid) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> ids;
    for (const auto& d : devices_) {
        // Devices with an interface GUID are left out; the class comes from the driver, so this
        // lists devices such as those made by AddHost.
        if (Present(d) && !d.interfaceGuid && ClassOfInf(d.driverInf) == classGuid) {
            ids.push_back(d.instanceId);
        }
    }
    return ids;
}

std::uint32_t DeviceTree::StartService(const std::string& name) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::StartService)) return *e;
    auto it = services_.find(name);
    if (it == services_.end()) return sys::kErrorFileNotFound;
    // Counts successful starts only: a planned failure or an unknown name returns before this
    // line.
    ++it->second;
    return 0;
}

// Decides presence at the moment of the call. A device tied to its parent's driver appears when
// that driver is installed on the parent and vanishes when another replaces it, without any change
// to the device's own record.
bool DeviceTree::Present(const Device& d) const {
    if (!d.present) return false;
    if (d.presentWhileParentRuns.empty()) return true;
    // Without a valid parent the condition cannot be met, and the check keeps the index below in
    // range.
    if (d.parent == 0 || d.parent > devices_.size()) return false;
    return SameInf(devices_[d.parent - 1].driverInf, d.presentWhileParentRuns);
}

bool DeviceTree::Fits(const Device& d, const std::string& inf) const {
    return std::any_of(d.compatibleInfs.begin(), d.compatibleInfs.end(),
                       [&](const std::string& c) { return SameInf(c, inf); });
}

// The one place where a driver is changed after a device was added, so each change also lands in
// the installation record.
void DeviceTree::InstallOn(Device& d, const std::string& inf) {
    d.driverInf = inf;
    installations_.push_back({d.instanceId, inf});
}

bool DeviceTree::InStore(const std::string& inf) const {
    return std::any_of(store_.begin(), store_.end(),
                       [&](const std::string& p) { return SameInf(p, inf); });
}

std::uint32_t DeviceTree::PackagePreinstall(const std::string& infPath, std::uint32_t /*flags*/) {
    std::lock_guard lock(mutex_);
    // The planned failure comes first, so a test can force an error even where the file is
    // missing. A forced error leaves the store unchanged.
    if (auto e = Enter(Step::DriverPackagePreinstall)) return *e;
    if (!FileExists(infPath)) return sys::kErrorFileNotFound;
    // Adding a package twice is an error here, while PackageInstall accepts one that is already in
    // the store.
    if (InStore(infPath)) return sys::kErrorAlreadyExists;
    store_.push_back(FileName(infPath));
    return 0;
}

std::uint32_t DeviceTree::PackageInstall(const std::string& infPath, std::uint32_t /*flags*/) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::DriverPackageInstall)) return *e;
    if (!FileExists(infPath)) return sys::kErrorFileNotFound;
    // Happens before the search for devices, so the package stays in the store even when no device
    // fits and the call returns an error.
    if (!InStore(infPath)) store_.push_back(FileName(infPath));
    // Presence is decided before any device changes its driver, so a device
    // that appears through this install is not installed on by it.
    std::vector<std::size_t> fitting;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (Present(devices_[i]) && Fits(devices_[i], infPath)) fitting.push_back(i);
    }
    // Success means at least one device was given the driver.
    if (fitting.empty()) return kErrorNoSuchDevinst;
    for (std::size_t i : fitting) {
        Device& d = devices_[i];
        // The INF as the device knows it, so DriverOf names it the same way.
        auto it = std::find_if(d.compatibleInfs.begin(), d.compatibleInfs.end(),
                               [&](const std::string& c) { return SameInf(c, infPath); });
        // The search above cannot come up empty, because Fits found the same match when the index
        // was collected.
        InstallOn(d, *it);
    }
    return 0;
}

std::uint32_t DeviceTree::PackageUninstall(const std::string& infPath, std::uint32_t /*flags*/) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::DriverPackageUninstall)) return *e;
    if (!InStore(infPath)) return kErrorPackageNotInStore;
    // Devices that are not present count too: the package cannot leave the store while a device
    // still has its driver.
    for (const auto& d : devices_) {
        if (SameInf(d.driverInf, infPath)) return sys::kErrorAccessDenied;
    }
    std::erase_if(store_, [&](const std::string& p) { return SameInf(p, infPath); });
    return 0;
}

const char* StepName(Step step) {
    for (const auto& e : kStepNames) {
        if (e.step == step) return e.name;
    }
    return "?";
}

DevInst DeviceTree::AddHost(const std::string& instanceId, std::set<std::string> compatibleInfs,
                            std::string currentInf) {
    std::lock_guard lock(mutex_);
    // The values follow the order of the members: no parent, no interface, present, the INFs that
    // fit, the current driver, and no condition on a parent.
    devices_.push_back(
        {instanceId, 0, std::nullopt, true, std::move(compatibleInfs), std::move(currentInf), {}});
    // The size after the push is the index plus one: the first device gets handle 1 and lies at
    // devices_[0].
    return static_cast<DevInst>(devices_.size());
}

DevInst DeviceTree::AddDevice(const std::string& instanceId, DevInst parent,
                              const Guid& interfaceGuid, bool present) {
    std::lock_guard lock(mutex_);
    // No INFs fit such a device, so PackageInstall passes it over.
    devices_.push_back({instanceId, parent, interfaceGuid, present, {}, {}, {}});
    return static_cast<DevInst>(devices_.size());
}

// Plans a failure: the first skip calls of step pass, the next count calls return error. With
// count 2 and skip 1, call 1 passes, calls 2 and 3 fail, and call 4 passes again.
void DeviceTree::Fail(Step step, std::uint32_t error, std::uint32_t count, std::uint32_t skip) {
    // Enter lowers the count before comparing it with zero, so an entry that starts at 0 would not
    // be removed after its first use.
    if (count == 0) return;
    std::lock_guard lock(mutex_);
    failures_.push_back({step, error, skip, count});
}

std::vector<Step> DeviceTree::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::vector<Installation> DeviceTree::Installations() const {
    std::lock_guard lock(mutex_);
    return installations_;
}

std::string DeviceTree::DriverOf(const std::string& instanceId) const {
    std::lock_guard lock(mutex_);
    // The first device with this id decides. An unknown id gives an empty string, as does a device
    // without a driver.
    for (const auto& d : devices_) {
        if (d.instanceId == instanceId) return d.driverInf;
    }
    return {};
}

std::optional<DevInstallParams> DeviceTree::WrittenParams(const std::string& instanceId) const {
    std::lock_guard lock(mutex_);
    auto it = written_.find(instanceId);
    if (it == written_.end()) return std::nullopt;
    return it->second;
}

// Lets a test check that each set it created was destroyed again.
std::size_t DeviceTree::OpenSets() const {
    std::lock_guard lock(mutex_);
    return sets_.size();
}

int DeviceTree::LoadedLibraries() const {
    std::lock_guard lock(mutex_);
    return loaded_;
}

std::string DeviceTree::LastLibraryPath() const {
    std::lock_guard lock(mutex_);
    return lastLibrary_;
}

std::uint32_t DeviceTree::LastDiInstallFlags() const {
    std::lock_guard lock(mutex_);
    return lastDiFlags_;
}

std::optional<bool> DeviceTree::LastInstallBackup() const {
    std::lock_guard lock(mutex_);
    return lastBackup_;
}

// Logs the call and returns the planned error, if there is one. The call is logged before anything
// else, so Calls also lists those that fail.
std::optional<std::uint32_t> DeviceTree::Enter(Step step) {
    calls_.push_back(step);
    for (auto it = failures_.begin(); it != failures_.end(); ++it) {
        // Only the oldest entry for the step is consulted; a second one for the same step waits,
        // its skip count untouched, until the first is used up and erased.
        if (it->step != step) continue;
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // Copied first because the erase below destroys the entry.
        const std::uint32_t error = it->error;
        if (--it->count == 0) failures_.erase(it);
        return error;
    }
    return std::nullopt;
}

// Sets the last error and returns false, so the functions with a bool result can fail in one
// statement. Those returning a set handle set the error themselves, and the CM-style ones return
// their code instead.
bool DeviceTree::SetupFail(std::uint32_t error) {
    sys::SetLastError(error);
    return false;
}

// Turns a handle into its device, or null for 0 and for numbers past the end. The pointer refers
// into the vector, so it must not be kept across an added device.
DeviceTree::Device* DeviceTree::Find(DevInst device) {
    if (device == 0 || device > devices_.size()) return nullptr;
    return &devices_[device - 1];
}

DeviceTree::SetState* DeviceTree::FindSet(DevInfoSet set) {
    auto it = sets_.find(set);
    return it == sets_.end() ? nullptr : &it->second;
}

// Null means either an unknown set or a device that is not in it; callers report both as an
// invalid parameter.
DeviceTree::DeviceState* DeviceTree::MemberState(DevInfoSet set, DevInst device) {
    SetState* s = FindSet(set);
    if (s == nullptr || std::find(s->members.begin(), s->members.end(), device) == s->members.end()) {
        return nullptr;
    }
    // Creates an empty state on first use, so a new member starts with default parameters, no
    // driver list and no selection.
    return &s->devices[device];
}

DevInfoSet DeviceTree::GetClassDevs(const Guid* interfaceGuid, std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::GetClassDevs)) {
        sys::SetLastError(*e);
        return kInvalidDevInfoSet;
    }
    if (interfaceGuid == nullptr) {
        sys::SetLastError(sys::kErrorInvalidParameter);
        return kInvalidDevInfoSet;
    }
    // The flag decides what the GUID means: the interface of a device, or the class that follows
    // from its driver. A device with an interface GUID is never found by class.
    const bool byInterface = (flags & DIGCF_DEVICEINTERFACE) != 0;
    SetState state;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        const Device& d = devices_[i];
        if (byInterface) {
            if (!d.interfaceGuid || !(*d.interfaceGuid == *interfaceGuid)) continue;
        } else if (d.interfaceGuid || !(ClassOfInf(d.driverInf) == *interfaceGuid)) {
            continue;
        }
        // Without the flag, absent devices are listed as well.
        if ((flags & DIGCF_PRESENT) != 0 && !Present(d)) continue;
        state.members.push_back(static_cast<DevInst>(i + 1));
    }
    const DevInfoSet set = nextSet_++;
    // A search that finds nothing still returns a valid set, which must be destroyed like the
    // others; its enumeration ends at index 0.
    sets_[set] = std::move(state);
    return set;
}

bool DeviceTree::EnumDeviceInfo(DevInfoSet set, std::uint32_t index, DevInfoData& data) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::EnumDeviceInfo)) return SetupFail(*e);
    SetState* s = FindSet(set);
    if (s == nullptr) return SetupFail(sys::kErrorInvalidHandle);
    // This error is the normal end of a loop that counts index up from 0, and differs from that of
    // a bad handle.
    if (index >= s->members.size()) return SetupFail(devio::kErrorNoMoreItems);
    data.devInst = s->members[index];
    return true;
}

bool DeviceTree::DestroyDeviceInfoList(DevInfoSet set) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::DestroyDeviceInfoList)) return SetupFail(*e);
    // Drops the parameters and selections of the set's members with it; drivers already installed
    // and parameters in written_ remain.
    if (sets_.erase(set) == 0) return SetupFail(sys::kErrorInvalidHandle);
    return true;
}

DevInfoSet DeviceTree::CreateDeviceInfoList() {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::CreateDeviceInfoList)) {
        sys::SetLastError(*e);
        return kInvalidDevInfoSet;
    }
    const DevInfoSet set = nextSet_++;
    sets_[set] = SetState{};
    return set;
}

bool DeviceTree::OpenDeviceInfo(DevInfoSet set, const std::string& instanceId, DevInfoData& data) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::OpenDeviceInfo)) return SetupFail(*e);
    SetState* s = FindSet(set);
    if (s == nullptr) return SetupFail(sys::kErrorInvalidHandle);
    // Searches all devices, present or not, so one that is absent can be opened too.
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (devices_[i].instanceId != instanceId) continue;
        const auto device = static_cast<DevInst>(i + 1);
        // Opening a device twice keeps one entry and the state it already has in this set.
        if (std::find(s->members.begin(), s->members.end(), device) == s->members.end()) {
            s->members.push_back(device);
        }
        data.devInst = device;
        return true;
    }
    return SetupFail(kErrorNoSuchDevinst);
}

bool DeviceTree::SetSelectedDevice(DevInfoSet set, const DevInfoData& data) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::SetSelectedDevice)) return SetupFail(*e);
    if (MemberState(set, data.devInst) == nullptr) return SetupFail(sys::kErrorInvalidParameter);
    // No null check is needed: MemberState has just found this set.
    FindSet(set)->selected = data.devInst;
    return true;
}

bool DeviceTree::GetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                        DevInstallParams& params) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::GetDeviceInstallParams)) return SetupFail(*e);
    DeviceState* st = MemberState(set, data.devInst);
    if (st == nullptr) return SetupFail(sys::kErrorInvalidParameter);
    params = st->params;
    return true;
}

bool DeviceTree::SetDeviceInstallParams(DevInfoSet set, const DevInfoData& data,
                                        const DevInstallParams& params) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::SetDeviceInstallParams)) return SetupFail(*e);
    DeviceState* st = MemberState(set, data.devInst);
    if (st == nullptr) return SetupFail(sys::kErrorInvalidParameter);
    st->params = params;
    // A second copy under the instance id lets WrittenParams answer after the set is destroyed. A
    // later write for the same device replaces it.
    written_[Find(data.devInst)->instanceId] = params;
    return true;
}

bool DeviceTree::BuildDriverInfoList(DevInfoSet set, const DevInfoData& data,
                                     std::uint32_t driverType) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::BuildDriverInfoList)) return SetupFail(*e);
    DeviceState* st = MemberState(set, data.devInst);
    if (st == nullptr || driverType != SPDIT_COMPATDRIVER) {
        return SetupFail(sys::kErrorInvalidParameter);
    }
    // With a single INF named, only that INF is searched; the list is empty
    // when its driver does not fit the device.
    st->driverList.clear();
    // Reads the fixed array up to its terminator; the path must have been written with
    // SetDeviceInstallParams before this call.
    const std::string inf(st->params.driverPath.data());
    const Device* d = Find(data.devInst);
    if ((st->params.flags & DI_ENUMSINGLEINF) != 0) {
        for (const auto& c : d->compatibleInfs) {
            // Adds the INF as the device spells it, not the path from the parameters, so DriverOf
            // later returns the device's spelling.
            if (SameInf(c, inf)) st->driverList.push_back(c);
        }
    } else {
        st->driverList.assign(d->compatibleInfs.begin(), d->compatibleInfs.end());
    }
    return true;
}

bool DeviceTree::CallClassInstaller(std::uint32_t function, DevInfoSet set, const DevInfoData& data) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::CallClassInstaller)) return SetupFail(*e);
    DeviceState* st = MemberState(set, data.devInst);
    if (st == nullptr || function != DIF_SELECTBESTCOMPATDRV) {
        return SetupFail(sys::kErrorInvalidParameter);
    }
    // Also reached when BuildDriverInfoList was not called before, since the list is empty until
    // then.
    if (st->driverList.empty()) return SetupFail(kErrorNoCompatDrivers);
    // The best driver is simply the first in the list, which follows the sorted order of the INF
    // names: with "b.inf" and "a.inf" fitting, "a.inf" is selected.
    st->selectedDriver = st->driverList.front();
    return true;
}

bool DeviceTree::GetSelectedDriver(DevInfoSet set, const DevInfoData& data, DrvInfoData& driver) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::GetSelectedDriver)) return SetupFail(*e);
    DeviceState* st = MemberState(set, data.devInst);
    if (st == nullptr) return SetupFail(sys::kErrorInvalidParameter);
    if (!st->selectedDriver) return SetupFail(kErrorNoDriverSelected);
    driver = DrvInfoData{};
    driver.driverType = SPDIT_COMPATDRIVER;
    // The record was cleared above and the last byte is not copied to, so the text stays
    // terminated. It is the same for each driver and does not tell which INF was selected.
    std::strncpy(driver.description.data(), kDriverDescription, driver.description.size() - 1);
    return true;
}

std::uint32_t DeviceTree::GetParent(DevInst& parent, DevInst child) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::GetParent)) return *e;
    const Device* d = Find(child);
    // A device added by AddHost has parent 0, for which Find returns null, so a walk up the tree
    // ends here with an error.
    if (d == nullptr || Find(d->parent) == nullptr) return kCrNoSuchDevnode;
    parent = d->parent;
    return kCrSuccess;
}

std::uint32_t DeviceTree::GetDeviceIdSize(std::uint32_t& length, DevInst device) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::GetDeviceIdSize)) return *e;
    const Device* d = Find(device);
    if (d == nullptr) return kCrNoSuchDevnode;
    // Leaves out the terminator: for an id of 10 characters this gives 10, while GetDeviceId needs
    // a buffer of 11.
    length = static_cast<std::uint32_t>(d->instanceId.size());
    return kCrSuccess;
}

std::uint32_t DeviceTree::GetDeviceId(DevInst device, char* buffer, std::uint32_t size) {
    std::lock_guard lock(mutex_);
    if (auto e = Enter(Step::GetDeviceId)) return *e;
    const Device* d = Find(device);
    if (d == nullptr) return kCrNoSuchDevnode;
    // Nothing is written to a buffer that is too small; the id is not cut short.
    if (size < d->instanceId.size() + 1) return kCrBufferSmall;
    std::memcpy(buffer, d->instanceId.c_str(), d->instanceId.size() + 1);
    return kCrSuccess;
}

std::string DeviceTree::SystemDirectory() {
    std::lock_guard lock(mutex_);
    // Failure shows only as an empty string; the planned error code is dropped and the last error
    // is not set.
    if (Enter(Step::SystemDirectory)) return {};
    return systemDirectory_;
}

// The separator is part of the compared prefix: with "/sys" as the system directory, "/sys/a.dll"
// loads but "/system/a.dll" does not. No file is opened, only the path is judged.
bool DeviceTree::LoadLibrary(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Recorded before the checks, so a test also sees the path of a load that was refused.
    lastLibrary_ = path;
    if (Enter(Step::LoadLibrary)) return false;
    // Only the system directory holds the system libraries.
    if (path.rfind(systemDirectory_ + "/", 0) != 0) return false;
    ++loaded_;
    return true;
}

bool DeviceTree::HasExport(const std::string& /*name*/) {
    std::lock_guard lock(mutex_);
    // Each name counts as exported unless a failure was planned for this step.
    return !Enter(Step::GetProcAddress);
}

void DeviceTree::FreeLibrary() {
    std::lock_guard lock(mutex_);
    Enter(Step::FreeLibrary);
    // A planned failure is used up but changes nothing here: the count drops either way. It
    // returns to 0 when each successful load is matched by one call.
    --loaded_;
}

// The common end of both install calls: it needs a driver chosen earlier by CallClassInstaller,
// and state must be that of the same device.
bool DeviceTree::Install(DevInst device, DeviceState& state) {
    if (!state.selectedDriver) return SetupFail(kErrorNoDriverSelected);
    InstallOn(*Find(device), *state.selectedDriver);
    return true;
}

bool DeviceTree::InstallSelectedDriver(DevInfoSet set, bool backup) {
    std::lock_guard lock(mutex_);
    // Stored ahead of the planned failure, so the value of a failed attempt can be checked too.
    lastBackup_ = backup;
    if (auto e = Enter(Step::InstallSelectedDriver)) return SetupFail(*e);
    SetState* s = FindSet(set);
    if (s == nullptr || !s->selected) return SetupFail(kErrorNoSuchDevinst);
    // The device comes from SetSelectedDevice and its driver from CallClassInstaller, both on this
    // same set.
    return Install(*s->selected, s->devices[*s->selected]);
}

bool DeviceTree::DiInstallDevice(DevInfoSet set, const DevInfoData& data, const DrvInfoData* driver,
                                 std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    lastDiFlags_ = flags;
    if (auto e = Enter(Step::DiInstallDevice)) return SetupFail(*e);
    DeviceState* st = MemberState(set, data.devInst);
    if (st == nullptr) return SetupFail(sys::kErrorInvalidParameter);
    (void)driver;  // the selected driver's record, or null for the selected one
    // Takes the device from data, so unlike InstallSelectedDriver it needs no earlier
    // SetSelectedDevice.
    return Install(data.devInst, *st);
}

}  // namespace orva::sim::devtree

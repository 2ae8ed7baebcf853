/*
 * Lists the parents of the present camera devices and has the setup API install a driver from a
 * given INF on them, one parent at a time. Each installation works on its own one-device set,
 * which carries the state from step to step: the device is opened in it, its install parameters
 * name the INF, a driver list is built from them and the best match is selected. Only then is a
 * function of the newdev library called to install. No outcome reaches the caller, so a host that
 * fails does not keep the next from being tried.
 */
#include "childdriver/hal/hc_install.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "childdriver/hal/kernel_driver_contract.h"
#include "platform/debug_output/debug_output.h"
#include "platform/devinst/devinst.h"
#include "platform/sys/known_folders.h"
#include "platform/sys/last_error.h"
#include "platform/sys/os_facts.h"

namespace hal {
namespace {

namespace di = orva::devinst;
namespace sys = orva::sys;

// These start with a separator because they are appended directly to a folder name.
constexpr const char* kFireApiInf = "/Corvanta/inf/ub1394.inf";
constexpr const char* kSystemInf = "/Corvanta/inf/1394.inf";
constexpr const char* kNewdevLibrary = "/NEWDEV.DLL";
// Printed when the INF path is too long; no system call has failed at that point, so there is no
// last error to report.
constexpr std::uint32_t kInvalidParameter = 87;

// The debugger texts of the installation.
constexpr const char* kTextCopyFailed = "StringCchCopy  was NOT succesfull %d";
constexpr const char* kTextSetParamsFailed = "SetupDiSetDeviceInstallParams  was NOT succesfull %d";
constexpr const char* kTextBuildListFailed = "SetupDiBuildDriverInfoList  was NOT succesfull %d";
constexpr const char* kTextClassInstallerFailed = "SetupDiCallClassInstaller  was NOT succesfull %d";
constexpr const char* kTextSelectedDriverFailed = "SetupDiGetSelectedDriver  was NOT succesfull %d";
constexpr const char* kTextClean = "clean0";
constexpr const char* kTextVista = "UnInstall on Vista";
constexpr const char* kTextXp = "UnInstall on XP";
constexpr const char* kTextDiMissing = "DiInstallDevice function did not load properly";
constexpr const char* kTextDiInstalled = "pInstallDevice  was succesfull";
constexpr const char* kTextDiFailed = "pInstallDevice  was NOT succesfull %d";

// Errors that InstallDevice reports by name instead of by number.
struct DiErrorText {
    std::uint32_t error;
    const char* text;
};
constexpr DiErrorText kDiErrorTexts[] = {
    {sys::kErrorAccessDenied, "ERROR_ACCESS_DENIED"},
    {di::kErrorInvalidFlags, "ERROR_INVALID_FLAGS"},
};

void Text(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Texts longer than 255 characters are cut to fit the buffer.
void Text(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    orva::dbgout::Write(text);
}

// The format must take exactly one int. Call this directly after the failed call, before anything
// else can change the last error.
void FailureText(const char* format) { Text(format, static_cast<int>(sys::GetLastError())); }

// Only 6.0 matches: version 6.1 gives false and so takes the InstallSelectedDriver path.
bool IsNt60() {
    const sys::OsFacts os = sys::CurrentOsFacts();
    return os.platformNt && os.major == 6 && os.minor == 0;
}

// The newdev library, loaded from the system directory and freed at the end.
class NewdevLibrary {
public:
    NewdevLibrary() = default;
    ~NewdevLibrary() {
        if (module_ != 0) di::FreeLibrary(module_);
    }
    // A copy would free the same module a second time.
    NewdevLibrary(const NewdevLibrary&) = delete;
    NewdevLibrary& operator=(const NewdevLibrary&) = delete;

    // One of the library's functions; null when the system directory, the
    // library or the function cannot be found.
    template <typename Proc>
    Proc Find(const char* name) {
        // Loaded on first use, so a host whose driver selection fails never loads the library.
        // Functions returned from here are valid only while this object lives.
        if (module_ == 0) {
            char dir[di::kMaxPath];
            if (di::GetSystemDirectory(dir, sizeof dir) == 0) return nullptr;
            // The full path keeps the loader from searching other folders for a library of this
            // name.
            module_ = di::LoadLibrary((std::string(dir) + kNewdevLibrary).c_str());
            if (module_ == 0) return nullptr;
        }
        return reinterpret_cast<Proc>(di::GetProcAddress(module_, name));
    }

private:
    di::Module module_ = 0;
};

// A device set of one device, destroyed at the end.
class DeviceSet {
public:
    // A failed creation is kept as the invalid value, which SelectDriverFromInf turns down.
    DeviceSet() : set_(di::SetupDiCreateDeviceInfoList()) {}
    ~DeviceSet() {
        if (set_ != di::kInvalidDevInfoSet) di::SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    di::DevInfoSet Get() const { return set_; }

private:
    di::DevInfoSet set_;
};

// Works on the driver already selected in the set, so SelectDriverFromInf must have succeeded
// first.
void InstallSelectedDriver(NewdevLibrary& newdev, di::DevInfoSet set) {
    auto install = newdev.Find<di::InstallSelectedDriverProc>("InstallSelectedDriver");
    if (install == nullptr) return;
    bool reboot = false;
    install(nullptr, set, nullptr, true, &reboot);  // its result is not examined
}

void InstallDevice(NewdevLibrary& newdev, di::DevInfoSet set, const di::DevInfoData& device) {
    Text("%s", kTextVista);
    auto install = newdev.Find<di::DiInstallDeviceProc>("DiInstallDevice");
    if (install == nullptr) {
        Text("%s", kTextDiMissing);
        return;
    }
    bool reboot = false;
    if (install(nullptr, set, &device, nullptr, di::DIIDFLAG_NOFINISHINSTALLUI, &reboot)) {
        Text("%s", kTextDiInstalled);
        return;
    }
    // Saved before any text is written, so the comparison and the printed number use the same
    // error. Access denied prints just its name; an unlisted error such as 2 prints the general
    // text ending in 2.
    const std::uint32_t error = sys::GetLastError();
    for (const DiErrorText& e : kDiErrorTexts) {
        if (e.error == error) {
            Text("%s", e.text);
            return;
        }
    }
    Text(kTextDiFailed, static_cast<int>(error));
}

// Opens the host in the set, points its install parameters at the INF and
// selects the best compatible driver from it. False after a failure (with
// its text written).
bool SelectDriverFromInf(di::DevInfoSet set, const std::string& hostId, const std::string& infPath,
                         di::DevInfoData& device) {
    // The calls up to reading the install parameters fail without a text.
    if (set == di::kInvalidDevInfoSet) return false;
    if (!di::SetupDiOpenDeviceInfo(set, hostId.c_str(), device)) return false;
    if (!di::SetupDiSetSelectedDevice(set, device)) return false;
    di::DevInstallParams params;
    if (!di::SetupDiGetDeviceInstallParams(set, device, params)) return false;
    // Added to the flags just read, so those already set stay. The driver path is taken as a
    // single INF file rather than a folder, and no files are copied.
    params.flags |= di::DI_ENUMSINGLEINF | di::DI_QUIETINSTALL | di::DI_NOFILECOPY;
    // Lets drivers that their INF excludes from selection into the list as well.
    params.flagsEx |= di::DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    // The terminator needs a place too: with room for N characters, a path of N - 1 fits and one
    // of N is refused.
    if (infPath.size() >= params.driverPath.size()) {
        Text(kTextCopyFailed, static_cast<int>(kInvalidParameter));
        return false;
    }
    std::memcpy(params.driverPath.data(), infPath.c_str(), infPath.size() + 1);
    if (!di::SetupDiSetDeviceInstallParams(set, device, params)) {
        FailureText(kTextSetParamsFailed);
        return false;
    }
    // Must follow the storing of the parameters, since the list is built from the INF they name.
    if (!di::SetupDiBuildDriverInfoList(set, device, di::SPDIT_COMPATDRIVER)) {
        FailureText(kTextBuildListFailed);
        return false;
    }
    if (!di::SetupDiCallClassInstaller(di::DIF_SELECTBESTCOMPATDRV, set, device)) {
        FailureText(kTextClassInstallerFailed);
        return false;
    }
    // Read only to confirm that a driver was selected; its details are dropped.
    di::DrvInfoData driver;
    if (!di::SetupDiGetSelectedDriver(set, device, driver)) {
        FailureText(kTextSelectedDriverFailed);
        return false;
    }
    return true;
}

}  // namespace

std::string FireApiInfPath() { return sys::CommonProgramFilesFolder() + kFireApiInf; }
std::string SystemInfPath() { return sys::CommonProgramFilesFolder() + kSystemInf; }

// Duplicates stay: two cameras on one controller and a third on another give three entries, two of
// them equal, and the first controller is then installed on twice.
std::vector<std::string> CollectHostControllers() {
    std::vector<std::string> hosts;
    const di::DevInfoSet set =
        di::SetupDiGetClassDevs(&kd::kCameraInterface, di::DIGCF_DEVICEINTERFACE | di::DIGCF_PRESENT);
    if (set == di::kInvalidDevInfoSet) return hosts;
    di::DevInfoData device;
    for (std::uint32_t i = 0; hosts.size() < kMaxHostControllers &&
                              di::SetupDiEnumDeviceInfo(set, i, device);
         ++i) {
        di::DevInst parent = 0;
        std::uint32_t length = 0;
        // A parent that cannot be read ends the listing, but the identifiers found so far are
        // returned and the set is still destroyed.
        if (di::CM_Get_Parent(parent, device.devInst) != di::kCrSuccess) break;
        if (di::CM_Get_Device_ID_Size(length, parent) != di::kCrSuccess) break;
        // The reported length leaves out the terminator: an identifier of 20 characters is read
        // into 21 and cut back to 20 below.
        std::string id(length + 1, '\0');
        if (di::CM_Get_Device_ID(parent, id.data(), length + 1) != di::kCrSuccess) break;
        id.resize(std::strlen(id.c_str()));
        hosts.push_back(std::move(id));
    }
    di::SetupDiDestroyDeviceInfoList(set);
    return hosts;
}

void InstallInfOnHost(const std::string& hostId, const std::string& infPath, InfInstall how) {
    DeviceSet set;
    NewdevLibrary newdev;
    di::DevInfoData device;
    if (SelectDriverFromInf(set.Get(), hostId, infPath, device)) {
        // Both conditions are needed: a FireApi install uses InstallSelectedDriver on NT 6.0 too.
        if (how == InfInstall::Reverse && IsNt60()) {
            InstallDevice(newdev, set.Get(), device);
        } else {
            if (how == InfInstall::Reverse) Text("%s", kTextXp);
            InstallSelectedDriver(newdev, set.Get());
        }
    }
    // The finish: the text, then the library and the set are let go.
    Text("%s", kTextClean);
}

void MoveHostControllersToFireApi() {
    const std::string inf = FireApiInfPath();
    // The listing is complete and its set destroyed before the first installation changes a
    // device.
    for (const std::string& host : CollectHostControllers()) {
        InstallInfOnHost(host, inf, InfInstall::FireApi);
    }
}

}  // namespace hal

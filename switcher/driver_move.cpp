/*
 * Puts the driver of one INF on one device: SetupDi calls prepare a device set, then a function
 * from the newdev library installs from it. The steps in MoveDriver build on each other through
 * that set, which gathers the selected device, its install parameters, the driver list and the
 * selected driver, so their order matters. Install picks the function by variant. A failed step
 * returns false at once through Fail or FailWithLastError, and the destructors of the set and the
 * library release whatever was opened by then.
 */
#include "switcher/driver_move.h"

#include <cstdint>
#include <cstring>

#include "platform/devinst/devinst.h"
#include "platform/sys/last_error.h"
#include "switcher/os_version.h"
#include "switcher/paths.h"
#include "switcher/texts.h"
#include "switcher/write_text.h"

namespace orva::switcher {
namespace {

using namespace orva::devinst;

// DI_ENUMSINGLEINF makes driverPath count as one INF file; without it the path would be taken for
// a directory to search.
constexpr std::uint32_t kMoveFlags = DI_ENUMSINGLEINF | DI_QUIETINSTALL | DI_NOFILECOPY;
constexpr const char* kNewdevTail = "/NEWDEV.DLL";

// Writes the step's text of the variant (if it has one); always false, the
// result of the failed move.
bool Fail(MoveVariant variant, MoveText step, std::uint32_t code) {
    const MoveTextRow& row = RowOf(step);
    const char* text = variant == MoveVariant::Load          ? row.load
                       : variant == MoveVariant::UnloadVista ? row.unloadVista
                                                             : row.unloadOther;
    if (text != nullptr) WriteDebug(text, static_cast<int>(code));
    return false;
}

// Call this directly after the failed step, since another system call in between may replace the
// last error.
bool FailWithLastError(MoveVariant variant, MoveText step) {
    return Fail(variant, step, sys::GetLastError());
}

// A device information set, destroyed when dropped.
class DeviceSet {
public:
    DeviceSet() : set_(SetupDiCreateDeviceInfoList()) {}
    ~DeviceSet() {
        if (Valid()) SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceSet(const DeviceSet&) = delete;
    DeviceSet& operator=(const DeviceSet&) = delete;
    bool Valid() const { return set_ != kInvalidDevInfoSet; }
    DevInfoSet get() const { return set_; }

private:
    DevInfoSet set_;
};

// A loaded library, freed when dropped.
class LoadedLibrary {
public:
    explicit LoadedLibrary(const char* path) : module_(LoadLibrary(path)) {}
    ~LoadedLibrary() {
        if (module_ != 0) FreeLibrary(module_);
    }
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;
    Module get() const { return module_; }

private:
    Module module_;
};

// The two functions learn the driver in different ways: DiInstallDevice is handed device and
// driver, while InstallSelectedDriver gets just the set and works on what is selected in it.
bool Install(MoveVariant variant, Module newdev, DevInfoSet set, const DevInfoData& device,
             const DrvInfoData& driver) {
    bool reboot = false;
    if (variant == MoveVariant::UnloadVista) {
        auto install =
            reinterpret_cast<DiInstallDeviceProc>(GetProcAddress(newdev, "DiInstallDevice"));
        if (install == nullptr) return FailWithLastError(variant, MoveText::FunctionMissing);
        if (!install(nullptr, set, &device, &driver, DIIDFLAG_NOFINISHINSTALLUI, &reboot)) {
            // Read once and kept, because the code both chooses the text and is written with it;
            // access denied, for example, gets a text of its own.
            const std::uint32_t error = sys::GetLastError();
            const MoveText step = error == sys::kErrorAccessDenied ? MoveText::InstallAccessDenied
                                  : error == kErrorInvalidFlags    ? MoveText::InstallInvalidFlags
                                                                   : MoveText::InstallFailed;
            return Fail(variant, step, error);
        }
        // This variant also writes a text on success; the InstallSelectedDriver path below
        // succeeds silently.
        WriteDebug(RowOf(MoveText::Installed).unloadVista);
        return true;
    }
    auto install = reinterpret_cast<InstallSelectedDriverProc>(
        GetProcAddress(newdev, "InstallSelectedDriver"));
    if (install == nullptr) return FailWithLastError(variant, MoveText::FunctionMissing);
    if (!install(nullptr, set, nullptr, true, &reboot)) {
        return FailWithLastError(variant, MoveText::InstallFailed);
    }
    return true;
}

}  // namespace

MoveVariant UnloadVariant() {
    return IsWindowsVista() ? MoveVariant::UnloadVista : MoveVariant::UnloadOther;
}

bool MoveDriver(const std::string& instanceId, const std::string& infPath, MoveVariant variant) {
    // 1. The device, opened by its identifier in a set of its own and selected.
    DeviceSet set;
    if (!set.Valid()) return FailWithLastError(variant, MoveText::SetNotCreated);
    DevInfoData device;
    // The new set is empty; opening the device by its identifier adds it to the set and fills
    // device.
    if (!SetupDiOpenDeviceInfo(set.get(), instanceId.c_str(), device)) {
        return FailWithLastError(variant, MoveText::DeviceNotOpened);
    }
    // InstallSelectedDriver has no device argument, so it depends on this selection.
    if (!SetupDiSetSelectedDevice(set.get(), device)) {
        return FailWithLastError(variant, MoveText::NotSelected);
    }

    // 2. Install parameters: this INF only, quietly, without copying files,
    // excluded drivers allowed.
    DevInstallParams params;
    // The parameters are read first so that the flags already set are kept and the move's own are
    // added to them.
    if (!SetupDiGetDeviceInstallParams(set.get(), device, params)) {
        return FailWithLastError(variant, MoveText::ParamsNotRead);
    }
    params.flags |= kMoveFlags;
    // Equal length is refused too, because the terminating null needs a place: an array of 260
    // takes at most 259 characters.
    if (infPath.size() >= params.driverPath.size()) {
        return Fail(variant, MoveText::InfPathTooLong, sys::kErrorInvalidParameter);
    }
    // The copy below brings no terminating null; the zeros written here provide it and clear an
    // earlier path.
    params.driverPath.fill('\0');
    std::memcpy(params.driverPath.data(), infPath.data(), infPath.size());
    params.flagsEx |= DI_FLAGSEX_ALLOWEXCLUDEDDRVS;
    // The changes count only once they are written back, and this must come before the driver list
    // is built, which reads the INF path and flags from them.
    if (!SetupDiSetDeviceInstallParams(set.get(), device, params)) {
        return FailWithLastError(variant, MoveText::ParamsNotWritten);
    }

    // 3. The best compatible driver of that INF, selected.
    if (!SetupDiBuildDriverInfoList(set.get(), device, SPDIT_COMPATDRIVER)) {
        return FailWithLastError(variant, MoveText::DriverListNotBuilt);
    }
    // Needs the list just built. It makes the best match the selected driver, which the next call
    // reads back.
    if (!SetupDiCallClassInstaller(DIF_SELECTBESTCOMPATDRV, set.get(), device)) {
        return FailWithLastError(variant, MoveText::NoBestDriver);
    }
    DrvInfoData driver;
    if (!SetupDiGetSelectedDriver(set.get(), device, driver)) {
        return FailWithLastError(variant, MoveText::NoSelectedDriver);
    }

    // 4. The newdev library of the system directory.
    char library[kPathBuffer] = {};
    const std::uint32_t length = GetSystemDirectory(library, kPathBuffer);
    if (length == 0) return FailWithLastError(variant, MoveText::NoSystemDirectory);
    // The length leaves out the null, so the sum with the tail's 11 characters must stay below the
    // buffer size. If the directory did not fit, Windows returns the size needed, which this check
    // refuses as well.
    if (length + std::strlen(kNewdevTail) >= kPathBuffer) {
        return Fail(variant, MoveText::LibraryPathTooLong, sys::kErrorInsufficientBuffer);
    }
    std::strcat(library, kNewdevTail);
    // The full path keeps the library search order out of play. As it is declared after the set,
    // the library is freed before the set is destroyed.
    LoadedLibrary newdev(library);
    if (newdev.get() == 0) return FailWithLastError(variant, MoveText::LibraryNotLoaded);

    // 5. The install; 6. the library and the set are released on the way out.
    return Install(variant, newdev.get(), set.get(), device, driver);
}

}  // namespace orva::switcher

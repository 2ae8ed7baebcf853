// Every text the switcher writes, verbatim: the standard-output texts and the
// debugger-output texts of the flow, the packages, the hidden command and the
// driver moves ("%d" takes the error code).
#pragma once

namespace orva::switcher {

// Standard output.
inline constexpr const char* kUsageText =
    "Please use either /loadub or /unloadub to switch adapters.\n";
inline constexpr const char* kFrameworkText =
    "Tolvane was unable to initialize MFC so it cannot continue.\n";

// Debugger output of the flow.
inline constexpr const char* kPreinstallFailedText =
    "DriverPackagePreinstall was NOT succesfull %d";
inline constexpr const char* kPackageInstallFailedText =
    "DriverPackageInstall was NOT succesfull %d";
inline constexpr const char* kHiddenCommandFailedText =
    "launchCommandLine() - there was an error calling ShellExecuteEx()";
// Texts of our own for the outcomes the switcher reports beyond the original
// program's: a lock not taken, an elevated copy not started, a package not
// removed, a device enumeration that failed.
inline constexpr const char* kLockNotTakenText =
    "Tolvane: another switcher run holds the lock; nothing was changed";
inline constexpr const char* kRelaunchFailedText =
    "Tolvane: the elevated copy could not be started %d";
inline constexpr const char* kPackageUninstallFailedText =
    "DriverPackageUninstall was NOT succesfull %d";
inline constexpr const char* kEnumerationFailedText = "Tolvane: a device enumeration failed %d";

// The steps of a driver move that write a text.
enum class MoveText {
    SetNotCreated,
    DeviceNotOpened,
    NotSelected,
    ParamsNotRead,
    InfPathTooLong,
    ParamsNotWritten,
    DriverListNotBuilt,
    NoBestDriver,
    NoSelectedDriver,
    NoSystemDirectory,
    LibraryPathTooLong,
    LibraryNotLoaded,
    FunctionMissing,
    InstallFailed,
    InstallAccessDenied,  // the install failed with 5
    InstallInvalidFlags,  // the install failed with 1004
    Installed,
};

// The text of each step by variant: the load move, the unload move on Windows
// 6.0 (DiInstallDevice) and on other versions (InstallSelectedDriver). Null:
// no text.
struct MoveTextRow {
    MoveText step;
    const char* load;
    const char* unloadVista;
    const char* unloadOther;
};

inline constexpr MoveTextRow kMoveTexts[] = {
    {MoveText::SetNotCreated, "SetupDiCreateDeviceInfoList  was NOT succesfull %d", nullptr,
     nullptr},
    {MoveText::DeviceNotOpened, "SetupDiOpenDeviceInfo  was NOT succesfull %d", nullptr, nullptr},
    {MoveText::NotSelected, "SetupDiSetSelectedDevice  was NOT succesfull %d", nullptr, nullptr},
    {MoveText::ParamsNotRead, "SetupDiGetDeviceInstallParams  was NOT succesfull %d", nullptr,
     nullptr},
    {MoveText::InfPathTooLong, "StringCchCopy  was NOT succesfull %d",
     "StringCchCopy  was NOT succesfull %d", "StringCchCopy  was NOT succesfull %d"},
    {MoveText::ParamsNotWritten, "SetupDiSetDeviceInstallParams  was NOT succesfull %d",
     "SetupDiSetDeviceInstallParams  was NOT succesfull %d",
     "SetupDiSetDeviceInstallParams  was NOT succesfull %d"},
    {MoveText::DriverListNotBuilt, "SetupDiBuildDriverInfoList  was NOT succesfull %d",
     "SetupDiBuildDriverInfoList  was NOT succesfull %d",
     "SetupDiBuildDriverInfoList  was NOT succesfull %d"},
    {MoveText::NoBestDriver, "SetupDiCallClassInstaller  was NOT succesfull %d",
     "SetupDiCallClassInstaller  was NOT succesfull %d",
     "SetupDiCallClassInstaller  was NOT succesfull %d"},
    {MoveText::NoSelectedDriver, "SetupDiGetSelectedDriver  was NOT succesfull %d",
     "SetupDiGetSelectedDriver  was NOT succesfull %d",
     "SetupDiGetSelectedDriver  was NOT succesfull %d"},
    {MoveText::NoSystemDirectory, "GetSystemDirectory was NOT succesfull %d",
     "Failed on Loading NEWDEV.DLL dir", "Failed on Loading NEWDEV.DLL dir"},
    {MoveText::LibraryPathTooLong, "StringCchCat was NOT succesfull %d",
     "Failed concacting string with \\NEWDEV.DLL dir",
     "Failed concacting string with \\NEWDEV.DLL dir"},
    {MoveText::LibraryNotLoaded, "LoadLibrary was NOT succesfull %d",
     "Failed on Loading NEWDEV.DLL", "Failed on Loading NEWDEV.DLL"},
    {MoveText::FunctionMissing, "GetProcAddress was NOT succesfull %d",
     "DiInstallDevice function did not load properly",
     "Failed on Loading pInstallSelectedDriver from NEWDEV.DL"},
    {MoveText::InstallFailed, "pInstallSelectedDriver was NOT succesfull %d",
     "pInstallDevice  was NOT succesfull %d", nullptr},
    {MoveText::InstallAccessDenied, "pInstallSelectedDriver was NOT succesfull %d",
     "ERROR_ACCESS_DENIED", nullptr},
    {MoveText::InstallInvalidFlags, "pInstallSelectedDriver was NOT succesfull %d",
     "ERROR_INVALID_FLAGS", nullptr},
    {MoveText::Installed, nullptr, "pInstallDevice  was succesful", nullptr},
};

// The row of a step.
inline const MoveTextRow& RowOf(MoveText step) {
    for (const auto& row : kMoveTexts) {
        if (row.step == step) return row;
    }
    return kMoveTexts[0];
}

}  // namespace orva::switcher

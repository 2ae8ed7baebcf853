// A failure at each step of the driver move, in each variant: its text with
// the code, the loop ended at that controller, exit 4, nothing left open, the
// lock free and the window closed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "switcher/exit_codes.h"
#include "switcher/tests/switcher_fixture.h"

namespace orva::switcher::testing {
namespace {

using dt::Step;
using ::testing::IsEmpty;

// The three ways the move can go. They differ in the install call and in the texts expected for
// the same failed step.
enum class Variant { Load, UnloadVista, UnloadOther };

// One failure and what each variant writes for it. A null text does not mean success: the run
// still has to exit with kExitWorkFailed, but silently.
struct Injection {
    const char* name;
    std::optional<Step> step;  // none: the install call of the variant
    // Rows that pass 0 with a step still expect 3, 2 or 127 in the load text, so that number does
    // not come from this table.
    std::uint32_t error;
    // Makes the failure come from the path length instead of a failing call.
    bool longSystemDirectory;
    // Expected texts of the load, unload-6.0 and unload-other moves (null: none).
    const char* load;
    const char* vista;
    const char* other;
};

// The texts are compared as whole strings, double spaces and spelling included, so a row and the
// program's text have to change together.
const Injection kInjections[] = {
    {"set", Step::CreateDeviceInfoList, 13, false,
     "SetupDiCreateDeviceInfoList  was NOT succesfull 13", nullptr, nullptr},
    {"open", Step::OpenDeviceInfo, 13, false, "SetupDiOpenDeviceInfo  was NOT succesfull 13",
     nullptr, nullptr},
    {"select", Step::SetSelectedDevice, 13, false,
     "SetupDiSetSelectedDevice  was NOT succesfull 13", nullptr, nullptr},
    {"read parameters", Step::GetDeviceInstallParams, 13, false,
     "SetupDiGetDeviceInstallParams  was NOT succesfull 13", nullptr, nullptr},
    {"write parameters", Step::SetDeviceInstallParams, 13, false,
     "SetupDiSetDeviceInstallParams  was NOT succesfull 13",
     "SetupDiSetDeviceInstallParams  was NOT succesfull 13",
     "SetupDiSetDeviceInstallParams  was NOT succesfull 13"},
    {"driver list", Step::BuildDriverInfoList, 13, false,
     "SetupDiBuildDriverInfoList  was NOT succesfull 13",
     "SetupDiBuildDriverInfoList  was NOT succesfull 13",
     "SetupDiBuildDriverInfoList  was NOT succesfull 13"},
    {"class installer", Step::CallClassInstaller, 13, false,
     "SetupDiCallClassInstaller  was NOT succesfull 13",
     "SetupDiCallClassInstaller  was NOT succesfull 13",
     "SetupDiCallClassInstaller  was NOT succesfull 13"},
    {"selected driver", Step::GetSelectedDriver, 13, false,
     "SetupDiGetSelectedDriver  was NOT succesfull 13",
     "SetupDiGetSelectedDriver  was NOT succesfull 13",
     "SetupDiGetSelectedDriver  was NOT succesfull 13"},
    {"system directory", Step::SystemDirectory, 0, false, "GetSystemDirectory was NOT succesfull 3",
     "Failed on Loading NEWDEV.DLL dir", "Failed on Loading NEWDEV.DLL dir"},
    {"library path", std::nullopt, 0, true, "StringCchCat was NOT succesfull 122",
     "Failed concacting string with \\NEWDEV.DLL dir",
     "Failed concacting string with \\NEWDEV.DLL dir"},
    {"library", Step::LoadLibrary, 0, false, "LoadLibrary was NOT succesfull 2",
     "Failed on Loading NEWDEV.DLL", "Failed on Loading NEWDEV.DLL"},
    {"function", Step::GetProcAddress, 0, false, "GetProcAddress was NOT succesfull 127",
     "DiInstallDevice function did not load properly",
     "Failed on Loading pInstallSelectedDriver from NEWDEV.DL"},
    {"install, access denied", std::nullopt, 5, false,
     "pInstallSelectedDriver was NOT succesfull 5", "ERROR_ACCESS_DENIED", nullptr},
    {"install, invalid flags", std::nullopt, 1004, false,
     "pInstallSelectedDriver was NOT succesfull 1004", "ERROR_INVALID_FLAGS", nullptr},
    {"install, other", std::nullopt, 31, false, "pInstallSelectedDriver was NOT succesfull 31",
     "pInstallDevice  was NOT succesfull 31", nullptr},
};

// A system version and a command that together lead the switcher into one variant. Load and
// UnloadOther share version 6.1 and differ only in the command.
struct VariantRun {
    Variant variant;
    const char* name;
    sys::OsFacts os;
    const char* line;
};

const VariantRun kVariants[] = {
    {Variant::Load, "load", Os(6, 1), "/loadub"},
    {Variant::UnloadVista, "unload 6.0", Os(6, 0), "/unloadub"},
    {Variant::UnloadOther, "unload 6.1", Os(6, 1), "/unloadub"},
};

using DriverMoveTest = SwitcherFixture;

// Runs each injection in each variant, 15 by 3, on two controllers. The first meets the failure;
// the second shows whether the loop went on.
TEST_F(DriverMoveTest, EachFailedStepEndsTheLoopWithItsText) {
    for (const auto& v : kVariants) {
        UseOs(v.os);
        for (const auto& f : kInjections) {
            SCOPED_TRACE(std::string(v.name) + ": " + f.name);
            // A new tree for each run keeps moved drivers and injected failures from reaching the
            // next one. It is declared before the scope object that refers to it, so it is
            // destroyed after it.
            dt::DeviceTree fresh;
            devinst::ScopedDeviceTree useFresh(fresh);
            for (const char* id : {kHost, kOtherHost}) {
                // Loading needs a legacy camera below each controller, or the run would end as
                // nothing to do. Unloading needs only controllers on the FireAPI driver.
                if (v.variant == Variant::Load) {
                    fresh.AddDeviceWhileParentRuns(
                        std::string("1394\\CAM\\") + id,
                        fresh.AddHost(id, {dt::kFireApiInfName, dt::kSystemInfName},
                                      dt::kSystemInfName),
                        kLegacyCameraInterface, dt::kSystemInfName);
                } else {
                    fresh.AddHost(id, {dt::kFireApiInfName, dt::kSystemInfName},
                                  dt::kFireApiInfName);
                }
            }
            // The folder has 251 characters and fits by itself; with the 11 of /NEWDEV.DLL the
            // path reaches 262, past the 260 of MAX_PATH, so the joining fails.
            if (f.longSystemDirectory) fresh.SetSystemDirectory("/" + std::string(250, 's'));
            const Step install = v.variant == Variant::UnloadVista ? Step::DiInstallDevice
                                                                   : Step::InstallSelectedDriver;
            // A row without a step but with an error fails the variant's own install call: error 5
            // goes to DiInstallDevice on 6.0 and to InstallSelectedDriver elsewhere. The library
            // path row has neither, so no call is made to fail.
            if (f.step || f.error != 0) fresh.Fail(f.step.value_or(install), f.error);
            texts.Clear();
            EXPECT_EQ(Run(v.line), kExitWorkFailed);
            const char* text = v.variant == Variant::Load          ? f.load
                               : v.variant == Variant::UnloadVista ? f.vista
                                                                   : f.other;
            if (text != nullptr) {
                EXPECT_EQ(texts.Messages(), std::vector<std::string>{text});
            } else {
                EXPECT_THAT(texts.Messages(), IsEmpty());
            }
            // The loop ended at the first controller.
            EXPECT_EQ(fresh.DriverOf(kOtherHost),
                      v.variant == Variant::Load ? dt::kSystemInfName : dt::kFireApiInfName);
            // Device sets and the library have to be released on the failure paths too, whichever
            // step ended the move.
            EXPECT_EQ(fresh.OpenSets(), 0u);
            EXPECT_EQ(fresh.LoadedLibraries(), 0);
            EXPECT_TRUE(LockFree());
            // Stops the test before back() is called on an empty list, which would be undefined.
            ASSERT_FALSE(ui.Records().empty());
            EXPECT_TRUE(ui.Records().back().closed);
            // The window has to close while the lock is still held, so that another switcher
            // cannot start with this window on the screen.
            EXPECT_TRUE(ui.Records().back().lockHeldAtClose);
        }
    }
}

}  // namespace
}  // namespace orva::switcher::testing

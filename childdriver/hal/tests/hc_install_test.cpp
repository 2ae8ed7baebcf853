// Host-controller driver installation on the simulated device tree: the
// sequence of calls, the debugger texts, and every step failing.
#include "childdriver/hal/hc_install.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_transport.h"
#include "childdriver/hal/kernel_driver_contract.h"
#include "childdriver/hal/kernel_transport.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/known_folders.h"
#include "platform/sys/last_error.h"
#include "platform/sys/os_facts.h"
#include "sim/devtree/device_tree.h"

namespace hal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using orva::sim::devtree::DeviceTree;
using orva::sim::devtree::Installation;
using orva::sim::devtree::Step;
namespace di = orva::devinst;
namespace sys = orva::sys;

constexpr const char* kCommonFiles = "/opt/test/common";
// These paths are put together by hand from the known folder that the fixture sets, so they also
// check where the installer looks for its two INF files.
const std::string kFireApiInf = std::string(kCommonFiles) + "/Corvanta/inf/ub1394.inf";
const std::string kSystemInf = std::string(kCommonFiles) + "/Corvanta/inf/1394.inf";
constexpr const char* kHost = "PCI\\VEN_104C&DEV_8023\\4&1A2B3C&0&10F0";
constexpr const char* kOtherHost = "PCI\\VEN_1106&DEV_3044\\4&77&0&08F0";

// The platform flag defaults to NT; only the row for 6.0 outside NT turns it off.
sys::OsFacts Os(std::uint32_t major, std::uint32_t minor, bool nt = true) {
    sys::OsFacts os;
    os.platformNt = nt;
    os.major = major;
    os.minor = minor;
    return os;
}

// Replaces the device tree, the debugger output and the common-files folder for one test. A test
// adds hosts and cameras, runs the installer, and then reads the calls, texts and installations
// back from the tree. The tree is declared before the scope that makes it current, so it outlives
// that scope.
class HcInstallTest : public ::testing::Test {
protected:
    DeviceTree tree;
    di::ScopedDeviceTree useTree{tree};
    orva::dbgout::ScopedCapture texts;
    sys::ScopedKnownFolder folder{kCommonFiles};

    // A host controller on the system driver that the FireAPI INF also fits.
    di::DevInst AddHost(const char* id = kHost) {
        // The list names the INFs that fit the host, and the last argument the one it runs on now.
        // An installation can only succeed with an INF from the list.
        return tree.AddHost(id, {kFireApiInf, kSystemInf}, kSystemInf);
    }
    // The installer looks for devices with this interface that are present; with present set to
    // false, the device is known to the tree but must not be found.
    void AddCamera(di::DevInst host, const std::string& id, bool present = true) {
        tree.AddDevice(id, host, kd::kCameraInterface, present);
    }
    // Nothing stays open after a run, whatever failed.
    void ExpectAllReleased() {
        // Checks that each device set opened was destroyed and each library loaded was freed,
        // including on paths that stopped half-way.
        EXPECT_EQ(tree.OpenSets(), 0u);
        EXPECT_EQ(tree.LoadedLibraries(), 0);
    }
};

// Two near misses are planted: a present device with another interface, and a camera that is
// absent. Neither may lead to its host.
TEST_F(HcInstallTest, WithoutCameraDevicesNothingIsInstalledAndNothingWritten) {
    const di::DevInst host = AddHost();
    tree.AddDevice("1394\\DISK\\1", host, di::Guid{1, 2, 3, {}});
    AddCamera(host, "1394\\ORVA&CAM\\absent", /*present=*/false);
    MoveHostControllersToFireApi();
    EXPECT_THAT(texts.Messages(), IsEmpty());
    EXPECT_THAT(tree.Installations(), IsEmpty());
    // The first enumeration already finds nothing, so no parent is looked up and no installation
    // begins, but the device set is still destroyed.
    EXPECT_THAT(tree.Calls(), ElementsAre(Step::GetClassDevs, Step::EnumDeviceInfo,
                                          Step::DestroyDeviceInfoList));
    ExpectAllReleased();
}

// The listing's installation is the same on every operating-system version.
TEST_F(HcInstallTest, CameraHostIsMovedToTheFireApiDriverInTheDocumentedOrder) {
    for (const sys::OsFacts& os : {Os(5, 1), Os(6, 0), Os(6, 1)}) {
        SCOPED_TRACE(std::to_string(os.major) + "." + std::to_string(os.minor));
        sys::ScopedOsFacts useOs(os);
        // A new tree for each version, so that the recorded calls and the host's driver start
        // afresh. It stands in for the fixture's tree until the end of the round.
        DeviceTree fresh;
        di::ScopedDeviceTree useFresh(fresh);
        texts.Clear();
        fresh.AddDevice("1394\\ORVA&CAM\\0001", fresh.AddHost(kHost, {kFireApiInf, kSystemInf}, kSystemInf),
                        kd::kCameraInterface);
        MoveHostControllersToFireApi();

        EXPECT_THAT(texts.Messages(), ElementsAre("clean0"));
        EXPECT_THAT(fresh.Installations(), ElementsAre(Installation{kHost, kFireApiInf}));
        // The first seven calls collect: the one camera leads to its parent's id, the second
        // enumeration ends the loop, and the set is closed. Only then does the installation open a
        // set of its own. That set is destroyed last, after the library has been freed.
        EXPECT_THAT(fresh.Calls(),
                    ElementsAre(Step::GetClassDevs, Step::EnumDeviceInfo, Step::GetParent,
                                Step::GetDeviceIdSize, Step::GetDeviceId, Step::EnumDeviceInfo,
                                Step::DestroyDeviceInfoList, Step::CreateDeviceInfoList,
                                Step::OpenDeviceInfo, Step::SetSelectedDevice,
                                Step::GetDeviceInstallParams, Step::SetDeviceInstallParams,
                                Step::BuildDriverInfoList, Step::CallClassInstaller,
                                Step::GetSelectedDriver, Step::SystemDirectory, Step::LoadLibrary,
                                Step::GetProcAddress, Step::InstallSelectedDriver, Step::FreeLibrary,
                                Step::DestroyDeviceInfoList));
        const auto params = fresh.WrittenParams(kHost);
        ASSERT_TRUE(params.has_value());
        // DI_ENUMSINGLEINF limits the driver search to the one INF named in driverPath, so the
        // flag and the path checked below belong together. Without the flag, other drivers that
        // fit the host could be chosen.
        EXPECT_EQ(params->flags, di::DI_ENUMSINGLEINF | di::DI_QUIETINSTALL | di::DI_NOFILECOPY);
        EXPECT_EQ(params->flagsEx, di::DI_FLAGSEX_ALLOWEXCLUDEDDRVS);
        EXPECT_STREQ(params->driverPath.data(), kFireApiInf.c_str());
        // The library is loaded by its full path in the system directory, not by its bare name,
        // which would leave the choice to the library search order.
        EXPECT_EQ(fresh.LastLibraryPath(), std::string(DeviceTree::kSystemDirectory) + "/NEWDEV.DLL");
        // The installation asks for a backup of the driver being replaced.
        EXPECT_EQ(fresh.LastInstallBackup(), true);
        EXPECT_EQ(fresh.OpenSets(), 0u);
        EXPECT_EQ(fresh.LoadedLibraries(), 0);
    }
}

// Hosts are not merged: the first host has two cameras and is installed twice, in the order in
// which the cameras are found. Three cameras on two hosts thus give three installations and three
// closing texts.
TEST_F(HcInstallTest, EachCameraDeviceInstallsOnItsOwnParent) {
    const di::DevInst host = AddHost();
    const di::DevInst other = AddHost(kOtherHost);
    AddCamera(host, "1394\\ORVA&CAM\\0001");
    AddCamera(other, "1394\\ORVA&CAM\\0002");
    AddCamera(host, "1394\\ORVA&CAM\\0003");
    MoveHostControllersToFireApi();
    EXPECT_THAT(texts.Messages(), ElementsAre("clean0", "clean0", "clean0"));
    EXPECT_THAT(tree.Installations(), ElementsAre(Installation{kHost, kFireApiInf},
                                                  Installation{kOtherHost, kFireApiInf},
                                                  Installation{kHost, kFireApiInf}));
    ExpectAllReleased();
}

// Eighty hosts exceed the limit of 75. Those numbered 0 to 74 are handled, so the last one
// installed is 74, and the remaining five are left out without an error.
TEST_F(HcInstallTest, AtMostSeventyFiveHostsAreHandled) {
    for (int i = 0; i < 80; ++i) {
        const std::string id = "PCI\\HOST\\" + std::to_string(i);
        AddCamera(tree.AddHost(id, {kFireApiInf}, kSystemInf), "1394\\CAM\\" + std::to_string(i));
    }
    MoveHostControllersToFireApi();
    EXPECT_EQ(tree.Installations().size(), kMaxHostControllers);
    EXPECT_EQ(tree.Installations().back().instanceId, "PCI\\HOST\\74");
    ExpectAllReleased();
}

// The search is limited to the FireAPI INF, which does not fit this host, so the list stays empty
// and the class installer finds no compatible driver.
TEST_F(HcInstallTest, HostWhoseDriversDoNotIncludeFireApiKeepsItsDriver) {
    AddCamera(tree.AddHost(kHost, {kSystemInf}, kSystemInf), "1394\\ORVA&CAM\\0001");
    MoveHostControllersToFireApi();
    // Texts are compared letter for letter, including the double space and the spelling. The error
    // is printed as a signed number, hence the cast: SetupAPI codes have the top bit set and come
    // out negative.
    EXPECT_THAT(texts.Messages(),
                ElementsAre("SetupDiCallClassInstaller  was NOT succesfull " +
                                std::to_string(static_cast<int>(di::kErrorNoCompatDrivers)),
                            "clean0"));
    EXPECT_EQ(tree.DriverOf(kHost), kSystemInf);
    ExpectAllReleased();
}

TEST_F(HcInstallTest, InfPathTooLongForTheParametersIsReportedWithError87) {
    // The folder name alone is 261 characters, more than a Windows path buffer of 260 can hold, so
    // copying the INF path into the install parameters fails before any driver search begins.
    sys::ScopedKnownFolder longFolder("/" + std::string(260, 'x'));
    AddCamera(AddHost(), "1394\\ORVA&CAM\\0001");
    MoveHostControllersToFireApi();
    EXPECT_THAT(texts.Messages(), ElementsAre("StringCchCopy  was NOT succesfull 87", "clean0"));
    EXPECT_THAT(tree.Installations(), IsEmpty());
    ExpectAllReleased();
}

// One step of the installation fails: its text (if it has one) and "clean0";
// the host keeps its driver unless only the newdev call's result was bad.
struct InstallFailure {
    // The name becomes part of the test's name, so it has to be unique and made of letters and
    // digits. The error is the code that the step reports, and the texts are the complete expected
    // output in order.
    const char* name;
    Step step;
    std::uint32_t error;
    std::vector<std::string> texts;
};

class HcInstallFailureTest : public HcInstallTest,
                             public ::testing::WithParamInterface<InstallFailure> {};

// Whichever step fails, three things must hold: the closing text is still written, the host stays
// on the system driver, and no set or library stays open.
TEST_P(HcInstallFailureTest, StepFailureIsWrittenAndTheFinishStillRuns) {
    const InstallFailure& f = GetParam();
    AddCamera(AddHost(), "1394\\ORVA&CAM\\0001");
    // Planted after the tree has been built and before the run, so that only the installer's own
    // call meets the failure.
    tree.Fail(f.step, f.error);
    MoveHostControllersToFireApi();
    EXPECT_EQ(texts.Messages(), f.texts);
    EXPECT_THAT(tree.Installations(), IsEmpty());
    EXPECT_EQ(tree.DriverOf(kHost), kSystemInf);
    ExpectAllReleased();
}

// Four of the twelve steps have a text of their own with the error code: writing the parameters,
// building the list, the class installer and reading the selected driver. The others end with
// "clean0" alone, so nothing in the output tells them apart. Rows with error 0 fail through their
// result without giving a code.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, HcInstallFailureTest,
    ::testing::Values(
        InstallFailure{"CreateSet", Step::CreateDeviceInfoList, 8, {"clean0"}},
        InstallFailure{"OpenDevice", Step::OpenDeviceInfo, di::kErrorNoSuchDevinst, {"clean0"}},
        InstallFailure{"SelectDevice", Step::SetSelectedDevice, 87, {"clean0"}},
        InstallFailure{"ReadParams", Step::GetDeviceInstallParams, 87, {"clean0"}},
        InstallFailure{"WriteParams", Step::SetDeviceInstallParams, 5,
                       {"SetupDiSetDeviceInstallParams  was NOT succesfull 5", "clean0"}},
        InstallFailure{"BuildList", Step::BuildDriverInfoList, 8,
                       {"SetupDiBuildDriverInfoList  was NOT succesfull 8", "clean0"}},
        InstallFailure{"ClassInstaller", Step::CallClassInstaller, 31,
                       {"SetupDiCallClassInstaller  was NOT succesfull 31", "clean0"}},
        InstallFailure{"SelectedDriver", Step::GetSelectedDriver, di::kErrorNoDriverSelected,
                       {"SetupDiGetSelectedDriver  was NOT succesfull " +
                            std::to_string(static_cast<int>(di::kErrorNoDriverSelected)),
                        "clean0"}},
        InstallFailure{"SystemDirectory", Step::SystemDirectory, 0, {"clean0"}},
        InstallFailure{"LoadNewdev", Step::LoadLibrary, 0, {"clean0"}},
        InstallFailure{"LookUpFunction", Step::GetProcAddress, 0, {"clean0"}},
        InstallFailure{"InstallRefused", Step::InstallSelectedDriver, 5, {"clean0"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A failure while collecting ends the collection; hosts found so far are
// still handled.
struct CollectFailure {
    // "skip" is the number of calls of the step that still succeed before one fails, and
    // "installed" the number of hosts that are nevertheless handled.
    const char* name;
    Step step;
    std::uint32_t skip;
    std::size_t installed;
};

class HcCollectFailureTest : public HcInstallTest,
                             public ::testing::WithParamInterface<CollectFailure> {};

// With SecondParent, skip is 1: the first parent lookup succeeds and the second fails, so one host
// is installed. With FirstParent, skip is 0 and nothing is installed, although the second camera's
// host could have been found: the collection ends at a failure and does not pass over the device.
TEST_P(HcCollectFailureTest, CollectionStopsAtTheFailingDevice) {
    const CollectFailure& f = GetParam();
    const di::DevInst host = AddHost();
    const di::DevInst other = AddHost(kOtherHost);
    AddCamera(host, "1394\\ORVA&CAM\\0001");
    AddCamera(other, "1394\\ORVA&CAM\\0002");
    tree.Fail(f.step, di::kCrNoSuchDevnode, 1, f.skip);
    MoveHostControllersToFireApi();
    EXPECT_EQ(tree.Installations().size(), f.installed);
    EXPECT_EQ(texts.Messages().size(), f.installed);  // one "clean0" each, nothing else
    ExpectAllReleased();
}

// The row for the enumeration lets the first device through and fails on the second, which ends
// the loop as if there were no more devices.
INSTANTIATE_TEST_SUITE_P(
    EveryStep, HcCollectFailureTest,
    ::testing::Values(CollectFailure{"DeviceSet", Step::GetClassDevs, 0, 0},
                      CollectFailure{"FirstParent", Step::GetParent, 0, 0},
                      CollectFailure{"SecondParent", Step::GetParent, 1, 1},
                      CollectFailure{"IdSize", Step::GetDeviceIdSize, 1, 1},
                      CollectFailure{"Id", Step::GetDeviceId, 0, 0},
                      CollectFailure{"Enumeration", Step::EnumDeviceInfo, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The reverse operation by operating-system version.
struct ReverseCase {
    // "failStep" counts only when a failure is planted; in rows that expect success it is just a
    // filler with error 0. "installed" tells whether the host ends up on the system INF.
    const char* name;
    sys::OsFacts os;
    Step failStep;
    std::uint32_t error;
    std::vector<std::string> texts;
    bool installed;
};

class HcReverseTest : public HcInstallTest, public ::testing::WithParamInterface<ReverseCase> {};

// Starts with the host on the FireAPI driver and calls the installation directly, so no camera is
// needed to lead to the host. The driver at the end shows whether the way back worked.
TEST_P(HcReverseTest, SystemInfGoesBackByOsVersion) {
    const ReverseCase& c = GetParam();
    tree.AddHost(kHost, {kFireApiInf, kSystemInf}, kFireApiInf);
    sys::ScopedOsFacts os(c.os);
    // Error 0 normally means that nothing should fail. The function lookup is the exception: it
    // fails by finding nothing and has no code to give, so it is planted even with 0.
    if (c.error != 0 || c.failStep == Step::GetProcAddress) tree.Fail(c.failStep, c.error);
    InstallInfOnHost(kHost, SystemInfPath(), InfInstall::Reverse);
    EXPECT_EQ(texts.Messages(), c.texts);
    EXPECT_EQ(tree.DriverOf(kHost), c.installed ? kSystemInf : kFireApiInf);
    ExpectAllReleased();
}

const std::vector<std::string> kVistaOk = {"UnInstall on Vista", "pInstallDevice  was succesfull",
                                           "clean0"};

// Only 6.0 on NT takes the way through DiInstallDevice; 5.1, 6.1 and 6.0 outside NT share the
// other one, which writes "UnInstall on XP". On the Vista way, codes 5 and 1004 have texts of
// their own and any other code is printed as a number, as 31 shows. A refusal on the XP way adds
// no text, so there only the unchanged driver reveals it.
INSTANTIATE_TEST_SUITE_P(
    ByVersion, HcReverseTest,
    ::testing::Values(
        ReverseCase{"Vista", Os(6, 0), Step::DiInstallDevice, 0, kVistaOk, true},
        ReverseCase{"VistaAccessDenied", Os(6, 0), Step::DiInstallDevice, 5,
                    {"UnInstall on Vista", "ERROR_ACCESS_DENIED", "clean0"}, false},
        ReverseCase{"VistaInvalidFlags", Os(6, 0), Step::DiInstallDevice, 1004,
                    {"UnInstall on Vista", "ERROR_INVALID_FLAGS", "clean0"}, false},
        ReverseCase{"VistaOtherError", Os(6, 0), Step::DiInstallDevice, 31,
                    {"UnInstall on Vista", "pInstallDevice  was NOT succesfull 31", "clean0"},
                    false},
        ReverseCase{"VistaNoFunction", Os(6, 0), Step::GetProcAddress, 0,
                    {"UnInstall on Vista", "DiInstallDevice function did not load properly",
                     "clean0"},
                    false},
        ReverseCase{"Xp", Os(5, 1), Step::DiInstallDevice, 0, {"UnInstall on XP", "clean0"}, true},
        ReverseCase{"Seven", Os(6, 1), Step::DiInstallDevice, 0, {"UnInstall on XP", "clean0"},
                    true},
        ReverseCase{"SixZeroOutsideNt", Os(6, 0, false), Step::DiInstallDevice, 0,
                    {"UnInstall on XP", "clean0"}, true},
        ReverseCase{"XpRefused", Os(5, 1), Step::InstallSelectedDriver, 5,
                    {"UnInstall on XP", "clean0"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The flag keeps Windows from showing finish-install pages, so the driver change does not wait for
// someone to click through them.
TEST_F(HcInstallTest, VistaInstallsWithoutFinishInstallUserInterface) {
    tree.AddHost(kHost, {kSystemInf}, kFireApiInf);
    sys::ScopedOsFacts os(Os(6, 0));
    InstallInfOnHost(kHost, SystemInfPath(), InfInstall::Reverse);
    EXPECT_EQ(tree.LastDiInstallFlags(), di::DIIDFLAG_NOFINISHINSTALLUI);
}

// Moving the hosts is only a preparation for the listing: the second host cannot take the FireAPI
// driver, yet the call returns HAL_OK and the first host is moved.
TEST_F(HcInstallTest, CameraListingMovesTheHostsFirstAndIgnoresTheirFailures) {
    ScopedTransport kernel(HAL_TRANSPORT_KERNEL_DRIVER, &KernelDriverTransportInstance());
    ScopedTransport fireApi(HAL_TRANSPORT_FIREAPI, nullptr);
    AddCamera(AddHost(), "1394\\ORVA&CAM\\0001");
    AddCamera(tree.AddHost(kOtherHost, {kSystemInf}, kSystemInf), "1394\\ORVA&CAM\\0002");
    HALCamera* list = nullptr;
    // Starts at 7 so that the 0 checked below must have been written by the call.
    std::uint32_t count = 7;
    EXPECT_EQ(HAL_CameraGetList(&list, 0xE0010038, 0xE0001138, 8, &count), HAL_OK);
    EXPECT_EQ(count, 0u);
    // The list belongs to the caller and is given back through the HAL, even when it holds no
    // cameras.
    HAL_MemoryFree(list);
    EXPECT_THAT(tree.Installations(), ElementsAre(Installation{kHost, kFireApiInf}));
    EXPECT_EQ(texts.Messages().size(), 3u);  // clean0, the class installer's text, clean0
}

}  // namespace
}  // namespace hal

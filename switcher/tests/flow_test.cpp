// The switcher's flow in-process on the simulated machine: usage, checks,
// nothing-to-do runs, moves, packages, the lock, elevation and the window.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include "common/testing/fork_child.h"
#include "switcher/exit_codes.h"
#include "switcher/tests/switcher_fixture.h"

namespace orva::switcher::testing {
namespace {

using dt::Installation;
using dt::Step;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

// Compared with the whole output, final newline included.
constexpr const char* kUsage = "Please use either /loadub or /unloadub to switch adapters.\n";

using FlowTest = SwitcherFixture;

TEST_F(FlowTest, UsageAndFrameworkFailuresExitOneWithTheirText) {
    // A controller with a legacy camera gives /loadub real work, so a line accepted by mistake
    // would show in the device calls and the window records.
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    for (const char* line : {"", "/LOADUB", "/onlycheck /loadub", "loadub"}) {
        EXPECT_EQ(Run(line), kExitUsage) << line;
        EXPECT_EQ(output, kUsage) << line;
    }
    // The framework is initialised before the options are read, so even a valid line fails here.
    // Both failures share one exit code and only the text tells them apart.
    ui.initialiseOk = false;
    EXPECT_EQ(Run("/loadub"), kExitUsage);
    EXPECT_EQ(output, "Tolvane was unable to initialize MFC so it cannot continue.\n");
    // Covers all five runs: both exits come before the devices are counted.
    EXPECT_THAT(tree.Calls(), IsEmpty());
    // The four refused lines do create a dialog, but it is never started, and creating one leaves
    // no record.
    EXPECT_THAT(ui.Records(), IsEmpty());
}

// Checks and nothing-to-do runs decide from the counts alone: no installation
// call, no window, and no lock (another process holds it throughout).
TEST_F(FlowTest, ChecksAndNothingToDoRunsChangeNothingAndNeverTakeTheLock) {
    struct Case {
        const char* name;
        // A camera is attached to the system controller of the same index, so a row must not ask
        // for more cameras than system controllers; the extra ones would not be added.
        int systemHosts, legacyCameras, fireApiHosts;
        const char* line;
        int exit;
    } cases[] = {
        {"no system controller", 0, 0, 1, "/loadub /onlycheck", kExitNothingToDo},
        {"no legacy camera", 1, 0, 0, "/loadub /onlycheck", kExitNothingToDo},
        {"legacy camera present", 1, 1, 0, "/loadub /onlycheck", kExitSwitchNeeded},
        {"quoted words", 1, 1, 0, "\"/load\"ub \"/onlycheck\"", kExitSwitchNeeded},
        {"third word ignored", 1, 1, 0, "/loadub /onlycheck /always", kExitSwitchNeeded},
        {"remove is no check", 0, 0, 0, "/loadub /remove", kExitDone},
        {"load, nothing to do", 1, 0, 0, "/loadub", kExitDone},
        {"unload check, none", 1, 1, 0, "/unloadub /onlycheck", kExitNothingToDo},
        {"unload check, one", 0, 0, 1, "/unloadub /onlycheck", kExitSwitchNeeded},
        {"unload, none", 1, 0, 0, "/unloadub", kExitDone},
        {"unknown modifier", 1, 0, 0, "/unloadub /bogus", kExitDone},
        {"finish, none", 1, 0, 0, "/finishinstall", kExitDone},
    };
    shm::CrossProcessLock held;
    ASSERT_TRUE(shm::CrossProcessLock::Open(kLockName, held));
    // The lock is taken in the name of the parent process, which is alive and is not this one. It
    // therefore counts neither as abandoned nor as the run's own.
    ASSERT_TRUE(held.TakeFor(shm::ProcessToken(::getppid())));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row counts the devices of its own tree, so the numbers in the table are the whole
        // machine.
        dt::DeviceTree fresh;
        devinst::ScopedDeviceTree useFresh(fresh);
        for (int i = 0; i < c.systemHosts; ++i) {
            const auto host =
                fresh.AddHost("PCI\\S\\" + std::to_string(i),
                              {dt::kFireApiInfName, dt::kSystemInfName}, dt::kSystemInfName);
            if (i < c.legacyCameras) {
                fresh.AddDeviceWhileParentRuns("1394\\C\\" + std::to_string(i), host,
                                               kLegacyCameraInterface, dt::kSystemInfName);
            }
        }
        for (int i = 0; i < c.fireApiHosts; ++i) {
            fresh.AddHost("PCI\\F\\" + std::to_string(i), {dt::kFireApiInfName, dt::kSystemInfName},
                          dt::kFireApiInfName);
        }
        // A run that went for the lock would give up with 5 after 60 s.
        EXPECT_EQ(Run(c.line), c.exit);
        EXPECT_THAT(fresh.Installations(), IsEmpty());
        EXPECT_THAT(fresh.Calls(), Not(Contains(Step::CreateDeviceInfoList)));
        EXPECT_THAT(fresh.StorePackages(), IsEmpty());
        EXPECT_THAT(ui.Records(), IsEmpty());
    }
    // The lock is found by name, so it has to be free again for later runs that open the same
    // name.
    held.Release();
}

// The legacy list has one entry per camera and does not merge those that share a controller. One
// controller with two cameras is therefore moved twice, to the same driver.
TEST_F(FlowTest, LoadMovesAHostOncePerCameraAndListsAtMostTen) {
    const auto host = AddSystemHost();
    AddLegacyCamera(host, "1394\\ORVA\\1");
    AddLegacyCamera(host, "1394\\ORVA\\2");
    EXPECT_EQ(Run("/loadub"), kExitDone);
    EXPECT_THAT(tree.Installations(), ElementsAre(Installation{kHost, dt::kFireApiInfName},
                                                  Installation{kHost, dt::kFireApiInfName}));
    EXPECT_EQ(tree.DriverOf(kHost), dt::kFireApiInfName);
    EXPECT_EQ(tree.OpenSets(), 0u);
    EXPECT_EQ(tree.LoadedLibraries(), 0);
    const auto written = tree.WrittenParams(kHost);
    // The parameters are optional, so the test has to stop here when none were written.
    ASSERT_TRUE(written);
    EXPECT_EQ(written->flags, 0x01810000u);
    EXPECT_EQ(written->flagsEx, 0x800u);
    // The path sits in a fixed buffer; building a string from its data stops at the terminator,
    // and the rest of the buffer is not compared.
    EXPECT_EQ(std::string(written->driverPath.data()), common.File("Corvanta/inf/ub1394.inf"));
    EXPECT_EQ(tree.LastLibraryPath(),
              std::string(dt::DeviceTree::kSystemDirectory) + "/NEWDEV.DLL");
    EXPECT_EQ(tree.LastInstallBackup(), true);
    EXPECT_THAT(texts.Messages(), IsEmpty());
    ASSERT_EQ(ui.Records().size(), 1u);
    EXPECT_EQ(ui.Records()[0].text, "Loading Corvanta FireWire driver...");
    EXPECT_TRUE(ui.Records()[0].closed);
    EXPECT_TRUE(ui.Records()[0].lockHeldAtClose);
    EXPECT_TRUE(LockFree());

    // The second half checks the limit with twelve controllers of one camera each. Those numbered
    // 0 to 9 are moved; number 10 is the first to keep the system driver.
    dt::DeviceTree many;
    devinst::ScopedDeviceTree useMany(many);
    for (int i = 0; i < 12; ++i) {
        const std::string id = "PCI\\HOST\\" + std::to_string(i);
        many.AddDeviceWhileParentRuns(
            "1394\\C\\" + std::to_string(i),
            many.AddHost(id, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kSystemInfName),
            kLegacyCameraInterface, dt::kSystemInfName);
    }
    EXPECT_EQ(Run("/loadub"), kExitDone);
    // Has to hold before back() is used, which needs a non-empty list.
    ASSERT_EQ(many.Installations().size(), kMaxListed);
    EXPECT_EQ(many.Installations().back().instanceId, "PCI\\HOST\\9");
    EXPECT_EQ(many.DriverOf("PCI\\HOST\\10"), dt::kSystemInfName);
}

// For a load, /remove changes only the progress text: the load branch of the work never asks for
// it.
TEST_F(FlowTest, LoadWithRemoveShowsTheRemoveTextAndOtherwiseLoads) {
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    // Gives an uninstall something to remove, so that leaving the package alone is a real result.
    tree.AddStorePackage(dt::kFireApiInfName);
    EXPECT_EQ(Run("/loadub /remove"), kExitDone);
    EXPECT_EQ(tree.DriverOf(kHost), dt::kFireApiInfName);
    EXPECT_THAT(tree.Calls(), Not(Contains(Step::DriverPackageUninstall)));
    ASSERT_EQ(ui.Records().size(), 1u);
    EXPECT_EQ(ui.Records()[0].text, "Removing old Corvanta FireWire driver...");
}

// The system version chooses the install call: 6.0 takes DiInstallDevice, while 6.1 and 5.1 take
// InstallSelectedDriver. Only the 6.0 path writes a text on success, one for each of the two
// controllers.
TEST_F(FlowTest, UnloadMovesEveryFireApiControllerByTheVersionsInstallCall) {
    struct Case {
        const char* name;
        sys::OsFacts os;
        Step install;
        std::vector<std::string> texts;
    } cases[] = {
        {"6.0",
         Os(6, 0),
         Step::DiInstallDevice,
         {"pInstallDevice  was succesful", "pInstallDevice  was succesful"}},
        {"6.1", Os(6, 1), Step::InstallSelectedDriver, {}},
        {"5.1", Os(5, 1), Step::InstallSelectedDriver, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseOs(c.os);
        dt::DeviceTree fresh;
        devinst::ScopedDeviceTree useFresh(fresh);
        // No cameras are added, because an unload is decided by the count of FireAPI controllers
        // alone.
        for (const char* id : {kHost, kOtherHost}) {
            fresh.AddHost(id, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kFireApiInfName);
        }
        texts.Clear();
        EXPECT_EQ(Run("/unloadub"), kExitDone);
        EXPECT_THAT(fresh.Installations(),
                    ElementsAre(Installation{kHost, dt::kSystemInfName},
                                Installation{kOtherHost, dt::kSystemInfName}));
        EXPECT_THAT(fresh.Calls(), Contains(c.install));
        // Each branch also checks that the other install call was not made, so a run that tried
        // both would fail.
        if (c.install == Step::DiInstallDevice) {
            EXPECT_EQ(fresh.LastDiInstallFlags(), 2u);
            EXPECT_THAT(fresh.Calls(), Not(Contains(Step::InstallSelectedDriver)));
        } else {
            EXPECT_THAT(fresh.Calls(), Not(Contains(Step::DiInstallDevice)));
        }
        EXPECT_EQ(texts.Messages(), c.texts);
        // The INF named in the written parameters sets the direction of the move: 1394.inf leads
        // back to the system driver, where a load names ub1394.inf.
        EXPECT_EQ(std::string(fresh.WrittenParams(kHost)->driverPath.data()),
                  common.File("Corvanta/inf/1394.inf"));
    }
}

// With /remove an unload is never treated as nothing to do, even with no FireAPI controller. The
// controllers are moved first and the package is uninstalled afterwards.
TEST_F(FlowTest, UnloadWithRemoveUninstallsThePackageAfterTheMoves) {
    tree.AddStorePackage(dt::kFireApiInfName);
    EXPECT_EQ(Run("/unloadub /remove"), kExitDone);  // no controller: the package still goes
    EXPECT_THAT(tree.StorePackages(), IsEmpty());
    ASSERT_EQ(ui.Records().size(), 1u);
    EXPECT_EQ(ui.Records()[0].text, "Removing old Corvanta FireWire driver...");

    dt::DeviceTree fresh;
    devinst::ScopedDeviceTree useFresh(fresh);
    fresh.AddHost(kHost, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kFireApiInfName);
    fresh.AddStorePackage(dt::kFireApiInfName);
    // A relaunched finishing run takes the same branch as an unload, because the work only
    // distinguishes load from the rest. It also honours /remove in the same way.
    EXPECT_EQ(Run("/finishinstall_relaunched /remove"), kExitDone);
    EXPECT_EQ(fresh.DriverOf(kHost), dt::kSystemInfName);
    EXPECT_THAT(fresh.StorePackages(), IsEmpty());

    // A package that cannot be removed is a failure (the run goes on to its end).
    dt::DeviceTree kept;
    devinst::ScopedDeviceTree useKept(kept);
    kept.AddStorePackage(dt::kFireApiInfName);
    kept.Fail(Step::DriverPackageUninstall, 5);
    texts.Clear();
    EXPECT_EQ(Run("/unloadub /remove"), kExitWorkFailed);
    EXPECT_THAT(texts.Messages(), ElementsAre("DriverPackageUninstall was NOT succesfull 5"));
    EXPECT_TRUE(LockFree());
}

// With /always and no FireAPI controller the switcher installs whole packages instead of moving
// single controllers. A failure there has its own exit code and skips the pause after loading, but
// the window and the lock are still given back.
TEST_F(FlowTest, LoadAlwaysWithoutFireApiControllersHandlesThePackages) {
    struct Case {
        const char* name;
        // The answer 183 means that the package already exists, and the run accepts it as success.
        bool legacyInStore;  // pre-install answers 183
        // A package that fits no present device is no failure either: it stays in the store and
        // the run ends with kExitDone.
        bool fittingHost;    // else install answers 0xE000020B
        // The text prints the code as a signed 32-bit number: 0xE0000247 is 3758096967, and taking
        // away 4294967296 gives -536870329.
        std::optional<std::pair<Step, std::uint32_t>> failure;
        int exit;
        std::vector<std::string> texts;
    } cases[] = {
        {"both fresh", false, true, std::nullopt, kExitDone, {}},
        {"already pre-installed", true, true, std::nullopt, kExitDone, {}},
        {"no device fits", false, false, std::nullopt, kExitDone, {}},
        {"pre-install fails",
         false,
         true,
         std::pair{Step::DriverPackagePreinstall, 5u},
         kExitPackageFailed,
         {"DriverPackagePreinstall was NOT succesfull 5"}},
        {"install fails",
         false,
         true,
         std::pair{Step::DriverPackageInstall, 0xE0000247u},
         kExitPackageFailed,
         {"DriverPackageInstall was NOT succesfull -536870329"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dt::DeviceTree fresh;
        devinst::ScopedDeviceTree useFresh(fresh);
        // Without this controller the tree has no devices at all. The run still works, because
        // /always switches the nothing-to-do test off.
        if (c.fittingHost) {
            AddLegacyCamera(
                fresh.AddHost(kHost, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kSystemInfName),
                "1394\\ORVA\\1");
        }
        if (c.legacyInStore) fresh.AddStorePackage("orvafw.inf");
        if (c.failure) fresh.Fail(c.failure->first, c.failure->second);
        texts.Clear();
        EXPECT_EQ(Run("/loadub /always"), c.exit);
        EXPECT_EQ(texts.Messages(), c.texts);
        // No device set is created, which shows that the move of single controllers was not used.
        EXPECT_THAT(fresh.Calls(), Not(Contains(Step::CreateDeviceInfoList)));
        if (c.exit == kExitDone) {
            // Both packages end up in the store once each, including when the legacy one was there
            // before or no device fits.
            EXPECT_THAT(fresh.StorePackages(), ElementsAre("orvafw.inf", "ub1394.inf"));
            EXPECT_EQ(fresh.DriverOf(kHost), c.fittingHost ? dt::kFireApiInfName : "");
        }
        // Every path gives the lock back and closes the window.
        EXPECT_TRUE(LockFree());
        EXPECT_TRUE(ui.Records().back().closed);
    }
}

TEST_F(FlowTest, AFailedEnumerationIsReportedAndAFailedCheckChangesNothing) {
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    // A failing parent lookup ends the legacy list.
    tree.Fail(Step::GetParent, 0x0D);
    // An incomplete count ends a check before the nothing-to-do test. A count that is too low
    // could otherwise be answered as nothing to do.
    EXPECT_EQ(Run("/loadub /onlycheck"), kExitWorkFailed);
    EXPECT_THAT(texts.Messages(), ElementsAre("Tolvane: a device enumeration failed 13"));
    texts.Clear();
    // An injected failure strikes once: all the counts enumerate devices, yet only one message
    // follows. That is why it is injected again for the next run.
    tree.Fail(Step::EnumDeviceInfo, 31);
    EXPECT_EQ(Run("/loadub /onlycheck"), kExitWorkFailed);
    EXPECT_THAT(texts.Messages(), ElementsAre("Tolvane: a device enumeration failed 31"));
    // The first count fails; the run still moves what it finds.
    tree.Fail(Step::EnumDeviceInfo, 31);
    EXPECT_EQ(Run("/loadub"), kExitWorkFailed);
    // The failed count makes the final result a failure from the start, but the hosts are loaded
    // before that result is combined with it. The exit code therefore reports a failure although
    // the controller was moved.
    EXPECT_EQ(tree.DriverOf(kHost), dt::kFireApiInfName);
}

TEST_F(FlowTest, ALockHeldByAnotherLiveProcessFor60SecondsChangesNothing) {
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    shm::CrossProcessLock held;
    ASSERT_TRUE(shm::CrossProcessLock::Open(kLockName, held));
    // The holder is the live parent process, so the run has to wait its full time instead of
    // taking the lock over.
    ASSERT_TRUE(held.TakeFor(shm::ProcessToken(::getppid())));
    const std::uint64_t before = clock.NowMicros();
    EXPECT_EQ(Run("/loadub"), kExitLockNotTaken);
    // The wait of 60000 ms is 60'000'000 on this microsecond clock. The test asks for at least
    // that, since a wait may end a little later.
    EXPECT_GE(clock.NowMicros() - before, 60'000'000u);
    EXPECT_THAT(InstallCalls(), IsEmpty());
    EXPECT_EQ(tree.DriverOf(kHost), dt::kSystemInfName);
    // The window is started only once the lock is owned, so a run that gives up shows nothing.
    EXPECT_THAT(ui.Records(), IsEmpty());
    held.Release();
}

// A lock whose holder has died must not block the machine. The child does nothing but wait; this
// process takes the lock in its name.
TEST_F(FlowTest, ALockLeftByAKilledProcessIsTakenAtOnce) {
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    const pid_t child = orva::testing::ForkChild([] {
        ::pause();
        return 0;
    });
    // The test must stop here when the fork failed: kill with -1 would signal every process this
    // one is allowed to signal.
    ASSERT_GT(child, 0);
    shm::CrossProcessLock held;
    ASSERT_TRUE(shm::CrossProcessLock::Open(kLockName, held));
    // The token is made while the child is still alive, so it describes a real process that dies
    // afterwards.
    ASSERT_TRUE(held.TakeFor(shm::ProcessToken(child)));
    ::kill(child, SIGKILL);
    // Until it is waited for, a killed child remains a zombie and its process number still exists,
    // so it could look alive to the lock.
    orva::testing::WaitChild(child);
    // Waiting for the lock would end with 5 after 60 s.
    EXPECT_EQ(Run("/loadub"), kExitDone);
    EXPECT_EQ(tree.DriverOf(kHost), dt::kFireApiInfName);
}

// Only /finishinstall on 6.0 without confirmed elevation starts an elevated copy. The relaunched
// word, an elevated process, another version or an unreadable version all do the unload in place.
TEST_F(FlowTest, FinishingRunsOnVistaAskForElevationOnce) {
    tree.AddHost(kHost, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kFireApiInfName);
    struct Case {
        const char* name;
        sys::OsFacts os;
        const char* line;
        int exit;
        bool unloaded;
    };
    sys::OsFacts refused = Os(6, 0, false);
    refused.userRefusesElevation = true;
    // The facts say elevated, but the query itself failed. Both have to hold before the run counts
    // as elevated, so it asks for elevation and meets the refusal.
    sys::OsFacts queryFails = Os(6, 0, true);
    queryFails.elevationQueryOk = false;
    queryFails.userRefusesElevation = true;
    // With neither version record the system is not recognised as 6.0, so the run goes on without
    // asking although it is not elevated.
    sys::OsFacts noRecords = Os(6, 0, false);
    noRecords.extendedVersionRecordOk = false;
    noRecords.basicVersionRecordOk = false;
    // Copied after the refusal was set, so it keeps it. The basic record alone is enough to
    // recognise 6.0.
    sys::OsFacts basicOnly = refused;
    basicOnly.extendedVersionRecordOk = false;
    const Case cases[] = {
        {"refused", refused, "/finishinstall", kExitRelaunchFailed, false},
        {"query fails", queryFails, "/finishinstall", kExitRelaunchFailed, false},
        {"basic record only", basicOnly, "/finishinstall", kExitRelaunchFailed, false},
        {"relaunched copy", Os(6, 0, false), "/finishinstall_relaunched", kExitDone, true},
        {"elevated", Os(6, 0, true), "/finishinstall", kExitDone, true},
        {"no version record", noRecords, "/finishinstall", kExitDone, true},
        {"6.1", Os(6, 1, false), "/finishinstall", kExitDone, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        UseOs(c.os);
        dt::DeviceTree fresh;
        devinst::ScopedDeviceTree useFresh(fresh);
        fresh.AddHost(kHost, {dt::kFireApiInfName, dt::kSystemInfName}, dt::kFireApiInfName);
        texts.Clear();
        // The path is the program a relaunch would start. In the rows that ask for elevation the
        // user refuses, so no copy runs.
        EXPECT_EQ(Run(c.line, "/bin/true"), c.exit);
        EXPECT_EQ(fresh.DriverOf(kHost), c.unloaded ? dt::kSystemInfName : dt::kFireApiInfName);
        if (c.exit == kExitRelaunchFailed) {
            EXPECT_THAT(texts.Messages(),
                        Contains("Tolvane: the elevated copy could not be started 1223"));
            // A failed relaunch returns before the devices are counted, so no device call is made.
            EXPECT_THAT(fresh.Calls(), IsEmpty());
        }
    }
}

// On 5.0 both directions install whole packages instead of moving single controllers. The three
// runs share one tree: the load leaves the controller on the FireAPI driver, which gives the
// unload its work.
TEST_F(FlowTest, Windows2000InstallsWholePackages) {
    UseOs(Os(5, 0));
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    EXPECT_EQ(Run("/loadub"), kExitDone);
    EXPECT_EQ(tree.DriverOf(kHost), dt::kFireApiInfName);
    EXPECT_THAT(tree.Calls(), Contains(Step::DriverPackageInstall));
    EXPECT_THAT(tree.Calls(), Not(Contains(Step::CreateDeviceInfoList)));
    // No command interpreter in the system folder: both starts report it.
    EXPECT_THAT(texts.Messages(),
                ElementsAre("launchCommandLine() - there was an error calling ShellExecuteEx()",
                            "launchCommandLine() - there was an error calling ShellExecuteEx()"));

    texts.Clear();
    EXPECT_EQ(Run("/unloadub"), kExitDone);
    EXPECT_EQ(tree.DriverOf(kHost), dt::kSystemInfName);
    EXPECT_THAT(texts.Messages(), IsEmpty());

    // A failed package install is a failure.
    AddLegacyCamera(AddSystemHost(kOtherHost), "1394\\ORVA\\2");
    tree.Fail(Step::DriverPackageInstall, 5);
    texts.Clear();
    EXPECT_EQ(Run("/loadub"), kExitWorkFailed);
    // Only this text is looked for, because the launch texts seen in the first load may be written
    // as well.
    EXPECT_THAT(texts.Messages(), Contains("DriverPackageInstall was NOT succesfull 5"));
}

// The FireAPI controller matters here: with one present, /always goes to the loading of hosts and
// not to the packages. With no legacy camera that step finds nothing to install and still
// succeeds.
TEST_F(FlowTest, Windows2000LoadWithoutLegacyHostsDoesNothing) {
    UseOs(Os(5, 0));
    AddFireApiHost(kOtherHost);
    AddSystemHost();
    EXPECT_EQ(Run("/loadub /always"), kExitDone);
    EXPECT_THAT(InstallCalls(), IsEmpty());
    EXPECT_THAT(texts.Messages(), IsEmpty());
}

TEST_F(FlowTest, PathsThatDoNotFitAreRefusedNeverCut) {
    AddLegacyCamera(AddSystemHost(), "1394\\ORVA\\1");
    // The folder has 241 characters and the tail /Corvanta/inf/ub1394.inf has 24. Together they
    // make 265, over the limit of 259, so the path is refused.
    sys::ScopedKnownFolder longFolder("/" + std::string(240, 'x'));
    EXPECT_EQ(Run("/loadub"), kExitWorkFailed);
    EXPECT_THAT(texts.Messages(), ElementsAre("StringCchCopy  was NOT succesfull 87"));
    EXPECT_THAT(InstallCalls(), IsEmpty());
    texts.Clear();
    // The same folder now fails in the package branch, since no FireAPI controller is present. The
    // refusal is the same, but the exit code and the text are those of the packages.
    EXPECT_EQ(Run("/loadub /always"), kExitPackageFailed);
    EXPECT_THAT(texts.Messages(), ElementsAre("DriverPackagePreinstall was NOT succesfull 87"));
    EXPECT_TRUE(LockFree());
}

}  // namespace
}  // namespace orva::switcher::testing

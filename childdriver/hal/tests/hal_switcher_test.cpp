// HAL_Open and HAL_Close against the simulated switcher, which records each
// run as "<verb> <arguments>".
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/hal_state.h"
#include "childdriver/hal/hal_switcher.h"
#include "childdriver/hal/hal_transport.h"
#include "childdriver/hal/tests/diagnostics_capture.h"
#include "childdriver/hal/tests/fake_transport.h"
#include "common/testing/fork_child.h"
#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "common/testing/virtual_time.h"
#include "platform/registry/registry.h"
#include "platform/shm/cameras_in_use.h"
#include "platform/shm/shared_memory.h"
#include "platform/sys/clock.h"
#include "platform/sys/known_folders.h"
#include "platform/sys/os_facts.h"

using orva::sys::OsFacts;
using Lines = std::vector<std::string>;

namespace {

// The elevation query succeeds unless a row says otherwise, so only the row about a failing query
// has to name the last argument.
OsFacts Facts(std::uint32_t major, std::uint32_t minor, bool elevated, bool administrator,
              bool elevationQueryOk = true) {
    OsFacts f;
    f.major = major;
    f.minor = minor;
    f.elevated = elevated;
    f.administrator = administrator;
    f.elevationQueryOk = elevationQueryOk;
    return f;
}

// With these facts the move runs under "open", so tests that are not about the verb can use one
// fixed expectation.
const OsFacts kWin7Admin = Facts(6, 1, true, true);

// The process id keeps test processes that run side by side apart, and the counter keeps the
// fixtures within one process apart, so no two of them share a shared-memory name.
std::string UniqueNamespace() {
    static int counter = 0;
    return "orvatest-hal-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

}  // namespace

TEST(MoveVerb, FollowsElevationOnVistaAndAdministratorsElsewhere) {
    struct Case {
        const char* what;
        OsFacts facts;
        const char* verb;
    } cases[] = {
        {"6.0 not elevated", Facts(6, 0, false, true), "runas"},
        {"6.0 elevated", Facts(6, 0, true, false), "open"},
        {"6.0 elevation query fails", Facts(6, 0, true, true, false), "runas"},
        {"5.1 administrator", Facts(5, 1, false, true), "open"},
        {"5.1 standard user", Facts(5, 1, true, false), "runas"},
        {"6.1 administrator", Facts(6, 1, false, true), "open"},
        {"6.1 standard user, elevated", Facts(6, 1, true, false), "runas"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_STREQ(hal::MoveVerb(c.facts), c.verb);
    }
}

// Gives each test its own program folder, registry file, shared-memory namespace and run record,
// so HAL_Open and HAL_Close start the simulated switcher and touch nothing of the machine. A test
// chooses exit codes with SetExits, calls the HAL and compares Runs() with the expected command
// lines.
class HalSwitcherTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(root.path() / "Corvanta");
        // The link puts the simulator at the path where the HAL looks for the switcher, below the
        // known folder that the fixture replaces.
        std::filesystem::create_symlink(ORVA_SIM_SWITCHER,
                                        root.path() / "Corvanta" / "Tolvane.exe");
        // Members are built before SetUp runs, so this unlink already acts inside the fixture's
        // own namespace.
        orva::shm::SharedMemory::Unlink(orva::shm::CamerasInUseTable::kName);
    }
    void TearDown() override {
        // The flag belongs to the HAL and outlives the fixture; left set, it would let a later
        // test's HAL_Close run the switcher.
        hal::SetLastCameraFlag(false);
        orva::shm::SharedMemory::Unlink(orva::shm::CamerasInUseTable::kName);
    }

    // Reads the record anew on each call. A missing file gives an empty list, so "never ran" needs
    // no special case after the record has been removed.
    Lines Runs() const {
        Lines lines;
        std::ifstream in(record);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // Takes "<arguments>=<exit>" entries separated by semicolons. Calling it again first restores
    // the environment through the old holder and then sets the new value, so rows of a table can
    // replace each other's exits.
    void SetExits(const std::string& exits) { exitsEnv.emplace("ORVA_SIM_SWITCHER_EXITS", exits); }

    // Writes the mode as a number or as text according to the value's type, so a test can also
    // store it in the wrong form. A failing ASSERT leaves only this helper; the calling test goes
    // on.
    void SetDriverMode(const orva::reg::Value& value) {
        orva::reg::Key key;
        ASSERT_EQ(
            orva::reg::Key::Create(orva::reg::Hive::LocalMachine, "SOFTWARE\\Corvanta\\Orva", key),
            orva::reg::Status::Ok);
        if (value.type == orva::reg::Value::Type::Dword) {
            ASSERT_EQ(key.SetDword("FireWireDriverMode", value.dword), orva::reg::Status::Ok);
        } else {
            ASSERT_EQ(key.SetString("FireWireDriverMode", value.text), orva::reg::Status::Ok);
        }
    }

    // Must stay the first member: the record, the known folder and the registry store all take
    // their paths from it. Members are destroyed in reverse order, so the directory is also the
    // last to go.
    orva::testing::TempDir root;
    const std::string record = root.File("runs");
    orva::sys::ScopedKnownFolder folder{root.path().string()};
    orva::reg::ScopedStore store{root.File("registry.reg")};
    orva::shm::ScopedNamespace space{UniqueNamespace()};
    orva::testing::ScopedEnv recordEnv{"ORVA_SIM_SWITCHER_RECORD", record};
    // Empty until SetExits is called, because some tests never name an exit code.
    std::optional<orva::testing::ScopedEnv> exitsEnv;
    hal::testing::FakeTransport fireApi;
    // Declared after the fake, so the registration ends before the fake that it points to is
    // destroyed.
    hal::ScopedTransport registration{HAL_TRANSPORT_FIREAPI, &fireApi};
};

// Only exit code 2 of the check leads to a second run; 0, 1 and 3 end the matter. The check itself
// runs under "open" in each row, and only the move takes the verb that fits the user's rights. A
// move that fails is not tried again.
TEST_F(HalSwitcherTest, OpenRunsTheMoveOnlyWhenTheCheckAsksForIt) {
    struct Case {
        const char* what;
        const char* exits;
        OsFacts facts;
        Lines runs;
    } cases[] = {
        {"nothing to do (3)", "/loadub /onlycheck=3", kWin7Admin, {"open /loadub /onlycheck"}},
        {"check exits 0", "/loadub /onlycheck=0", kWin7Admin, {"open /loadub /onlycheck"}},
        {"usage error (1)", "/loadub /onlycheck=1", kWin7Admin, {"open /loadub /onlycheck"}},
        {"move needed, administrator",
         "/loadub /onlycheck=2",
         kWin7Admin,
         {"open /loadub /onlycheck", "open /loadub"}},
        {"move needed, 6.0 not elevated",
         "/loadub /onlycheck=2",
         Facts(6, 0, false, true),
         {"open /loadub /onlycheck", "runas /loadub"}},
        {"move needed, 6.0 elevated",
         "/loadub /onlycheck=2",
         Facts(6, 0, true, false),
         {"open /loadub /onlycheck", "open /loadub"}},
        {"move needed, 5.1 standard user",
         "/loadub /onlycheck=2",
         Facts(5, 1, false, false),
         {"open /loadub /onlycheck", "runas /loadub"}},
        {"move fails (-1)",
         "/loadub /onlycheck=2;/loadub=-1",
         kWin7Admin,
         {"open /loadub /onlycheck", "open /loadub"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The record collects the runs of successive calls, so it has to go before each row or the
        // earlier rows' runs would be counted too.
        std::filesystem::remove(record);
        SetExits(c.exits);
        orva::sys::ScopedOsFacts facts(c.facts);
        HAL_Open();
        EXPECT_EQ(Runs(), c.runs);
    }
    // Opening must not terminate the transport, whatever the switcher answered.
    EXPECT_EQ(fireApi.terminated, 0);
}

// The conditions are tested one at a time: without the last-camera flag, or with the mode stored
// as the number 1, not even the check runs. Past these, exit code 2 of the check again decides
// whether the unload follows.
TEST_F(HalSwitcherTest, CloseUnloadsOnlyAfterTheLastCameraWithNoneInUseAndTheModeAllowing) {
    orva::reg::Value keep;
    keep.dword = 1;
    orva::reg::Value other;
    other.dword = 2;
    // The same digit stored as text does not count as the setting: its row expects the check to
    // run, where the number 1 prevents it.
    orva::reg::Value text;
    text.type = orva::reg::Value::Type::String;
    text.text = "1";
    struct Case {
        const char* what;
        bool lastCamera;
        const orva::reg::Value* mode;  // null: value absent
        const char* exits;
        OsFacts facts;
        Lines runs;
    } cases[] = {
        {"never connected a camera", false, nullptr, "/unloadub /onlycheck=2", kWin7Admin, {}},
        {"unload needed",
         true,
         nullptr,
         "/unloadub /onlycheck=2",
         kWin7Admin,
         {"open /unloadub /onlycheck", "open /unloadub"}},
        {"unload needed, standard user",
         true,
         nullptr,
         "/unloadub /onlycheck=2",
         Facts(6, 1, false, false),
         {"open /unloadub /onlycheck", "runas /unloadub"}},
        {"nothing on FireAPI (3)",
         true,
         nullptr,
         "/unloadub /onlycheck=3",
         kWin7Admin,
         {"open /unloadub /onlycheck"}},
        {"FireWireDriverMode 1", true, &keep, "/unloadub /onlycheck=2", kWin7Admin, {}},
        {"FireWireDriverMode 2",
         true,
         &other,
         "/unloadub /onlycheck=2",
         kWin7Admin,
         {"open /unloadub /onlycheck", "open /unloadub"}},
        {"FireWireDriverMode as text",
         true,
         &text,
         "/unloadub /onlycheck=3",
         kWin7Admin,
         {"open /unloadub /onlycheck"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(record);
        // Drops the mode that an earlier row stored; otherwise a row with a null mode would still
        // find a value.
        std::filesystem::remove(root.File("registry.reg"));
        if (c.mode) SetDriverMode(*c.mode);
        SetExits(c.exits);
        orva::sys::ScopedOsFacts facts(c.facts);
        hal::SetLastCameraFlag(c.lastCamera);
        // The fake is shared by the rows, so the count is compared with its value before the call.
        // Each close terminates the transport exactly once, even when the switcher is not run at
        // all.
        const int terminatedBefore = fireApi.terminated;
        HAL_Close();
        EXPECT_EQ(fireApi.terminated, terminatedBefore + 1);
        EXPECT_EQ(Runs(), c.runs);
    }
}

// Needs a real second process, because the table of cameras in use is shared between processes.
// Two pipes set the order: the child reports its claim, then waits for a byte before it leaves.
TEST_F(HalSwitcherTest, ACameraHeldByAnotherProcessKeepsTheControllers) {
    SetExits("/unloadub /onlycheck=2");
    orva::sys::ScopedOsFacts facts(kWin7Admin);
    int toChild[2], fromChild[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(fromChild), 0);
    const pid_t child = orva::testing::ForkChild([&] {
        orva::shm::CamerasInUseTable table;
        char c = table.Open() &&
                         table.TryClaim(0, 40) == orva::shm::CamerasInUseTable::ClaimResult::Claimed
                     ? 'C'
                     : 'E';
        (void)!::write(fromChild[1], &c, 1);
        (void)!::read(toChild[0], &c, 1);  // holds the camera until told
        return 0;
    });
    char reply = 0;
    // This read blocks until the child has claimed its camera, so the close below cannot run too
    // early. The reply 'E' would mean that the claim failed and the test proves nothing.
    ASSERT_EQ(::read(fromChild[0], &reply, 1), 1);
    ASSERT_EQ(reply, 'C');

    hal::SetLastCameraFlag(true);
    HAL_Close();
    EXPECT_EQ(Runs(), Lines{});

    const char go = 'x';
    (void)!::write(toChild[1], &go, 1);
    EXPECT_EQ(orva::testing::WaitChild(child), 0);
    for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) ::close(fd);

    // The other process has gone; its camera no longer counts.
    HAL_Close();
    // The last-camera flag was not set again, so this also shows that the first close, which kept
    // the controllers, left the flag in place for the next one.
    EXPECT_EQ(Runs(), (Lines{"open /unloadub /onlycheck", "open /unloadub"}));
}

// Only an exit code other than 0 is written down. A process's exit status keeps eight bits, so the
// -1 of the last row is reported as 255.
TEST_F(HalSwitcherTest, AMoveThatReportsAFailureIsWrittenDown) {
    orva::sys::ScopedOsFacts facts(kWin7Admin);
    struct Case {
        const char* exits;
        std::vector<std::string> diagnostics;
    } cases[] = {
        {"/loadub /onlycheck=2;/loadub=0", {}},
        {"/loadub /onlycheck=2;/loadub=4",
         {"HAL: switcher run \"/loadub\" ended with exit code 4"}},
        {"/loadub /onlycheck=2;/loadub=-1",
         {"HAL: switcher run \"/loadub\" ended with exit code 255"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exits);
        SetExits(c.exits);
        // A new capture for each row keeps the texts of the earlier rows out of the comparison.
        hal::testing::DiagnosticsCapture diagnostics;
        HAL_Open();
        EXPECT_EQ(diagnostics.Taken(), c.diagnostics);
    }
}

// The flag is set before the close so that the missing program, and not a missing camera, is what
// stops the unload. The path is still built and returned although no file is there.
TEST_F(HalSwitcherTest, AMissingSwitcherSkipsTheSwitchQuietly) {
    std::filesystem::remove(root.path() / "Corvanta" / "Tolvane.exe");
    hal::testing::DiagnosticsCapture diagnostics;
    HAL_Open();
    hal::SetLastCameraFlag(true);
    HAL_Close();
    EXPECT_EQ(Runs(), Lines{});
    EXPECT_TRUE(diagnostics.Taken().empty());
    EXPECT_EQ(hal::SwitcherPath(), root.path().string() + "/Corvanta/Tolvane.exe");
}

// Uses a virtual clock, so the ten minutes of the time-out take no real time. A check that hangs
// must also not be followed by the move.
TEST_F(HalSwitcherTest, AHungSwitcherRunIsGivenUpAfterTheTimeOut) {
    struct Case {
        const char* what;
        const char* exits;
        Lines runs;
    } cases[] = {
        {"check hangs", "/loadub /onlycheck=hang", {"open /loadub /onlycheck"}},
        {"move hangs",
         "/loadub /onlycheck=2;/loadub=hang",
         {"open /loadub /onlycheck", "open /loadub"}},
    };
    orva::sys::ScopedOsFacts facts(kWin7Admin);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(record);
        const std::string pidFile = record + ".pid";
        // A file left by the previous row would make the wait below believe that this row's run
        // had already started.
        std::filesystem::remove(pidFile);
        SetExits(c.exits);
        hal::testing::DiagnosticsCapture diagnostics;
        orva::sys::VirtualClock clock;
        orva::sys::ScopedClock scope(clock);
        std::atomic<bool> done{false};
        std::thread opener([&] {
            HAL_Open();
            done = true;
        });
        // The hung run has started once it has written its process id.
        for (int i = 0; i < 10'000 && !std::filesystem::exists(pidFile); ++i) {
            // This wait uses real time, up to about ten seconds, since starting a process does not
            // depend on the virtual clock.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(std::filesystem::exists(pidFile));
        // Time moves on in steps of one minute, so the 600 s time-out is reached after ten of
        // them, and it stops moving once HAL_Open has returned.
        orva::testing::AdvanceUntil(clock, 60'000'000, [&] { return done.load(); });
        opener.join();
        EXPECT_GE(clock.NowMicros(), hal::kSwitcherRunTimeoutMillis * 1000);
        EXPECT_EQ(Runs(), c.runs);
        ASSERT_EQ(diagnostics.Taken().size(), 1u);
        EXPECT_NE(diagnostics.Taken()[0].find("did not end within 600 s"), std::string::npos);
        pid_t hung = 0;
        std::ifstream(pidFile) >> hung;
        // If the id could not be read it would be 0, and kill with 0 signals the whole process
        // group, this test included.
        ASSERT_GT(hung, 0);
        ::kill(hung, SIGKILL);
    }
}

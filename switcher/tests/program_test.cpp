// The built program "Tolvane" run as its own process on a machine file, as
// the child driver and installers run it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "platform/shm/cross_process_lock.h"
#include "sim/devtree/machine_file.h"
#include "switcher/device_lists.h"
#include "switcher/switcher.h"

// Each test builds a device tree in memory, saves it as the machine file, starts the real program
// on it and then judges the run by its exit code, its output files and the machine file read back.
// The program is a separate process, so it learns the test's settings only through that file and
// the environment. The tree must therefore be complete before Save(), and a ScopedEnv must be in
// place before the start. Work that outlives the started process is awaited by polling the machine
// file.
extern char** environ;

namespace orva::switcher {
namespace {

namespace dt = orva::sim::devtree;
using orva::testing::ScopedEnv;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr const char* kHost = "PCI\\VEN_104C&DEV_8023\\4&1A2B3C&0&10F0";
constexpr const char* kOtherHost = "PCI\\VEN_1106&DEV_3044\\4&77&0&08F0";

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class ProgramTest : public ::testing::Test {
protected:
    // Must stay the first member: machine and debug below call dir.File() in their initialisers,
    // and members are initialised in the order they are declared.
    orva::testing::TempDir dir;
    const std::string program = ORVA_TOLVANE;
    const std::string machine = dir.File("machine");
    ScopedEnv machineVar{dt::kMachineFileVariable, machine};
    // Two levels up from the program: for /a/b/prog this gives /a.
    ScopedEnv commonVar{"ORVA_COMMON_PROGRAM_FILES",
                        std::filesystem::path(program).parent_path().parent_path().string()};
    ScopedEnv version{"ORVA_OS_VERSION", "6.1"};
    ScopedEnv elevated{"ORVA_OS_ELEVATED", "1"};
    ScopedEnv administrator{"ORVA_OS_ADMINISTRATOR", "1"};
    ScopedEnv refuse{"ORVA_OS_REFUSE_ELEVATION", nullptr};
    ScopedEnv debug{"ORVA_DEBUG_OUTPUT", "file:" + dir.File("debug")};
    dt::DeviceTree tree;

    // Both INFs fit the host, and fireApi picks the one it runs at the start. The camera is
    // present only while the host runs the system INF. Its id contains the host's id, so two hosts
    // get different cameras.
    void AddHostWithCamera(const std::string& id, bool fireApi = false) {
        tree.AddDeviceWhileParentRuns(
            "1394\\CAM\\" + id,
            tree.AddHost(id, {dt::kFireApiInfName, dt::kSystemInfName},
                         fireApi ? dt::kFireApiInfName : dt::kSystemInfName),
            kLegacyCameraInterface, dt::kSystemInfName);
    }
    // A failed ASSERT leaves only this function; the calling test is marked failed but runs on.
    void Save() { ASSERT_TRUE(dt::WriteMachineFile(machine, tree)); }
    dt::DeviceTree Machine() {
        dt::DeviceTree now;
        EXPECT_TRUE(dt::ReadMachineFile(machine, now));
        return now;
    }

    // Starts the program with arguments, its standard output into a file.
    pid_t Start(const std::vector<std::string>& arguments, const std::string& out) {
        // The pointers borrow from program and arguments, which outlive the spawn call; the new
        // process gets its own copy of the strings.
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // O_TRUNC drops the text of an earlier run, so Output() shows the latest run alone.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        // posix_spawn returns its error number. A failed start becomes -1, which Wait() turns into
        // -1000.
        return err == 0 ? pid : -1;
    }
    static int Wait(pid_t pid) {
        int status = 0;
        // The pid is tested first because waitpid(-1) would wait for any child. -1000 lies outside
        // the exit statuses 0 to 255, so it cannot pass for a real one.
        if (pid <= 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1000;
        return WEXITSTATUS(status);
    }
    int Run(const std::vector<std::string>& arguments) {
        return Wait(Start(arguments, dir.File("stdout")));
    }
    std::string Output() { return ReadText(dir.File("stdout")); }

    // Polls the machine file until done() holds for it (a process that this
    // one did not start works on it).
    template <typename Pred>
    bool EventuallyMachine(Pred done) {
        // 1200 tries with 50 ms between them give about 60 s.
        for (int i = 0; i < 1200; ++i) {
            dt::DeviceTree now;
            // A failed read counts as not done yet and is tried again.
            if (dt::ReadMachineFile(machine, now) && done(now)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool LockFree() {
        shm::CrossProcessLock lock;
        return shm::CrossProcessLock::Open(kLockName, lock) && lock.Holder() == 0;
    }
};

TEST_F(ProgramTest, UsagePrintsOnStandardOutputAndExitsOne) {
    Save();
    EXPECT_EQ(Run({}), 1);
    EXPECT_EQ(Output(), "Please use either /loadub or /unloadub to switch adapters.\n");
    // Switches are matched by case, so this one gets the usage text too.
    EXPECT_EQ(Run({"/LOADUB"}), 1);
    EXPECT_EQ(Output(), "Please use either /loadub or /unloadub to switch adapters.\n");
}

TEST_F(ProgramTest, ChecksThenMovesTheHostToFireApiAndBack) {
    AddHostWithCamera(kHost);
    Save();
    // With /onlycheck, 2 means the host would have to be moved and 3 that it already runs the
    // wanted driver. The host starts on the system driver, so /loadub gives 2 and /unloadub 3;
    // after the move the two answers swap.
    EXPECT_EQ(Run({"/loadub", "/onlycheck"}), 2);
    EXPECT_EQ(Run({"/unloadub", "/onlycheck"}), 3);
    EXPECT_THAT(Machine().Installations(), IsEmpty());
    EXPECT_EQ(Run({"/loadub"}), 0);
    EXPECT_EQ(Machine().DriverOf(kHost), dt::kFireApiInfName);
    EXPECT_EQ(Run({"/loadub", "/onlycheck"}), 3);
    EXPECT_EQ(Run({"/unloadub", "/onlycheck"}), 2);
    EXPECT_EQ(Run({"/unloadub"}), 0);
    const dt::DeviceTree after = Machine();
    EXPECT_EQ(after.DriverOf(kHost), dt::kSystemInfName);
    EXPECT_THAT(after.Installations(), ElementsAre(dt::Installation{kHost, dt::kFireApiInfName},
                                                   dt::Installation{kHost, dt::kSystemInfName}));
    EXPECT_EQ(after.OpenSets(), 0u);
    EXPECT_EQ(Output(), "");
}

TEST_F(ProgramTest, APackageFailureExits255AndFreesTheLock) {
    AddHostWithCamera(kHost);
    // The failure is spent by the first run: the second works on the same machine file, without
    // another Save(), and succeeds.
    tree.Fail(dt::Step::DriverPackagePreinstall, 5);
    Save();
    EXPECT_EQ(Run({"/loadub", "/always"}), 255);  // -1 as a Linux exit status
    EXPECT_THAT(ReadText(dir.File("debug")),
                ::testing::HasSubstr("DriverPackagePreinstall was NOT succesfull 5"));
    EXPECT_TRUE(LockFree());
    // The next run takes the lock at once (it would give up with 5 after 60 s).
    EXPECT_EQ(Run({"/loadub", "/always"}), 0);
    EXPECT_EQ(Machine().DriverOf(kHost), dt::kFireApiInfName);
}

TEST_F(ProgramTest, TwoRunsStartedTogetherMoveEachHostOnce) {
    AddHostWithCamera(kHost);
    AddHostWithCamera(kOtherHost);
    Save();
    // Separate output files, as both processes are alive at once.
    const pid_t first = Start({"/loadub"}, dir.File("out1"));
    const pid_t second = Start({"/loadub"}, dir.File("out2"));
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
    // Two entries, not four: the run that comes second finds both hosts already moved and still
    // exits with 0.
    EXPECT_THAT(Machine().Installations(),
                ElementsAre(dt::Installation{kHost, dt::kFireApiInfName},
                            dt::Installation{kOtherHost, dt::kFireApiInfName}));
}

TEST_F(ProgramTest, FinishingOnVistaStartsOneElevatedCopyThatUnloads) {
    ScopedEnv vista{"ORVA_OS_VERSION", "6.0"};
    ScopedEnv notElevated{"ORVA_OS_ELEVATED", "0"};
    // The host starts on the FireAPI driver, so that the unloading copy has something to move.
    AddHostWithCamera(kHost, true);
    Save();
    {
        ScopedEnv refused{"ORVA_OS_REFUSE_ELEVATION", "1"};
        // A refused elevation ends with 6 before any device call is made.
        EXPECT_EQ(Run({"/finishinstall"}), 6);
        EXPECT_THAT(Machine().Calls(), IsEmpty());
    }
    EXPECT_EQ(Run({"/finishinstall"}), 0);
    // The copy runs on by itself: wait until it has moved the host and let go
    // of the lock.
    ASSERT_TRUE(EventuallyMachine(
        [&](const dt::DeviceTree& t) { return !t.Installations().empty() && LockFree(); }));
    const dt::DeviceTree after = Machine();
    EXPECT_THAT(after.Installations(), ElementsAre(dt::Installation{kHost, dt::kSystemInfName}));
    EXPECT_EQ(after.LastDiInstallFlags(), 2u);  // the copy ran elevated on 6.0
    EXPECT_THAT(ReadText(dir.File("debug")), ::testing::HasSubstr("pInstallDevice  was succesful"));
}

TEST_F(ProgramTest, Windows2000InstallsThePackageAndStartsBothServices) {
    ScopedEnv w2k{"ORVA_OS_VERSION", "5.0"};
    const std::string system = dir.File("system32");
    std::filesystem::create_directories(system);
    std::filesystem::copy_file(ORVA_SIM_CMD, system + "/cmd.exe");
    // The directory and the services travel in the machine file, so they are set before Save().
    tree.SetSystemDirectory(system);
    tree.AddService("UBUMAPI");
    tree.AddService("UBSBM");
    AddHostWithCamera(kHost);
    Save();
    EXPECT_EQ(Run({"/loadub"}), 0);
    // The services may start after the program has exited, hence the polling.
    ASSERT_TRUE(EventuallyMachine([](const dt::DeviceTree& t) {
        return t.ServiceStarts("UBUMAPI") == 1 && t.ServiceStarts("UBSBM") == 1;
    }));
    const dt::DeviceTree after = Machine();
    EXPECT_EQ(after.DriverOf(kHost), dt::kFireApiInfName);
    EXPECT_THAT(after.StorePackages(), ElementsAre("ub1394.inf"));
}

}  // namespace
}  // namespace orva::switcher

// The simulated machine: setup classes by INF, presence by the parent's INF,
// the driver store, services, and the machine shared through its file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/testing/scoped_env.h"
#include "common/testing/temp_dir.h"
#include "platform/devinst/devinst.h"
#include "platform/devio/devio.h"
#include "platform/process/process.h"
#include "platform/sys/last_error.h"
#include "sim/devtree/device_tree.h"
#include "sim/devtree/machine_file.h"

namespace orva::sim::devtree {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace orva::devinst;

// The tests list cameras under this interface class, which is why those lookups pass
// DIGCF_DEVICEINTERFACE as well.
const Guid kCameraInterface{
    0x76E0DDAD, 0xCE5E, 0x445C, {0x9C, 0xFD, 0xA1, 0x70, 0x36, 0xEA, 0x2E, 0x42}};

// Walks one device set from index 0 until the enumeration fails and returns the device ids in that
// order. Each id takes two calls: the first gives its length without the terminator, the second
// fills a buffer one byte longer, and the resize then cuts the terminator off again.
std::vector<std::string> Ids(DeviceTreeBackend& tree, const Guid& guid, std::uint32_t flags) {
    std::vector<std::string> ids;
    const DevInfoSet set = tree.GetClassDevs(&guid, flags);
    DevInfoData data;
    for (std::uint32_t i = 0; tree.EnumDeviceInfo(set, i, data); ++i) {
        std::uint32_t length = 0;
        tree.GetDeviceIdSize(length, data.devInst);
        std::string id(length + 1, '\0');
        tree.GetDeviceId(data.devInst, id.data(), length + 1);
        id.resize(length);
        ids.push_back(id);
    }
    // The loop ends on any failure, so this tells a normal end of the list from a real error. It
    // has to come before the set is destroyed, since that call may change the last error.
    EXPECT_EQ(sys::GetLastError(), devio::kErrorNoMoreItems);
    tree.DestroyDeviceInfoList(set);
    return ids;
}

class MachineTest : public ::testing::Test {
protected:
    orva::testing::TempDir dir;
    DeviceTree tree;
    // Creates a small file in the temporary folder and returns its path. The package calls look
    // for the INF on disk, so a name that was never written gives error 2, as the "missing file"
    // case shows.
    std::string Inf(const char* name) {
        const std::string path = dir.File(name);
        std::ofstream(path) << "; test\n";
        return path;
    }
};

// A host on 1394.inf is listed in the system 1394 class and one on ub1394.inf in the FireAPI
// class. The camera hangs on host A and is present only while that host runs 1394.inf, so moving A
// to the other INF also hides the camera.
TEST_F(MachineTest, HostsChangeClassWithTheirInfAndCamerasFollowTheirHost) {
    const DevInst host = tree.AddHost("PCI\\A", {"UB1394.INF", "1394.inf"}, "1394.inf");
    tree.AddHost("PCI\\B", {"ub1394.inf"}, "ub1394.inf");
    tree.AddDeviceWhileParentRuns("1394\\CAM", host, kCameraInterface, "1394.inf");
    EXPECT_THAT(Ids(tree, kSystem1394Class, DIGCF_PRESENT), ElementsAre("PCI\\A"));
    EXPECT_THAT(Ids(tree, kFireApiClass, DIGCF_PRESENT), ElementsAre("PCI\\B"));
    EXPECT_THAT(Ids(tree, kCameraInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE),
                ElementsAre("1394\\CAM"));
    // A package install puts the driver on every present device it fits,
    // whatever the folder and case of the INF.
    EXPECT_EQ(tree.PackageInstall(Inf("ub1394.inf"), 0x14), 0u);
    // The driver is named as the host's own list spells it, not as the installed file does: the
    // file was ub1394.inf without capitals.
    EXPECT_EQ(tree.DriverOf("PCI\\A"), "UB1394.INF");
    EXPECT_THAT(Ids(tree, kSystem1394Class, DIGCF_PRESENT), IsEmpty());
    EXPECT_THAT(Ids(tree, kFireApiClass, DIGCF_PRESENT), ElementsAre("PCI\\A", "PCI\\B"));
    EXPECT_THAT(Ids(tree, kCameraInterface, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE), IsEmpty());
    // Without the present flag the hidden camera is still listed.
    EXPECT_THAT(Ids(tree, kCameraInterface, DIGCF_DEVICEINTERFACE), ElementsAre("1394\\CAM"));
}

// The cases share one machine and run in order, so each result rests on the calls before it. The
// second pre-install gives 183 because the first put orvafw.inf in the store, and 1394.inf can't
// be uninstalled at the end because "install fits" has just put the host on it.
TEST_F(MachineTest, DriverStoreAnswersAsThePackageCallsDo) {
    tree.AddHost("PCI\\A", {"1394.inf"}, "ub1394.inf");
    struct Case {
        const char* name;
        std::function<std::uint32_t()> call;
        std::uint32_t result;
    } cases[] = {
        {"missing file", [&] { return tree.PackagePreinstall(dir.File("nothere.inf"), 0x14); }, 2},
        {"pre-install", [&] { return tree.PackagePreinstall(Inf("orvafw.inf"), 0x14); }, 0},
        {"pre-install again", [&] { return tree.PackagePreinstall(Inf("ORVAFW.inf"), 0x14); }, 183},
        {"install fits none", [&] { return tree.PackageInstall(Inf("orvafw.inf"), 0x14); },
         kErrorNoSuchDevinst},
        {"uninstall not in store", [&] { return tree.PackageUninstall(Inf("ub1394.inf"), 0); },
         kErrorPackageNotInStore},
        {"install fits", [&] { return tree.PackageInstall(Inf("1394.inf"), 0x14); }, 0},
        {"uninstall unused", [&] { return tree.PackageUninstall(Inf("orvafw.inf"), 0); }, 0},
        {"uninstall running", [&] { return tree.PackageUninstall(Inf("1394.inf"), 0); }, 5},
    };
    for (const auto& c : cases) EXPECT_EQ(c.call(), c.result) << c.name;
    EXPECT_THAT(tree.StorePackages(), ElementsAre("1394.inf"));
    // A failure set for a step overrides the real outcome: this INF fits the host and would
    // otherwise install with 0.
    tree.Fail(Step::DriverPackageInstall, 1234);
    EXPECT_EQ(tree.PackageInstall(Inf("1394.inf"), 0x14), 1234u);
}

TEST_F(MachineTest, TextRoundTripKeepsTheWholeMachine) {
    const DevInst host = tree.AddHost("PCI\\A&B", {"ub1394.inf", "1394.inf"}, "1394.inf");
    tree.AddDeviceWhileParentRuns("1394\\CAM", host, kCameraInterface, "1394.inf");
    tree.AddService("UBSBM");
    tree.AddStorePackage("orvafw.inf");
    tree.SetSystemDirectory("/sys dir");
    tree.Fail(Step::LoadLibrary, 0, 2, 1);
    const DevInfoSet set = tree.CreateDeviceInfoList();  // left open
    DevInfoData data;
    ASSERT_TRUE(tree.OpenDeviceInfo(set, "PCI\\A&B", data));
    std::stringstream text;
    tree.Save(text);
    DeviceTree copy;
    ASSERT_TRUE(copy.Load(text));
    std::stringstream again;
    copy.Save(again);
    // Comparing two saved texts covers what Save writes. The checks below also ask the copy
    // itself, so that a value isn't merely carried through as text.
    EXPECT_EQ(again.str(), text.str());
    EXPECT_EQ(copy.OpenSets(), 1u);
    EXPECT_EQ(copy.SystemDirectory(), "/sys dir");
    EXPECT_THAT(copy.PresentOfClass(kSystem1394Class), ElementsAre("PCI\\A&B"));

    // Each text must be refused: an empty file, another version number, an unknown record, bad
    // device, failure and set records, and a number too large for 32 bits.
    for (const char* bad :
         {"", "orva-machine\t2\n", "orva-machine\t1\nbogus\n",
          "orva-machine\t1\ndevice\tX\t9\t-\t1\t\t\n",
          "orva-machine\t1\nfail\tNoSuchStep\t1\t0\t1\n", "orva-machine\t1\nset\t5\t0\t3\n",
          "orva-machine\t1\nnextset\t99999999999\n"}) {
        std::istringstream in(bad);
        DeviceTree broken;
        EXPECT_FALSE(broken.Load(in)) << bad;
    }
}

// The SetupDi calls find the machine through the environment variable, so the file has to be
// written before the first of them. The fixture's own tree isn't touched by them; the result is
// read back from the file.
TEST_F(MachineTest, TheStandInReachesTheMachineFileFromAnyProcess) {
    const std::string path = dir.File("machine");
    tree.AddHost("PCI\\A", {"ub1394.inf", "1394.inf"}, "ub1394.inf");
    ASSERT_TRUE(WriteMachineFile(path, tree));
    orva::testing::ScopedEnv use(kMachineFileVariable, path);
    // Through the stand-in's calls: the set lives on in the file between calls.
    const DevInfoSet set = SetupDiGetClassDevs(&kFireApiClass, DIGCF_PRESENT);
    ASSERT_NE(set, kInvalidDevInfoSet);
    DevInfoData data;
    EXPECT_TRUE(SetupDiEnumDeviceInfo(set, 0, data));
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 1, data));
    EXPECT_EQ(sys::GetLastError(), devio::kErrorNoMoreItems);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    DeviceTree now;
    ASSERT_TRUE(ReadMachineFile(path, now));
    EXPECT_EQ(now.OpenSets(), 0u);
    // Getting the set, two enumerations and destroying the set make four calls, so the enumeration
    // that failed is recorded too.
    EXPECT_EQ(now.Calls().size(), 4u);

    // An unreadable machine is left alone and shows nothing.
    std::ofstream(path) << "not a machine\n";
    // The call must fail without writing a fresh machine over a file it could not parse, which the
    // first line read back proves.
    EXPECT_EQ(SetupDiGetClassDevs(&kFireApiClass, DIGCF_PRESENT), kInvalidDevInfoSet);
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, "not a machine");
}

// Runs the interpreter as a real child process. It wants exactly four arguments, so the whole
// command in one string and the line with "&&" appended both exit 1 before the machine file is
// opened, while an unknown service exits 2.
TEST_F(MachineTest, CommandInterpreterStartsServicesOnly) {
    const std::string path = dir.File("machine");
    tree.AddService("UBUMAPI");
    ASSERT_TRUE(WriteMachineFile(path, tree));
    orva::testing::ScopedEnv use(kMachineFileVariable, path);
    struct Case {
        std::vector<std::string> arguments;
        std::uint32_t exit;
    } cases[] = {
        {{"/c", "NET", "START", "UBUMAPI"}, 0},
        {{"/c", "NET", "START", "UBSBM"}, 2},
        {{"/c", "NET", "STOP", "UBUMAPI"}, 1},
        {{"/c", "NET START UBUMAPI"}, 1},
        {{"/c", "NET", "START", "UBUMAPI", "&&", "rm"}, 1},
        {{}, 1},
    };
    for (const auto& c : cases) {
        process::StartRequest r;
        r.program = ORVA_SIM_CMD;
        r.arguments = c.arguments;
        process::ProcessHandle p;
        ASSERT_TRUE(process::Start(r, p));
        ASSERT_EQ(p.Wait(), sys::WaitResult::Signalled);
        // No case expects 99, so a call that left the code unset would show up as a mismatch.
        std::uint32_t code = 99;
        ASSERT_TRUE(p.ExitCode(code));
        EXPECT_EQ(code, c.exit) << c.arguments.size();
    }
    DeviceTree now;
    ASSERT_TRUE(ReadMachineFile(path, now));
    // Only the first case may start the service; a second start would mean that one of the refused
    // lines got through.
    EXPECT_EQ(now.ServiceStarts("UBUMAPI"), 1);
}

}  // namespace
}  // namespace orva::sim::devtree

// System libraries by path and their exports through the lookup table, and
// the system without a device tree.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "platform/devinst/devinst.h"
#include "platform/devio/devio.h"
#include "platform/sys/last_error.h"
#include "sim/devtree/device_tree.h"

namespace orva::devinst {
namespace {

using sim::devtree::DeviceTree;

// Joins with a forward slash, one of the two separators LoadLibrary accepts.
std::string SystemPath(const char* name) { return std::string(DeviceTree::kSystemDirectory) + "/" + name; }

TEST(SystemLibrary, NewdevLoadsFromTheSystemDirectoryOnlyWhateverTheCase) {
    DeviceTree tree;
    ScopedDeviceTree use(tree);
    std::array<char, kMaxPath> dir{};
    ASSERT_EQ(GetSystemDirectory(dir.data(), dir.size()), std::string(DeviceTree::kSystemDirectory).size());
    EXPECT_STREQ(dir.data(), DeviceTree::kSystemDirectory);
    // Four bytes cannot hold the directory and its terminator, so the call reports 0 and does not
    // return a shortened path.
    EXPECT_EQ(GetSystemDirectory(dir.data(), 4), 0u);

    for (const char* name : {"NEWDEV.DLL", "newdev.dll"}) {
        const Module m = LoadLibrary(SystemPath(name).c_str());
        ASSERT_NE(m, 0u) << name;
        EXPECT_NE(GetProcAddress(m, "InstallSelectedDriver"), nullptr);
        EXPECT_NE(GetProcAddress(m, "DiInstallDevice"), nullptr);
        // The library is loaded, but this name is not in its export table.
        EXPECT_EQ(GetProcAddress(m, "UpdateDriverForPlugAndPlayDevices"), nullptr);
        EXPECT_TRUE(FreeLibrary(m));
    }
    // Each load in the loop was paired with a free, so the tree's count is back at zero.
    EXPECT_EQ(tree.LoadedLibraries(), 0);
    // The file name matches the table, so it is the tree that refuses this folder.
    EXPECT_EQ(LoadLibrary("/tmp/NEWDEV.DLL"), 0u);
    // The reverse case: the folder is right, but the library is not in the table, so the tree's
    // LoadLibrary is never asked.
    EXPECT_EQ(LoadLibrary(SystemPath("SETUPAPI.DLL").c_str()), 0u);
    EXPECT_EQ(sys::GetLastError(), sys::kErrorFileNotFound);
    EXPECT_EQ(LoadLibrary(nullptr), 0u);
    EXPECT_EQ(GetProcAddress(0, "InstallSelectedDriver"), nullptr);
    // With a single library in the table, 1 is the only valid handle and 7 is out of range.
    EXPECT_FALSE(FreeLibrary(7));
}

TEST(SystemLibrary, NewdevFunctionsReachTheDeviceTree) {
    DeviceTree tree;
    ScopedDeviceTree use(tree);
    const Module m = LoadLibrary(SystemPath("NEWDEV.DLL").c_str());
    auto install = reinterpret_cast<InstallSelectedDriverProc>(GetProcAddress(m, "InstallSelectedDriver"));
    ASSERT_NE(install, nullptr);
    // Starts as true so that the later check proves the call cleared it, even though the
    // installation was refused.
    bool reboot = true;
    // No device selected in an unknown set: refused by the tree.
    EXPECT_FALSE(install(nullptr, 0x1234, nullptr, true, &reboot));
    EXPECT_FALSE(reboot);
    // The last recorded step shows that the call made through the looked-up pointer arrived at the
    // installed tree.
    EXPECT_EQ(tree.Calls().back(), sim::devtree::Step::InstallSelectedDriver);
    FreeLibrary(m);
}

// No ScopedDeviceTree is created here, so the expectations rely on there being no machine file
// either; CurrentTree then falls back to the empty tree.
TEST(DeviceSets, WithoutADeviceTreeNoDeviceIsPresent) {
    const Guid any{1, 2, 3, {}};
    const DevInfoSet set = SetupDiGetClassDevs(&any, DIGCF_DEVICEINTERFACE | DIGCF_PRESENT);
    // Opening the set succeeds; that it holds no devices shows only when index 0 is requested.
    ASSERT_NE(set, kInvalidDevInfoSet);
    DevInfoData data;
    EXPECT_FALSE(SetupDiEnumDeviceInfo(set, 0, data));
    EXPECT_EQ(sys::GetLastError(), devio::kErrorNoMoreItems);
    EXPECT_TRUE(SetupDiDestroyDeviceInfoList(set));
    // Creating the list works, so the failure comes from opening the device in it.
    EXPECT_FALSE(SetupDiOpenDeviceInfo(SetupDiCreateDeviceInfoList(), "PCI\\X", data));
}

}  // namespace
}  // namespace orva::devinst

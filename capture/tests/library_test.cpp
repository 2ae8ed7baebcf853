// What libTessmarCore.so needs of the management layer.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "mgmt/export_table.h"
#include "mgmt/tests/elf_exports.h"

namespace {

using namespace orva::mgmt;

// Inspects the built library file itself: the libraries it names as needed and the symbols it
// leaves for others to supply. It must name the driver library but not the child driver.
TEST(TessmarCore, LinksTheLayerByNameAndUsesOnlyBoundFunctions) {
    const auto needed = orva::mgmt::testing::NeededLibraries(TESSMAR_CORE_PATH);
    EXPECT_TRUE(needed.contains("libOrvaDriver.so"));
    EXPECT_FALSE(needed.contains("libOrvaChildDriver.so"));
    int orva = 0;
    for (const std::string& name : orva::mgmt::testing::UndefinedSymbols(TESSMAR_CORE_PATH)) {
        // Symbols from other libraries, such as the C runtime, are undefined here too and are
        // passed over.
        if (name.rfind("Orva_", 0) != 0) continue;
        ++orva;
        bool bound = false;
        // A name counts only if its table entry is also marked bound; being listed is not enough.
        for (const OrdinalExport& e : kOrdinalExports) bound |= e.name == name && e.bound;
        EXPECT_TRUE(bound) << name;
    }
    // Without a single Orva_ symbol the loop would check nothing and still pass, so at least one
    // is required.
    EXPECT_GT(orva, 0);
}

TEST(TessmarCore, ExportsExactlyThePluginInterface) {
    const std::set<std::string> expected = {"GetVer",
                                            "Load",
                                            "Unload",
                                            "StartStandaloneGui",
                                            "StartVellGui",
                                            "StartPluginGui",
                                            "EndPluginGui",
                                            "WaitForEvent",
                                            "IsGuiRunning",
                                            "GetSnapshotFormat",
                                            "GetSnapshot",
                                            "ReleaseSnapshot",
                                            "TakeSnapshot",
                                            "SetParam",
                                            "GetParam",
                                            "GetParamMin",
                                            "GetParamMax",
                                            "GetInfo",
                                            "ViewSettings",
                                            "InitMainWnd",
                                            "ShowVellGui",
                                            "ShowPreview",
                                            "SetOrvaFrameCallback",
                                            "SetSelection",
                                            "DllGetClassObject",
                                            "DllCanUnloadNow",
                                            "DllRegisterServer"};
    // A set drops duplicates silently, so a name typed twice in the list above would show here as
    // a count below 27.
    ASSERT_EQ(expected.size(), 27u);
    // Compares whole sets: a missing export fails, and so does an extra one, such as an internal
    // function that became visible. Adding to the interface means changing the list and the count
    // together.
    EXPECT_EQ(orva::mgmt::testing::ExportedSymbols(TESSMAR_CORE_PATH), expected);
}

}  // namespace

// Loading and releasing the children.
#include <gtest/gtest.h>

#include <string>

#include "childdriver/orva_api.h"
#include "mgmt/tests/layer_folder.h"
#include "mgmt/tests/routing_fixture.h"

namespace {

using orva::mgmt::testing::ChildLib;
using orva::mgmt::testing::ChildSet;
using orva::mgmt::testing::LayerFolder;

// One start-up: which libraries lie beside the layer, what each fake's start
// answers, and what the layer makes of it.
struct LoadCase {
    const char* what;
    // Decides which libraries are copied into the folder for this case.
    ChildSet libs;
    // One answer per slot, with child 1 first. An entry has no effect where the slot is empty or
    // the fake does not export the start.
    std::array<Orva_Err, 3> fakeLoadResults;
    Orva_Err expected;
    std::array<bool, 3> started;  // which fakes had their start called
};

// The cases fix these rules: children start in slot order, the first error stops the start and is
// returned, and a child without the library or the export in slot 2 or 3 is passed over. In the
// second case child 2 answers cverrHardwareFault, so child 3 is never started. If no child at all
// could be started, the answer is cverrDriverNotLoaded.
const LoadCase kLoadCases[] = {
    {"all three start",
     {ChildLib::Full, ChildLib::Full, ChildLib::Full},
     {0, 0, 0},
     0,
     {true, true, true}},
    {"first failure ends the start",
     {ChildLib::Full, ChildLib::Full, ChildLib::Full},
     {0, cverrHardwareFault, 0},
     cverrHardwareFault,
     {true, true, false}},
    {"the first child's failure is returned at once",
     {ChildLib::Full, ChildLib::Full, ChildLib::Full},
     {cverrTooManyLoadDriverCalls, 0, 0},
     cverrTooManyLoadDriverCalls,
     {true, false, false}},
    {"first child without the export, nothing else",
     {ChildLib::Empty, ChildLib::None, ChildLib::None},
     {0, 0, 0},
     cverrDriverNotLoaded,
     {false, false, false}},
    {"first child without the export, EM child starts",
     {ChildLib::Empty, ChildLib::Full, ChildLib::None},
     {0, 0, 0},
     0,
     {false, true, false}},
    {"missing EM child is skipped",
     {ChildLib::Full, ChildLib::None, ChildLib::Full},
     {0, 0, cverrCameraFault},
     cverrCameraFault,
     {true, false, true}},
};

TEST(LoadDriver, StartsTheChildrenInOrderUntilOneFails) {
    for (const LoadCase& c : kLoadCases) {
        SCOPED_TRACE(c.what);
        // A new folder for each case gives freshly loaded fakes, so their call counts start at
        // zero.
        LayerFolder folder(c.libs);
        const std::array<ChildLib, 3> libs = {c.libs.fireWire, c.libs.em, c.libs.usb};
        for (std::uint32_t child = 1; child <= 3; ++child) {
            // Fake records a test failure for a slot without a library, so empty slots are skipped
            // here and in the check below.
            if (libs[child - 1] == ChildLib::None) continue;
            folder.Fake(child)->loadResult = c.fakeLoadResults[child - 1];
        }
        EXPECT_EQ(LAYER_API(folder, Orva_LoadDriver)(), c.expected);
        for (std::uint32_t child = 1; child <= 3; ++child) {
            if (libs[child - 1] == ChildLib::None) continue;
            // A fake that lacks the export has nothing to record and so counts 0, just like one
            // that was never reached.
            EXPECT_EQ(CallsOf(*folder.Fake(child), "Orva_LoadDriver"), c.started[child - 1] ? 1 : 0)
                << "child " << child;
        }
    }
}

TEST(LoadDriver, WithOnlyTheFireWireChildServesItAlone) {
    LayerFolder folder({ChildLib::Real, ChildLib::None, ChildLib::None});
    EXPECT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    const auto messages = folder.DebugMessages();
    // One message is expected for each absent child, in slot order, and each names the path that
    // was tried.
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find(folder.ChildPath(2)), std::string::npos) << messages[0];
    EXPECT_NE(messages[1].find(folder.ChildPath(3)), std::string::npos) << messages[1];

    // Cameras of the other children find no child.
    Orva_Handle handle = 0;
    EXPECT_EQ(LAYER_API(folder, Orva_OpenCamera)(0x20000000, &handle), cverrDriverNotLoaded);
    // The failed open still gave out a handle record that names child 2. Closing it therefore
    // gives cverrDriverNotLoaded, not cverrHandleInvalid.
    EXPECT_EQ(LAYER_API(folder, Orva_CloseCamera)(handle), cverrDriverNotLoaded);
    EXPECT_EQ(LAYER_API(folder, Orva_OpenCamera)(0x30000000, &handle), cverrDriverNotLoaded);
    EXPECT_EQ(LAYER_API(folder, Orva_CloseCamera)(handle), cverrDriverNotLoaded);
}

TEST(LoadDriver, MissingFirstChildGivesDriverFaultAndLoadsNothingMore) {
    LayerFolder folder({ChildLib::None, ChildLib::Full, ChildLib::Full});
    EXPECT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrDriverFault);
    // Asked before any call of Fake, which would load the library itself and make this check
    // meaningless.
    EXPECT_FALSE(folder.IsChildLoaded(2));
    EXPECT_FALSE(folder.IsChildLoaded(3));
    const auto messages = folder.DebugMessages();
    // A single message shows that the layer gave up at slot 1; the other two libraries are there,
    // but it did not go on to them.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(folder.ChildPath(1)), std::string::npos) << messages[0];
    uint16_t major = 0, minor = 0;
    EXPECT_EQ(LAYER_API(folder, Orva_Version)(&major, &minor), cverrDriverNotLoaded);
}

TEST(LoadDriver, SecondLoadReturnsTheFireWireChildsAnswerAndStartsNoOtherChild) {
    LayerFolder folder({ChildLib::Real, ChildLib::Full, ChildLib::None});
    EXPECT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    // The real child refuses a second start, and since the first error ends the sequence, the fake
    // in slot 2 is not started again.
    EXPECT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrTooManyLoadDriverCalls);
    // Calling Fake here also keeps the library loaded, so its count can still be read after the
    // release below.
    EXPECT_EQ(CallsOf(*folder.Fake(2), "Orva_LoadDriver"), 1);
    // One release ends both loads.
    LAYER_API(folder, Orva_ReleaseDriver)();
    EXPECT_EQ(CallsOf(*folder.Fake(2), "Orva_ReleaseDriver"), 1);
}

TEST(ReleaseDriver, ReleasesEveryChildAndForgetsThem) {
    // Child 2 exports no release function, but its library must be unloaded like the others. Fake
    // is not called in this test, because a reference kept by the test would leave the library
    // loaded.
    LayerFolder folder({ChildLib::Full, ChildLib::Empty, ChildLib::Full});
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    LAYER_API(folder, Orva_ReleaseDriver)();
    EXPECT_FALSE(folder.IsChildLoaded(1));
    EXPECT_FALSE(folder.IsChildLoaded(2));
    EXPECT_FALSE(folder.IsChildLoaded(3));
    uint16_t major = 0, minor = 0;
    EXPECT_EQ(LAYER_API(folder, Orva_Version)(&major, &minor), cverrDriverNotLoaded);
}

TEST(ReleaseDriver, CallsEachChildsReleaseOnce) {
    LayerFolder folder({ChildLib::Full, ChildLib::Full, ChildLib::Full});
    // Taken before the load, so the fakes outlive the release.
    const std::array<orva::fakechild::State*, 3> fakes = {folder.Fake(1), folder.Fake(2),
                                                          folder.Fake(3)};
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    LAYER_API(folder, Orva_ReleaseDriver)();
    for (std::uint32_t child = 1; child <= 3; ++child) {
        EXPECT_EQ(CallsOf(*fakes[child - 1], "Orva_ReleaseDriver"), 1) << child;
        // Release must be the last thing each child hears; no call may follow it.
        EXPECT_STREQ(LastCall(*fakes[child - 1])->name, "Orva_ReleaseDriver") << child;
    }
}

TEST(ReleaseDriver, WithoutLoadCallsNoChild) {
    LayerFolder folder({ChildLib::Full, ChildLib::Full, ChildLib::Full});
    // LayerFolder's destructor depends on this too: it calls the release for every folder,
    // including those where no load took place.
    LAYER_API(folder, Orva_ReleaseDriver)();
    for (std::uint32_t child = 1; child <= 3; ++child) {
        EXPECT_EQ(folder.Fake(child)->callCount, 0u) << child;
    }
}

}  // namespace

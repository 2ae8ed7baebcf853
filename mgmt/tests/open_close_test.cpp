// Opening and closing cameras through the layer's handle records.
#include <gtest/gtest.h>

#include "childdriver/orva_api.h"
#include "mgmt/tests/layer_folder.h"
#include "mgmt/tests/routing_fixture.h"

namespace {

using namespace orva::mgmt::testing;
using orva::fakechild::FakeHandle;

class OpenClose : public ::testing::Test {
protected:
    void SetUp() override {
        for (std::uint32_t child = 1; child <= 3; ++child) {
            GiveCameras(*folder_.Fake(child), child, 2);
        }
        ASSERT_EQ(LAYER_API(folder_, Orva_LoadDriver)(), cverrSuccess);
    }

    Orva_Err Open(std::uint32_t id, Orva_Handle* handle) {
        return LAYER_API(folder_, Orva_OpenCamera)(id, handle);
    }
    Orva_Err Close(Orva_Handle handle) { return LAYER_API(folder_, Orva_CloseCamera)(handle); }
    const orva::fakechild::Call* Last(std::uint32_t child) {
        return LastCall(*folder_.Fake(child));
    }

    LayerFolder folder_{{ChildLib::Full, ChildLib::Full, ChildLib::Full}};
};

TEST_F(OpenClose, OpensTheTaggedChildsCameraAndClosesIt) {
    Orva_Handle handle = 0;
    ASSERT_EQ(Open(0x20000001, &handle), cverrSuccess);
    EXPECT_NE(handle, 0u);
    ASSERT_NE(Last(2), nullptr);
    EXPECT_STREQ(Last(2)->name, "Orva_OpenCamera");
    EXPECT_EQ(Last(2)->args[0], 1u);  // the child's own identifier
    EXPECT_EQ(folder_.Fake(2)->cameras[1].open, 1u);

    EXPECT_EQ(Close(handle), cverrSuccess);
    EXPECT_STREQ(Last(2)->name, "Orva_CloseCamera");
    EXPECT_EQ(Last(2)->args[0], FakeHandle(1));
    EXPECT_EQ(folder_.Fake(2)->cameras[1].open, 0u);
    // The record is gone.
    EXPECT_EQ(Close(handle), cverrHandleInvalid);
    EXPECT_EQ(CallsOf(*folder_.Fake(2), "Orva_CloseCamera"), 1);
}

TEST_F(OpenClose, HandlesOfDifferentCamerasAreDistinct) {
    Orva_Handle a = 0, b = 0, c = 0;
    ASSERT_EQ(Open(0x10000000, &a), cverrSuccess);
    ASSERT_EQ(Open(0x20000000, &b), cverrSuccess);
    ASSERT_EQ(Open(0x30000001, &c), cverrSuccess);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_EQ(Close(c), cverrSuccess);
    EXPECT_EQ(Last(3)->args[0], FakeHandle(1));
    EXPECT_EQ(Close(a), cverrSuccess);
    EXPECT_EQ(Last(1)->args[0], FakeHandle(0));
    EXPECT_EQ(Close(b), cverrSuccess);
}

TEST_F(OpenClose, IdentifierWithoutAChildTagIsRefused) {
    for (std::uint32_t id : {0x00000001u, 0x40000000u, 0xF0000000u, 0x0FFFFFFFu}) {
        Orva_Handle handle = 0xAAAAAAAA;
        EXPECT_EQ(Open(id, &handle), cverrInvalidCameraId) << std::hex << id;
        EXPECT_EQ(handle, 0xAAAAAAAAu);
    }
    for (std::uint32_t child = 1; child <= 3; ++child) {
        EXPECT_EQ(CallsOf(*folder_.Fake(child), "Orva_OpenCamera"), 0);
    }
}

TEST_F(OpenClose, NullHandlePointerIsRefused) {
    EXPECT_EQ(Open(0x10000000, nullptr), cverrInvalidParameterValue);
    EXPECT_EQ(CallsOf(*folder_.Fake(1), "Orva_OpenCamera"), 0);
}

TEST_F(OpenClose, CloseOfAHandleTheLayerDidNotGiveOutCallsNoChild) {
    Orva_Handle stale = 0;
    ASSERT_EQ(Open(0x10000000, &stale), cverrSuccess);
    ASSERT_EQ(Close(stale), cverrSuccess);
    for (Orva_Handle bad : {Orva_Handle{0}, stale, Orva_Handle{0xDEADBEEF}, FakeHandle(0)}) {
        EXPECT_EQ(Close(bad), cverrHandleInvalid) << std::hex << bad;
    }
    EXPECT_EQ(CallsOf(*folder_.Fake(1), "Orva_CloseCamera"), 1);
}

TEST_F(OpenClose, FailedOpenStillGivesOutARecord) {
    folder_.Fake(3)->openResult = cverrCameraFault;
    Orva_Handle handle = 0;
    EXPECT_EQ(Open(0x30000000, &handle), cverrCameraFault);
    ASSERT_NE(handle, 0u);
    // The cell holds no child handle: the child is asked about handle 0.
    EXPECT_EQ(Close(handle), cverrHandleInvalid);
    EXPECT_EQ(Last(3)->args[0], 0u);
    EXPECT_EQ(Close(handle), cverrHandleInvalid);
    EXPECT_EQ(CallsOf(*folder_.Fake(3), "Orva_CloseCamera"), 1);
}

// The child answers an open of a camera that is already open with 11 and
// that camera's handle; the record given out for the failed open must not
// reach the first user's camera.
TEST_F(OpenClose, ClosingAFailedOpenNeverClosesAnotherUsersCamera) {
    Orva_Handle first = 0;
    ASSERT_EQ(Open(0x20000000, &first), cverrSuccess);
    Orva_Handle second = 0;
    EXPECT_EQ(Open(0x20000000, &second), cverrInvalidCameraId);
    ASSERT_NE(second, 0u);
    ASSERT_NE(second, first);

    LAYER_API(folder_, Orva_Abort)(second);
    EXPECT_EQ(Last(2)->args[0], 0u);
    Close(second);
    EXPECT_EQ(Last(2)->args[0], 0u);
    EXPECT_EQ(folder_.Fake(2)->cameras[0].open, 1u);

    EXPECT_EQ(Close(first), cverrSuccess);
    EXPECT_EQ(Last(2)->args[0], FakeHandle(0));
    EXPECT_EQ(folder_.Fake(2)->cameras[0].open, 0u);
}

TEST(OpenCloseMissing, ChildWithoutTheFunctionsGivesDriverNotLoadedAndFreesTheRecord) {
    LayerFolder folder({ChildLib::Full, ChildLib::None, ChildLib::Empty});
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    for (std::uint32_t id : {0x20000000u, 0x30000000u}) {
        Orva_Handle handle = 0;
        EXPECT_EQ(LAYER_API(folder, Orva_OpenCamera)(id, &handle), cverrDriverNotLoaded);
        ASSERT_NE(handle, 0u);
        // The record names its child: calls on it find no function there.
        EXPECT_EQ(LAYER_API(folder, Orva_Abort)(handle), cverrDriverNotLoaded);
        EXPECT_EQ(LAYER_API(folder, Orva_CloseCamera)(handle), cverrDriverNotLoaded);
        EXPECT_EQ(LAYER_API(folder, Orva_CloseCamera)(handle), cverrHandleInvalid);
    }
    EXPECT_EQ(folder.Fake(1)->callCount, 1u);  // its start only
}

TEST(OpenCloseMissing, CloseWithoutTheChildsFunctionStillFreesTheRecord) {
    LayerFolder folder({ChildLib::Bare, ChildLib::None, ChildLib::None});
    GiveCameras(*folder.Fake(1), 1, 1);
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    Orva_Handle handle = 0;
    ASSERT_EQ(LAYER_API(folder, Orva_OpenCamera)(0x10000000, &handle), cverrSuccess);
    EXPECT_EQ(LAYER_API(folder, Orva_CloseCamera)(handle), cverrDriverNotLoaded);
    EXPECT_EQ(LAYER_API(folder, Orva_CloseCamera)(handle), cverrHandleInvalid);
}

}  // namespace

namespace {

// When the layer has no handle left to give out, a camera its child just
// opened is closed again rather than left open out of everyone's reach.
TEST_F(OpenClose, OpenWithNoHandleLeftLeavesTheCameraClosed) {
    Orva_Handle first = 0;
    ASSERT_EQ(Open(0x20000000, &first), cverrSuccess);
    // Failed opens of the same camera still take a record each, until none is left.
    Orva_Handle handle = 0;
    Orva_Err result = cverrSuccess;
    for (std::uint32_t i = 0; i < 0x10000 && result != cverrOutOfMemory; ++i) {
        result = Open(0x20000000, &handle);
    }
    ASSERT_EQ(result, cverrOutOfMemory);

    Orva_Handle unchanged = 0xAAAAAAAA;
    EXPECT_EQ(Open(0x20000001, &unchanged), cverrOutOfMemory);
    EXPECT_EQ(unchanged, 0xAAAAAAAAu);
    EXPECT_EQ(folder_.Fake(2)->cameras[1].open, 0u);
    EXPECT_STREQ(Last(2)->name, "Orva_CloseCamera");
    EXPECT_EQ(Last(2)->args[0], FakeHandle(1));

    // Closing a record makes room again.
    EXPECT_EQ(Close(first), cverrSuccess);
    EXPECT_EQ(Open(0x20000001, &handle), cverrSuccess);
    EXPECT_EQ(folder_.Fake(2)->cameras[1].open, 1u);
}

}  // namespace

/*
 * Checks the API's C entry points against a bus of fake cameras, after pinning the byte layout of
 * its public records and the mapping from camera status to API error. The driver tests share one
 * path: describe the cameras in bus.present, load the driver, list, open by position in the list,
 * then use the handle that open wrote. The order matters, because open accepts positions of the
 * latest listing, and a new listing can replace camera objects and so make old handles stale. A
 * test may end with the driver loaded or a camera open, since the fixture's TearDown releases the
 * driver.
 */
#include <cstddef>
#include <cstring>

#include "childdriver/api/tests/api_fixture.h"
#include "childdriver/api/api_checks.h"

namespace CV::testing {
namespace {

// These offsets are the binary contract with callers, so a member that is added, resized or
// reordered must fail here.
TEST(ApiRecords, SizesAndWordPositions) {
    EXPECT_EQ(sizeof(Orva_Settings), 260u);
    EXPECT_EQ(offsetof(Orva_Settings, data), 4u);
    Orva_Settings s{};
    // Word k of the record's private words sits at byte 4 + 4k.
    const auto byteOf = [&](int word) {
        // Measured from the start of the record, so the 4 bytes ahead of data are included: byte
        // 188 is word (188 - 4) / 4 = 46.
        return reinterpret_cast<const char*>(&s.data[word]) - reinterpret_cast<const char*>(&s);
    };
    EXPECT_EQ(byteOf(cvprmTweakRegister), 188);
    // Signed parameters are numbered from their own base word; base plus index must come to word
    // 49, as 4 + 4 * 49 = 200.
    EXPECT_EQ(byteOf(int{Orva_SettingsSignedWord} + int{cvprmS32RegulatedCoolingTemp}), 200);
    // A 64-bit parameter takes two words, hence the doubled index; the sum must be word 56, as 4 +
    // 4 * 56 = 228.
    EXPECT_EQ(byteOf(int{Orva_Settings64Word} + 2 * int{cvprm64NormIntensGain}), 228);
    EXPECT_EQ(byteOf(Orva_SettingsHandleWord), 244);
    EXPECT_EQ(byteOf(Orva_SettingsMarkerWord), 252);
    // The stamp is the last word, 63: it starts at byte 256 and ends at 260, the size of the whole
    // record.
    EXPECT_EQ(byteOf(Orva_SettingsStampWord), 256);

    // Four words of 4 bytes, then 40 bytes of reserved space from byte 16, make 56.
    EXPECT_EQ(sizeof(Orva_CamListItem), 56u);
    EXPECT_EQ(offsetof(Orva_CamListItem, cameraType), 4u);
    EXPECT_EQ(offsetof(Orva_CamListItem, uniqueId), 8u);
    EXPECT_EQ(offsetof(Orva_CamListItem, isOpen), 12u);
    EXPECT_EQ(offsetof(Orva_CamListItem, reserved), 16u);

    // The frame record holds a native pointer first; the words after it keep
    // their order and 16-bit pairing: word w sits 4 (w - 1) bytes after word 1.
    const struct {
        const char* field;
        std::size_t offset;
        std::size_t word;
    } frameWords[] = {
        {"format", offsetof(Orva_Frame, format), 2},
        {"width", offsetof(Orva_Frame, width), 3},
        {"height", offsetof(Orva_Frame, height), 4},
        {"size", offsetof(Orva_Frame, size), 5},
        {"bitDepth", offsetof(Orva_Frame, bitDepth), 6},
        {"bayerPattern", offsetof(Orva_Frame, bayerPattern), 7},
        {"errorCode", offsetof(Orva_Frame, errorCode), 8},
        {"timeStamp", offsetof(Orva_Frame, timeStamp), 9},
        {"cameraHandle", offsetof(Orva_Frame, cameraHandle), 10},
        {"reserved11", offsetof(Orva_Frame, reserved11), 11},
        {"binningMode", offsetof(Orva_Frame, binningMode), 12},
        {"isRtv", offsetof(Orva_Frame, isRtv), 13},
        {"colourPattern", offsetof(Orva_Frame, colourPattern), 14},
        {"reserved15", offsetof(Orva_Frame, reserved15), 15},
        {"reserved16", offsetof(Orva_Frame, reserved16), 16},
        {"driverIndex", offsetof(Orva_Frame, driverIndex), 17},
    };
    // Offsets are taken relative to word 1, so the check holds whatever the size of the pointer in
    // front. For example, driverIndex is word 17 and must lie 4 * 16 = 64 bytes after bufferSize.
    const std::size_t word1 = offsetof(Orva_Frame, bufferSize);
    for (const auto& f : frameWords) EXPECT_EQ(f.offset - word1, 4 * (f.word - 1)) << f.field;
    // bitDepth and frameNumber are the two 16-bit halves of word 6, so they lie 2 bytes apart and
    // the table above lists just one of them.
    EXPECT_EQ(offsetof(Orva_Frame, frameNumber) - offsetof(Orva_Frame, bitDepth), 2u);
}

// Two statuses, 0 and 15, count as success, and 7 and 24 share one error. The values from 1 on in
// the table, including the negative one, fall to the general error 16.
TEST(ApiStatus, CameraStatusTranslation) {
    const struct {
        CameraStatus status;
        Orva_Err result;
    } cases[] = {{0, 0}, {15, 0}, {7, 30}, {24, 30}, {25, 15}, {1, 16}, {3, 16}, {8, 16},
                 {9, 16}, {21, 16}, {-1, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(TranslateCameraStatus(c.status), c.result) << c.status;
    }
}

using ApiFrame = ApiTest;

TEST_F(ApiFrame, VersionsNeedTheDriverAndAllPointers) {
    // 77 is a value the driver does not report, so finding it afterwards shows that a refused call
    // left the output alone.
    uint16_t major = 77, minor = 77, build = 77;
    EXPECT_EQ(Orva_LibVersion(&major, &minor, &build), cverrDriverNotLoaded);
    EXPECT_EQ(Orva_Version(&major, &minor), cverrDriverNotLoaded);
    EXPECT_EQ(major, 77);

    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    // One null pointer among valid ones is enough for a refusal, even with the driver loaded.
    EXPECT_EQ(Orva_LibVersion(&major, nullptr, &build), cverrInvalidParameterValue);
    EXPECT_EQ(Orva_Version(nullptr, &minor), cverrInvalidParameterValue);
    EXPECT_EQ(Orva_LibVersion(&major, &minor, &build), cverrSuccess);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(build, 5);
    EXPECT_TRUE(Logged("Orva_LibVersion - Orva version is 2.0.5"));
    EXPECT_EQ(Orva_Version(&major, &minor), cverrSuccess);
    EXPECT_TRUE(Logged("Orva_Version - Orva version is 2.0"));
}

TEST_F(ApiFrame, LoadTwiceFailsAndReleaseReturnsToNotLoaded) {
    EXPECT_EQ(Orva_LoadDriver(), cverrSuccess);
    EXPECT_EQ(Orva_LoadDriver(), cverrTooManyLoadDriverCalls);
    EXPECT_TRUE(Logged("Orva_LoadDriver ending because Orva has already been loaded"));
    Orva_ReleaseDriver();
    Orva_CamListItem item{};
    uint32_t count = 1;
    EXPECT_EQ(Orva_ListCameras(&item, &count), cverrDriverNotLoaded);
    Orva_ReleaseDriver();  // not loaded: nothing happens
    EXPECT_EQ(Orva_LoadDriver(), cverrSuccess);
}

// The count is read as the capacity of the array and written back as the number of cameras found,
// which may be larger than the capacity.
TEST_F(ApiFrame, ListFillsItemsUpToCapacityAndReportsAllCameras) {
    bus.present = {{5, 111}, {13, 222}, {8, 333}};
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);

    Orva_CamListItem items[3];
    // Every byte is filled, so a word the driver skips still reads 0xABABABAB.
    std::memset(items, 0xAB, sizeof items);
    uint32_t count = 0;
    EXPECT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(items[0].cameraId, 0xABABABABu);  // capacity 0: nothing written
    EXPECT_TRUE(Logged("Orva_ListCameras - Found 3 cameras"));

    // Must be set again: the previous call left 3 here, which would now be taken as the capacity.
    count = 2;
    EXPECT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(items[1].cameraId, 1u);
    EXPECT_EQ(items[1].cameraType, 13u);
    EXPECT_EQ(items[1].uniqueId, 222u);
    EXPECT_EQ(items[1].isOpen, 0u);
    EXPECT_EQ(items[1].reserved[9], 0xABABABABu);  // reserved words untouched
    EXPECT_EQ(items[2].cameraId, 0xABABABABu);     // beyond the capacity
}

// The open camera moves from position 1 to 0 when the bus is listed again. Its uniqueId word is
// not written, so the caller's 4242 stays in place of the bus's 222, while the closed camera
// behind it gets its 111.
TEST_F(ApiFrame, ListKeepsOpenCamerasAndTheCallersUniqueIdForThem) {
    bus.present = {{5, 111}, {6, 222}};
    ASSERT_EQ(LoadAndList(), 2u);
    const Orva_Handle h = Open(1);

    Orva_CamListItem items[2];
    std::memset(items, 0, sizeof items);
    items[0].uniqueId = 4242;  // camera 0 after the relisting is the open one
    uint32_t count = 2;
    ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
    EXPECT_EQ(items[0].isOpen, 1u);
    EXPECT_EQ(items[0].cameraType, 6u);
    EXPECT_EQ(items[0].uniqueId, 4242u);
    EXPECT_EQ(items[1].uniqueId, 111u);
    EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);  // handle of the open camera still holds
}

// An enumeration error does not discard what was found: the count and the items are still written.
// Orva_ListCameras is called directly because the fixture's List expects success.
TEST_F(ApiFrame, ListReturnsTheEnumerationStatusWithTheListFilled) {
    bus.present = {{5, 111}};
    bus.enumerateResult = kCamHalFailure;
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    Orva_CamListItem item{};
    uint32_t count = 1;
    EXPECT_EQ(Orva_ListCameras(&item, &count), cverrDriverFault);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(item.uniqueId, 111u);
}

TEST_F(ApiFrame, OpenRefusesIdentifiersOutsideTheList) {
    ASSERT_EQ(LoadAndList(), 0u);
    Orva_Handle h = 0;
    EXPECT_EQ(Orva_OpenCamera(0, &h), cverrInvalidCameraId);
    bus.present = {{5, 1}, {5, 2}};
    ASSERT_EQ(List(), 2u);
    EXPECT_EQ(Orva_OpenCamera(2, &h), cverrInvalidCameraId);
    // The largest unsigned value would pass as -1 in a signed comparison, so it is tried besides
    // 2, the first position past the end.
    EXPECT_EQ(Orva_OpenCamera(0xFFFFFFFF, &h), cverrInvalidCameraId);
    EXPECT_EQ(h, 0u);
}

TEST_F(ApiFrame, OpeningAnOpenCameraFailsButWritesItsHandle) {
    bus.present = {{5, 1}};
    ASSERT_EQ(LoadAndList(), 1u);
    const Orva_Handle h = Open(0);
    EXPECT_TRUE(Logged("Orva_OpenCamera - Opened Fake camera"));
    Orva_Handle again = 0;
    EXPECT_EQ(Orva_OpenCamera(0, &again), cverrInvalidCameraId);
    EXPECT_EQ(again, h);
    EXPECT_TRUE(Logged("Orva_OpenCamera - Camera is already open"));
}

// The third value of the bus entry makes the fake's open fail. The failure must leave no record
// attached to the camera and no handle with the caller.
TEST_F(ApiFrame, FailedOpenLeavesTheCameraListedClosedAndWithoutRecord) {
    bus.present = {{5, 1, kCamHalFault}};
    ASSERT_EQ(LoadAndList(), 1u);
    Orva_Handle h = 0;
    EXPECT_EQ(Orva_OpenCamera(0, &h), cverrCameraFault);
    EXPECT_EQ(h, 0u);
    const auto camera = bus.Newest(1);
    EXPECT_FALSE(camera->IsCameraOpen());
    EXPECT_EQ(camera->GetRefCon(), nullptr);
}

TEST_F(ApiFrame, CloseOfACameraHeldByAnotherProcessIsRefusedUntouched) {
    bus.present = {{5, 1, kCamRefused}};
    ASSERT_EQ(LoadAndList(), 1u);
    Orva_Handle h = 0;
    EXPECT_EQ(Orva_OpenCamera(0, &h), cverrDriverFault);
    // The camera counts as open (by another process); its handle is the
    // listed camera's.
    const auto camera = bus.Newest(1);
    // The failed open is no source for a handle here, so it is computed from the listed camera
    // object.
    const Orva_Handle listed = HandleOfListed(0);
    EXPECT_EQ(Orva_CloseCamera(listed), cverrHandleInvalid);
    EXPECT_TRUE(Logged("Orva_CloseCamera - Another process has this camera open."));
    // Zero counts show that the refusal comes before any stop or close reaches the camera.
    EXPECT_EQ(camera->closes, 0);
    EXPECT_EQ(camera->stops, 0);
}

TEST_F(ApiFrame, CloseStopsClosesAndFreesTheRecord) {
    bus.present = {{5, 1}};
    ASSERT_EQ(LoadAndList(), 1u);
    const Orva_Handle h = Open(0);
    const auto camera = bus.Newest(1);
    // The record is attached to the camera by a successful open and must be gone after the close.
    EXPECT_NE(camera->GetRefCon(), nullptr);
    EXPECT_EQ(Orva_CloseCamera(h), cverrSuccess);
    EXPECT_EQ(camera->stops, 1);
    EXPECT_EQ(camera->closes, 1);
    EXPECT_EQ(camera->GetRefCon(), nullptr);
    EXPECT_TRUE(Logged("Orva_CloseCamera - Closed Fake camera"));
    EXPECT_EQ(Orva_CloseCamera(h), cverrHandleInvalid);  // closed: not open
}

// A handle belongs to a camera object, not to a position or a physical camera. The same camera at
// position 0 therefore gets a different handle once a listing has rebuilt its object.
TEST_F(ApiFrame, HandlesOfCamerasDroppedByAListingGoStale) {
    bus.present = {{5, 1}};
    ASSERT_EQ(LoadAndList(), 1u);
    const Orva_Handle h = Open(0);
    ASSERT_EQ(Orva_CloseCamera(h), cverrSuccess);
    ASSERT_EQ(List(), 1u);  // a new object for the closed camera
    EXPECT_EQ(Orva_CloseCamera(h), cverrHandleInvalid);
    Orva_Settings s{};
    EXPECT_EQ(Orva_ReadSettingsFromCam(h, &s), cverrHandleInvalid);
    const Orva_Handle fresh = Open(0);
    EXPECT_NE(fresh, h);
}

TEST_F(ApiFrame, MadeUpHandlesAreRefusedWithoutTouchingMemory) {
    bus.present = {{5, 1}};
    ASSERT_EQ(LoadAndList(), 1u);
    // A camera is kept open so that a valid handle exists and its near misses, one higher or with
    // the top bit flipped, can be told from it.
    const Orva_Handle h = Open(0);
    for (Orva_Handle bad : {Orva_Handle{0}, h + 1, h ^ 0x80000000u, Orva_Handle{0xFFFFFFFF},
                            Orva_Handle{0xDEADBEEF}}) {
        EXPECT_EQ(Orva_CloseCamera(bad), cverrHandleInvalid) << bad;
        EXPECT_EQ(Orva_SetStreaming(bad, 1), cverrHandleInvalid) << bad;
    }
}

TEST_F(ApiFrame, ReleaseClosesEveryCameraAndMakesHandlesStale) {
    bus.present = {{5, 1}, {6, 2}};
    ASSERT_EQ(LoadAndList(), 2u);
    const Orva_Handle h = Open(0);
    // Set directly on the fake, so that the stop made by the release has a visible effect.
    bus.Newest(1)->streaming = true;
    Orva_ReleaseDriver();
    // The open camera gets the whole close: streaming stopped, then closed.
    EXPECT_EQ(bus.Newest(1)->stops, 1);
    EXPECT_FALSE(bus.Newest(1)->streaming);
    EXPECT_EQ(bus.Newest(1)->closes, 1);
    // The second camera was listed but not opened: release closes it too, yet sends it no stop.
    EXPECT_EQ(bus.Newest(2)->stops, 0);
    EXPECT_EQ(bus.Newest(2)->closes, 1);
    EXPECT_EQ(bus.Newest(1)->GetRefCon(), nullptr);  // the record went with the camera
    // Loaded again so that the refusal below concerns the stale handle, not an unloaded driver.
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    EXPECT_EQ(Orva_CloseCamera(h), cverrHandleInvalid);
}

TEST_F(ApiFrame, UnpluggedCallbackIsAcceptedAndNeverCalled) {
    EXPECT_EQ(Orva_RegisterUnpluggedCallback(0, nullptr, nullptr), cverrDriverNotLoaded);
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    // Neither the made-up handle nor the null callback is rejected; just the driver being loaded
    // is required.
    EXPECT_EQ(Orva_RegisterUnpluggedCallback(12345, nullptr, nullptr), cverrSuccess);
}

TEST_F(ApiFrame, TranslateSettingsIsNeverSupported) {
    EXPECT_EQ(Orva_TranslateSettings(0, nullptr), cverrDriverNotLoaded);
    ASSERT_EQ(Orva_LoadDriver(), cverrSuccess);
    // The loaded check comes first; after it the answer is the same for null and for a real
    // record.
    EXPECT_EQ(Orva_TranslateSettings(0, nullptr), cverrNotSupported);
    Orva_Settings s{};
    EXPECT_EQ(Orva_TranslateSettings(99, &s), cverrNotSupported);
}

}  // namespace
}  // namespace CV::testing

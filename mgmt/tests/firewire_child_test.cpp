// The layer over the real FireWire child driver.
#include <gtest/gtest.h>

#include <vector>

#include "childdriver/orva_api.h"
#include "mgmt/tests/layer_folder.h"
#include "mgmt/tests/routing_fixture.h"

namespace {

using namespace orva::mgmt::testing;

// The layer's own library version can be read before any child is loaded, and a null output
// pointer is refused with cverrInvalidParameterValue. Orva_Version is different: it is answered by
// the FireWire child, so it gives cverrDriverNotLoaded until the load.
TEST(FireWireChild, VersionsBeforeAndAfterLoad) {
    LayerFolder folder({ChildLib::Real, ChildLib::None, ChildLib::None});
    uint16_t major = 0, minor = 0, build = 0;
    EXPECT_EQ(LAYER_API(folder, Orva_LibVersion)(&major, &minor, &build), cverrSuccess);
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(build, 5);
    EXPECT_EQ(LAYER_API(folder, Orva_LibVersion)(nullptr, &minor, &build),
              cverrInvalidParameterValue);
    EXPECT_EQ(LAYER_API(folder, Orva_Version)(&major, &minor), cverrDriverNotLoaded);

    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    // ChildExport gives null for a library that is not loaded, so the child can be asked directly
    // only after Orva_LoadDriver. Its own answer then serves as the reference, and no version
    // number of the child is fixed here.
    auto* childVersion =
        reinterpret_cast<decltype(Orva_Version)*>(folder.ChildExport(1, "Orva_Version"));
    ASSERT_NE(childVersion, nullptr);
    uint16_t childMajor = 0, childMinor = 0;
    ASSERT_EQ(childVersion(&childMajor, &childMinor), cverrSuccess);
    EXPECT_EQ(LAYER_API(folder, Orva_Version)(&major, &minor), cverrSuccess);
    EXPECT_EQ(major, childMajor);
    EXPECT_EQ(minor, childMinor);
}

// The FireWire child answers the format helpers for the whole layer.
TEST(FireWireChild, AnswersTheFormatHelpersAlsoBesideOtherChildren) {
    // The fakes in slots 2 and 3 export the whole API and could answer the helpers too; their zero
    // counts at the end show that they were not asked.
    LayerFolder folder({ChildLib::Real, ChildLib::Full, ChildLib::Full});
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    EXPECT_TRUE(LAYER_API(folder, Orva_is16bit)(cvfmtMono16));
    EXPECT_FALSE(LAYER_API(folder, Orva_is16bit)(cvfmtMono8));
    EXPECT_TRUE(LAYER_API(folder, Orva_isBayer)(cvfmtBayer8));
    EXPECT_TRUE(LAYER_API(folder, Orva_is3Color)(cvfmtRgb24));
    EXPECT_TRUE(LAYER_API(folder, Orva_isMonochrome)(cvfmtMono8));
    EXPECT_TRUE(LAYER_API(folder, Orva_isColor)(cvfmtBgrx32));
    // Sizes are width times height times bytes per pixel: 10 * 10 * 2 = 200 for Mono16, and 4 * 2
    // * 6 = 48 for Rgb48.
    EXPECT_EQ(LAYER_API(folder, Orva_CalcImageSize)(cvfmtMono16, 10, 10), 200u);
    EXPECT_EQ(LAYER_API(folder, Orva_CalcImageSize)(cvfmtRgb48, 4, 2), 48u);
    EXPECT_EQ(CallsOf(*folder.Fake(2), "Orva_is16bit"), 0);
    EXPECT_EQ(CallsOf(*folder.Fake(3), "Orva_CalcImageSize"), 0);
}

TEST(FireWireChild, FormatHelpersWithoutTheChildAnswerFalseAndZero) {
    // With slot 1 empty the load fails, yet the layer must still answer the calls below without a
    // child behind it.
    LayerFolder folder({ChildLib::None, ChildLib::None, ChildLib::None});
    EXPECT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrDriverFault);
    EXPECT_FALSE(LAYER_API(folder, Orva_is16bit)(cvfmtMono16));
    EXPECT_FALSE(LAYER_API(folder, Orva_isBayer)(cvfmtBayer8));
    EXPECT_EQ(LAYER_API(folder, Orva_CalcImageSize)(cvfmtMono16, 10, 10), 0u);
    Orva_Frame in{}, out{};
    // Index 3 names the third child for Orva_BayerToRgb, and that slot is empty too. The width of
    // 77 is a marker: the call reports success but must leave the output frame as it was.
    in.driverIndex = 3;
    out.width = 77;
    EXPECT_EQ(LAYER_API(folder, Orva_BayerToRgb)(0, &in, &out), cverrSuccess);
    EXPECT_EQ(out.width, 77u);
    // Unlike Orva_BayerToRgb, this call reports the absent child instead of claiming success.
    EXPECT_EQ(LAYER_API(folder, Orva_BayerZoomVert)(2, &in, &out), cverrDriverNotLoaded);
}

TEST(FireWireChild, MergedListCarriesTheChildTags) {
    LayerFolder folder({ChildLib::Real, ChildLib::Full, ChildLib::Full});
    // The cameras are set before the load because Fake loads the library itself and keeps it, so
    // the layer later meets the same state.
    GiveCameras(*folder.Fake(2), 2, 2);
    GiveCameras(*folder.Fake(3), 3, 1);
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);

    Orva_CamListItem list[16] = {};
    // The count goes in as the capacity of the list and comes back as the number of entries
    // filled.
    uint32_t count = 16;
    ASSERT_EQ(LAYER_API(folder, Orva_ListCameras)(list, &count), cverrSuccess);

    // The FireWire child's own list, as it stands now, comes first.
    auto* childList =
        reinterpret_cast<decltype(Orva_ListCameras)*>(folder.ChildExport(1, "Orva_ListCameras"));
    ASSERT_NE(childList, nullptr);
    Orva_CamListItem own[16] = {};
    uint32_t ownCount = 16;
    ASSERT_EQ(childList(own, &ownCount), cverrSuccess);
    // The simulated bus carries a camera of the FireWire child.
    ASSERT_GE(ownCount, 1u);
    // The three fake cameras must fit behind the child's own within the 16 entries, or the
    // comparison of counts below would not hold.
    ASSERT_LE(ownCount + 3, 16u);

    std::vector<uint32_t> expected;
    // The layer puts the child's number in the top four bits of the identifier, so camera 0 of
    // child 1 becomes 0x10000000 and camera 1 of child 2 becomes 0x20000001. The children follow
    // each other in slot order.
    for (uint32_t i = 0; i < ownCount; ++i) expected.push_back(0x10000000 | own[i].cameraId);
    for (uint32_t id : {0x20000000u, 0x20000001u, 0x30000000u}) expected.push_back(id);
    ASSERT_EQ(count, expected.size());
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(list[i].cameraId, expected[i]) << i;
}

// A camera of the real FireWire child through the layer: the record it reads
// carries the child's stamp beside the child's own words, and the stamped
// record serves the child's parameter calls and the send, whatever size word
// the application keeps in it.
TEST(FireWireChild, CameraSettingsPassThroughTheLayer) {
    LayerFolder folder({ChildLib::Real, ChildLib::Full, ChildLib::None});
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    Orva_CamListItem list[4] = {};
    uint32_t count = 4;
    ASSERT_EQ(LAYER_API(folder, Orva_ListCameras)(list, &count), cverrSuccess);
    ASSERT_GE(count, 1u);
    // Shifting out the lower 28 bits leaves the child's number; the rest of the test needs a
    // camera of child 1.
    ASSERT_EQ(list[0].cameraId >> 28, 1u);
    Orva_Handle handle = 0;
    ASSERT_EQ(LAYER_API(folder, Orva_OpenCamera)(list[0].cameraId, &handle), cverrSuccess);

    uint32_t type = 0;
    EXPECT_EQ(LAYER_API(folder, Orva_GetInfo)(handle, cvinfCameraType, &type), cverrSuccess);
    EXPECT_EQ(type, list[0].cameraType);
    Orva_Settings settings{};
    settings.size = Orva_SettingsSize;
    ASSERT_EQ(LAYER_API(folder, Orva_ReadSettingsFromCam)(handle, &settings), cverrSuccess);
    EXPECT_EQ(settings.size, Orva_SettingsSize);
    // The stamp is 0x0BEE0000 with the child's number in the top four bits, here 1. Later calls
    // that take only a record find their child through this word.
    EXPECT_EQ(settings.data[Orva_SettingsStampWord], 0x1BEE0000u);

    // From here the record holds a size other than the API's, as an application might keep it. The
    // calls must work all the same, and the 164 must still be there afterwards.
    settings.size = 164;
    uint32_t gain = 0;
    EXPECT_EQ(LAYER_API(folder, Orva_GetParam)(&settings, cvprmGain, &gain), cverrSuccess);
    // Writing back the gain that was just read avoids having to pick a value the camera might not
    // accept.
    EXPECT_EQ(LAYER_API(folder, Orva_SetParam)(&settings, cvprmGain, gain), cverrSuccess);
    EXPECT_EQ(LAYER_API(folder, Orva_SendSettingsToCam)(handle, &settings), cverrSuccess);
    EXPECT_EQ(settings.size, 164u);
    EXPECT_EQ(settings.data[Orva_SettingsStampWord], 0x1BEE0000u);

    EXPECT_EQ(LAYER_API(folder, Orva_CloseCamera)(handle), cverrSuccess);
    // Closing frees the layer's record of the handle, so the layer no longer accepts it.
    EXPECT_EQ(LAYER_API(folder, Orva_GetInfo)(handle, cvinfCameraType, &type), cverrHandleInvalid);
    EXPECT_EQ(folder.Fake(2)->callCount, 2u);  // its start and the listing
    LAYER_API(folder, Orva_ReleaseDriver)();
}

// Calls that go to the FireWire child get exactly its answer (or 8 where it
// does not export the function).
TEST(FireWireChild, SettingsCallsOfUnstampedRecordsGetTheChildsAnswer) {
    LayerFolder folder({ChildLib::Real, ChildLib::Full, ChildLib::None});
    ASSERT_EQ(LAYER_API(folder, Orva_LoadDriver)(), cverrSuccess);
    struct Call {
        const char* name;
        // Returns 0 when the layer and the child agree and 1 when they differ; it is not an error
        // code of the API. The lambdas below capture nothing, so they convert to this plain
        // function pointer.
        Orva_Err (*viaLayer)(LayerFolder&, Orva_Settings*);
    };
    const Call calls[] = {
        {"Orva_GetParam",
         [](LayerFolder& f, Orva_Settings* s) {
             uint32_t v = 0;
             auto* fn =
                 reinterpret_cast<decltype(Orva_GetParam)*>(f.ChildExport(1, "Orva_GetParam"));
             // When the child lacks the export there is nothing to call, and the layer is expected
             // to answer cverrDriverNotLoaded by itself.
             const Orva_Err direct = fn ? fn(s, cvprmGain, &v) : Orva_Err{cverrDriverNotLoaded};
             return LAYER_API(f, Orva_GetParam)(s, cvprmGain, &v) == direct ? 0u : 1u;
         }},
        {"Orva_AutoExpose",
         [](LayerFolder& f, Orva_Settings* s) {
             auto* fn =
                 reinterpret_cast<decltype(Orva_AutoExpose)*>(f.ChildExport(1, "Orva_AutoExpose"));
             const Orva_Err direct = fn ? fn(s, 0, 0, 64, 64) : Orva_Err{cverrDriverNotLoaded};
             return LAYER_API(f, Orva_AutoExpose)(s, 0, 0, 64, 64) == direct ? 0u : 1u;
         }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // The stamp word of a zeroed record names no child, which sends the call to the FireWire
        // child.
        Orva_Settings zero{};
        EXPECT_EQ(call.viaLayer(folder, &zero), 0u)
            << "the layer's answer differs from the child's";
        // The fake exports these functions, so a call routed there by mistake would be counted.
        EXPECT_EQ(CallsOf(*folder.Fake(2), call.name), 0);
    }
}

}  // namespace

// Parameter access and the sparse and range tables through the API, on the
// simulated cameras of the FireAPI set-up (camera 0 of the listing is a
// model 13 on adapter 0).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "childdriver/api/api_params.h"
#include "childdriver/api/api_state.h"
#include "childdriver/api/refcon.h"
#include "childdriver/api/tests/api_sim_fixture.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/orva_api.h"
#include "sim/orvacam/model_presets.h"

namespace CV::testing {
namespace {

// Opens camera 0 of the simulated set-up and runs the settings-record calls against it, taking
// most expected values from the camera's own getters so that they follow its limits. A record is
// edited by the set calls, corrected by preflight, sent to the camera and read back, and tests
// follow it through the record's words, the camera object, the simulator's commit count and the
// per-open record. The handle, camera and settings members are shared by the helpers and replaced
// together when a test switches to another model. The record must hold the marker and an open
// handle before the parameter calls accept it.
class ApiParams : public ApiSimTest {
protected:
    void SetUp() override {
        ApiSimTest::SetUp();
        // An ASSERT that fails inside the base SetUp returns from that function only, so the
        // failure has to be looked for here before the camera calls go on.
        if (HasFatalFailure()) return;
        Orva_CamListItem items[10];
        uint32_t count = 10;
        ASSERT_EQ(Orva_ListCameras(items, &count), cverrSuccess);
        ASSERT_EQ(Orva_OpenCamera(0, &handle), cverrSuccess);
        // The API hands out handles, so the concrete camera is fetched for its getters. The
        // pointer does not own the camera, and a null result means the camera behind the handle is
        // of another class.
        camera = dynamic_cast<CorvantaFWCamera*>(CameraOf(handle).get());
        ASSERT_NE(camera, nullptr);
        // A record built by hand needs its size, the handle and the marker. The remaining words
        // stay zero from the member's initializer, which is why tests that need sensible values
        // read the defaults first.
        settings.size = Orva_SettingsSize;
        settings.data[Orva_SettingsHandleWord] = handle;
        settings.data[Orva_SettingsMarkerWord] = ORVA_SETTINGS_MARKER;
    }

    // Replaces the set-up's cameras with the named preset alone and opens it
    // with a defaults record in settings.
    void OpenPresetAlone(const char* name) {
        // The lookup gives null for an unknown name. The ASSERT then leaves only this helper, and
        // the calling test goes on with the camera it had.
        const auto* preset = orva::sim::orvacam::FindModelPreset(name);
        ASSERT_NE(preset, nullptr);
        OpenDescribedAlone(*preset);
    }
    // The same with a camera of the given description.
    void OpenDescribedAlone(const orva::sim::orvacam::CameraDescription& description) {
        // The handle from SetUp is closed before the cameras are replaced. OpenAlone then sets
        // both handle and camera, so values taken from the earlier camera must not be reused after
        // this call.
        ASSERT_EQ(Orva_CloseCamera(handle), cverrSuccess);
        OpenAlone(description, handle, camera);
        if (HasFatalFailure()) return;
        ASSERT_EQ(Orva_ReadDefaultSettings(handle, &settings), cverrSuccess);
    }
    // Reads one plain 32-bit parameter from the shared record. The output starts as a pattern, so
    // a getter that reports success without writing shows up as 0xA5A5A5A5. EXPECT is used because
    // ASSERT cannot stand in a function that returns a value.
    uint32_t Get(Orva_Param key) {
        uint32_t v = 0xA5A5A5A5;
        EXPECT_EQ(Orva_GetParam(&settings, key, &v), cverrSuccess) << key;
        return v;
    }

    Orva_Handle handle = 0;
    CorvantaFWCamera* camera = nullptr;
    Orva_Settings settings{};
};

// The plain key takes microseconds, while the 64-bit words hold nanoseconds and are what the plain
// getter reads. Setting 5 therefore stores 5000, and the getter divides by 1000 and keeps the
// result within 1 to 0xFFFFFFFF.
TEST_F(ApiParams, ExposureIsStoredInNanosecondsAndReadBackInMicroseconds) {
    // The refusal tested next depends on this: 5 us is 5000 ns, which must lie below the camera's
    // minimum.
    ASSERT_GT(camera->GetMinExposure(), 5000u);
    // Below the minimum: stored anyway, refused with 2.
    EXPECT_EQ(Orva_SetParam(&settings, cvprmExposure, 5), cverrInvalidParameterValue);
    uint64_t ns = 0;
    ASSERT_EQ(Orva_GetParam64(&settings, cvprm64Exposure, &ns), cverrSuccess);
    EXPECT_EQ(ns, 5000u);
    // The plain word takes the refused value as well, so both forms agree even after
    // cverrInvalidParameterValue.
    EXPECT_EQ(settings.data[cvprmExposure], 5u);

    // The division rounds down, so one is added to get past the minimum: 10500 ns would give 10 +
    // 1 = 11 us, or 11000 ns.
    const uint32_t inRange = static_cast<uint32_t>(camera->GetMinExposure() / 1000 + 1);
    EXPECT_EQ(Orva_SetParam(&settings, cvprmExposure, inRange), cverrSuccess);
    EXPECT_EQ(Get(cvprmExposure), inRange);

    // Sub-microsecond exposures read back as 1; huge ones saturate.
    struct Case {
        uint64_t ns;
        uint32_t us;
    };
    // 1500 / 1000 gives 1, while 999 and 0 give 0 and are raised to 1. The fourth value divides to
    // exactly 0xFFFFFFFF, the largest result that fits, and ~0 / 1000 no longer fits and
    // saturates.
    for (const Case c : {Case{1500, 1}, Case{999, 1}, Case{0, 1},
                         Case{0xFFFFFFFFull * 1000 + 999, 0xFFFFFFFFu}, Case{~0ull, 0xFFFFFFFFu}}) {
        SCOPED_TRACE(c.ns);
        // The status is not looked at, because values outside the limits are stored too: 1500 ns
        // is below the minimum asserted at the start, yet the next line reads it back.
        Orva_SetParam64(&settings, cvprm64Exposure, c.ns);
        EXPECT_EQ(Get(cvprmExposure), c.us);
    }
    // Only the 64-bit words change through the 64-bit setter.
    EXPECT_EQ(settings.data[cvprmExposure], inRange);
}

// Whichever form sets the gain, it is kept as dB in the signed area. The raw code is converted on
// the way in, and the normalized form is computed from the dB value on the way out.
TEST_F(ApiParams, GainFormsShareOneSignedWord) {
    // The midpoint lies within the camera's range whatever its ends are, so the set has to
    // succeed.
    const uint32_t code = (camera->GetGainMin() + camera->GetGainMax()) / 2;
    ASSERT_EQ(Orva_SetParam(&settings, cvprmGain, code), cverrSuccess);
    const int32_t dB = camera->ConvertGainToNormGaindB(code);
    // The record's words are unsigned, so the cast brings back a negative dB value. Signed
    // parameters start at Orva_SettingsSignedWord, and the parameter's key is added to find its
    // word.
    EXPECT_EQ(static_cast<int32_t>(settings.data[Orva_SettingsSignedWord]), dB);
    EXPECT_EQ(Get(cvprmNormalizedGain), camera->ConvertNormGaindBToNormGain(dB));
    int32_t read = 0;
    ASSERT_EQ(Orva_GetParamS32(&settings, cvprmS32NormalizedGaindB, &read), cverrSuccess);
    // The signed getter rounds, so what it returns may differ from the word stored in the record.
    EXPECT_EQ(read, camera->RoundNormGaindB(dB));
    EXPECT_EQ(settings.data[cvprmGain], 0u);  // the plain word is never written
}

// Unknown keys, the count keys and parameters the camera lacks give cverrNotSupported, while a
// value outside a known key's range gives cverrInvalidParameterValue. The exposure is left out
// here because it is stored even when refused.
TEST_F(ApiParams, RefusalsLeaveTheRecordAndTheOutputAlone) {
    // This snapshot is compared byte for byte after the whole run of refusals, so a single word
    // written by one of them fails the test.
    const Orva_Settings before = settings;
    uint32_t out = 77;
    EXPECT_EQ(Orva_GetParam(&settings, cvprmTweakRegister, &out), cverrNotSupported);
    EXPECT_EQ(out, 77u);
    EXPECT_EQ(Orva_SetParam(&settings, cvprmParam32Count, 1), cverrNotSupported);
    EXPECT_EQ(Orva_GetParam(&settings, cvprmParam32Count, &out), cverrNotSupported);
    EXPECT_EQ(Orva_SetParam(&settings, cvprmShutterState, 1), cverrNotSupported);
    // One more than the sensor width is the first value past the limit. The cooling temperatures
    // below are tested in the same way, one step outside either end.
    EXPECT_EQ(Orva_SetParam(&settings, cvprmRoiWidth, camera->GetCCDWidth() + 1),
              cverrInvalidParameterValue);
    EXPECT_EQ(Orva_SetParam(&settings, cvprmTriggerType, 0xFFFF), cverrInvalidParameterValue);
    EXPECT_EQ(Orva_SetParam(&settings, cvprmImageFormat, 13), cverrInvalidParameterValue);
    // A binning value the camera does not offer is reported as not supported, unlike the
    // out-of-range values above, which are invalid.
    EXPECT_EQ(Orva_SetParam(&settings, cvprmBinning, 3), cverrNotSupported);
    EXPECT_EQ(Orva_SetParamS32(&settings, cvprmS32Count, 1), cverrNotSupported);
    EXPECT_EQ(Orva_SetParamS32(&settings, cvprmS32RegulatedCoolingTemp,
                               camera->GetMaxRegulatedCoolingTemp() + 1),
              cverrInvalidParameterValue);
    EXPECT_EQ(Orva_SetParamS32(&settings, cvprmS32RegulatedCoolingTemp,
                               camera->GetMinRegulatedCoolingTemp() - 1),
              cverrInvalidParameterValue);
    EXPECT_EQ(Orva_SetParam64(&settings, cvprm64Count, 1), cverrNotSupported);
    EXPECT_EQ(0, std::memcmp(&before, &settings, sizeof settings));
    // The lower limit itself is accepted, which shows that the range includes its ends and that
    // the refusal above was due to the one step below it.
    const int32_t coolest = camera->GetMinRegulatedCoolingTemp();
    EXPECT_EQ(Orva_SetParamS32(&settings, cvprmS32RegulatedCoolingTemp, coolest), cverrSuccess);
    EXPECT_EQ(static_cast<int32_t>(settings.data[Orva_SettingsSignedWord + std::uint32_t{cvprmS32RegulatedCoolingTemp}]),
              coolest);

    // The marker is cleared in a copy, so the shared record stays usable. Offset 0 is valid for
    // the key, so the missing marker alone causes the refusals. A null record is reported as an
    // invalid parameter, not as a bad structure.
    Orva_Settings noMarker = settings;
    noMarker.data[Orva_SettingsMarkerWord] = 0;
    EXPECT_EQ(Orva_SetParam(&noMarker, cvprmRoiX, 0), cverrBadSettingsStructure);
    EXPECT_EQ(Orva_GetParamMin(&noMarker, cvprmRoiX, &out), cverrBadSettingsStructure);
    EXPECT_EQ(Orva_SetParam(nullptr, cvprmRoiX, 0), cverrInvalidParameterValue);
}

// The limits reported by the min and max calls are those the setter enforces, and they come from
// the camera for the region, gain and exposure keys.
TEST_F(ApiParams, RangeKeysAreCheckedAgainstTheCamerasLimits) {
    const uint32_t width = camera->GetCCDWidth();
    EXPECT_EQ(Orva_SetParam(&settings, cvprmRoiWidth, width), cverrSuccess);
    EXPECT_EQ(settings.data[cvprmRoiWidth], width);
    // Offsets run from 0, so the last valid start is width - 1. Each key is checked alone: the
    // full width and a start at width - 1 are both accepted, although together they pass the
    // sensor's edge. Fitting the pair is left to preflight.
    EXPECT_EQ(Orva_SetParam(&settings, cvprmRoiX, width), cverrInvalidParameterValue);
    EXPECT_EQ(Orva_SetParam(&settings, cvprmRoiX, width - 1), cverrSuccess);

    struct Case {
        Orva_Param key;
        uint32_t min;
        uint32_t max;
    };
    // Image formats above 5 are offered only when a monochrome sensor (image format 1) is combined
    // with a filter wheel, so the upper limit is 12 or 5.
    const bool wheel = camera->GetCCDImageFormat() == 1 && camera->IsRGBFilterSupported();
    const Case cases[] = {
        {cvprmRoiX, 0, width - 1},
        {cvprmRoiY, 0, camera->GetCCDHeight() - 1},
        {cvprmRoiWidth, 1, width},
        {cvprmRoiHeight, 1, camera->GetCCDHeight()},
        {cvprmGain, camera->GetGainMin(), camera->GetGainMax()},
        {cvprmExposure, static_cast<uint32_t>(camera->GetMinExposure() / 1000),
         static_cast<uint32_t>(camera->GetMaxExposure() / 1000)},
        {cvprmImageFormat, 0, wheel ? 12u : 5u},
        {cvprmPostProcessGainRed, 10, 100000},
        {cvprmPostProcessBayerAlgorithm, 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        uint32_t min = 0, max = 0;
        EXPECT_EQ(Orva_GetParamMin(&settings, c.key, &min), cverrSuccess);
        EXPECT_EQ(Orva_GetParamMax(&settings, c.key, &max), cverrSuccess);
        EXPECT_EQ(min, c.min);
        EXPECT_EQ(max, c.max);
    }
    // The value 9 must survive both calls, as a refused limit query does not write its output.
    uint32_t out = 9;
    EXPECT_EQ(Orva_GetParamMin(&settings, cvprmParam32Count, &out), cverrNotSupported);
    EXPECT_EQ(Orva_GetParamMax(&settings, cvprmDoPostProcessing, &out), cverrNotSupported);
    EXPECT_EQ(out, 9u);
    uint64_t min64 = 0;
    // The 64-bit limit is in nanoseconds as the camera gives it, without the division by 1000 used
    // for the plain exposure key above.
    ASSERT_EQ(Orva_GetParam64Min(&settings, cvprm64Exposure, &min64), cverrSuccess);
    EXPECT_EQ(min64, camera->GetMinExposure());
    int32_t minS32 = 0;
    ASSERT_EQ(Orva_GetParamS32Min(&settings, cvprmS32AbsoluteOffset, &minS32), cverrSuccess);
    EXPECT_EQ(minS32, camera->GetAbsoluteOffsetMin());
}

// Support is a question to an open camera and takes the handle, whereas the table questions take a
// record. A no is given as cverrNotSupported, so callers have to compare with cverrSuccess.
TEST_F(ApiParams, SupportAndClassificationFollowTheTables) {
    EXPECT_EQ(Orva_IsParamSupported(handle, cvprmGain), cverrSuccess);
    EXPECT_EQ(Orva_IsParamSupported(handle, cvprmShutterState), cverrNotSupported);
    EXPECT_EQ(Orva_IsParamSupported(handle, cvprmParam32Count), cverrNotSupported);
    // Key 45 depends on the hardware: it is supported from hardware version 2 on.
    EXPECT_EQ(Orva_IsParamSupported(handle, 45),
              camera->GetHardwareVersion() >= 2 ? cverrSuccess : cverrNotSupported);
    EXPECT_EQ(Orva_IsParamS32Supported(handle, cvprmS32AbsoluteOffset), cverrSuccess);
    EXPECT_EQ(Orva_IsParam64Supported(handle, cvprm64Exposure), cverrSuccess);
    EXPECT_EQ(Orva_IsParam64Supported(handle, cvprm64Count), cverrNotSupported);

    // A key can have both kinds of table. The readout speed has a list and a range, and the list
    // decides which values may be set.
    EXPECT_EQ(Orva_IsSparseTable(&settings, cvprmReadoutSpeed), cverrSuccess);
    EXPECT_EQ(Orva_IsRangeTable(&settings, cvprmReadoutSpeed), cverrSuccess);
    // The exposure has a minimum and a maximum, but it is not classed as a range table. This
    // answer therefore does not tell whether the limit calls work.
    EXPECT_EQ(Orva_IsRangeTable(&settings, cvprmExposure), cverrNotSupported);
    EXPECT_EQ(Orva_IsSparseTable(&settings, cvprmRoiX), cverrNotSupported);
    EXPECT_EQ(Orva_IsRangeTable(&settings, cvprmRoiX), cverrSuccess);
    EXPECT_EQ(Orva_IsRangeTableS32(&settings, cvprmS32NormalizedGaindB), cverrSuccess);
    EXPECT_EQ(Orva_IsSparseTableS32(&settings, cvprmS32NormalizedGaindB), cverrNotSupported);
    EXPECT_EQ(Orva_IsSparseTable64(&settings, cvprm64Exposure), cverrNotSupported);

    // A closed camera: the support test refuses, the tables still answer.
    ASSERT_EQ(Orva_CloseCamera(handle), cverrSuccess);
    EXPECT_EQ(Orva_IsParamSupported(handle, cvprmGain), cverrHandleInvalid);
}

// The size argument carries the table's capacity in and the number of entries out. A short table
// is filled as far as it goes and the call then reports an invalid parameter.
TEST_F(ApiParams, SparseListsAreBoundedByTheCallersCapacity) {
    struct Case {
        int32_t capacity;
        Orva_Err result;
        int32_t size;
        uint32_t written;  // entries holding a list value
    };
    // The list has the four entries 1 to 4. Capacity 2 gets 1 and 2 with an error, 6 gets all four
    // and the size drops to 4, 0 succeeds without writing, and -1 is refused with the size left as
    // it was.
    const Case cases[] = {{0, cverrSuccess, 0, 0},
                          {-1, cverrNotSupported, -1, 0},
                          {2, cverrInvalidParameterValue, 2, 2},
                          {4, cverrSuccess, 4, 4},
                          {6, cverrSuccess, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        uint32_t table[8];
        // The pattern marks entries that were not written, so a write past the capacity shows up
        // in the comparison below.
        std::fill(std::begin(table), std::end(table), 0xEEEEEEEEu);
        int32_t size = c.capacity;
        EXPECT_EQ(Orva_GetParamSparseTable(&settings, cvprmPostProcessBayerAlgorithm, table, &size),
                  c.result);
        EXPECT_EQ(size, c.size);
        for (uint32_t i = 0; i < 8; ++i) {
            EXPECT_EQ(table[i], i < c.written ? i + 1 : 0xEEEEEEEEu) << i;
        }
    }
    uint32_t table[4];
    int32_t size = 4;
    EXPECT_EQ(Orva_GetParamSparseTable(&settings, cvprmRoiX, table, &size), cverrNotSupported);
    int32_t signedTable[4];
    size = 4;
    // A signed key without a list sets the size to 0, in contrast to the negative capacity above,
    // which comes back unchanged.
    EXPECT_EQ(Orva_GetParamSparseTableS32(&settings, 0, signedTable, &size), cverrNotSupported);
    EXPECT_EQ(size, 0);

    // The image formats as listed by the sensor kind and bit depth.
    uint32_t formats[20];
    size = 20;
    ASSERT_EQ(Orva_GetParamSparseTable(&settings, cvprmImageFormat, formats, &size), cverrSuccess);
    ASSERT_GE(size, 4);
    EXPECT_EQ(formats[0], 0u);
    // Format 1 is listed only for depths above 8 bits. With 8 bits the list goes from 0 straight
    // to 2.
    EXPECT_EQ(formats[1], camera->GetMaxBitDepth() > 8 ? 1u : 2u);
}

TEST_F(ApiParams, DefaultsCarryTheMarkerHandleSensorSizeAndDefaultWords) {
    Orva_Settings d;
    // The record starts full of 0x5A bytes, so a word the call does not set cannot pass for a zero
    // default.
    std::memset(&d, 0x5A, sizeof d);
    ASSERT_EQ(Orva_ReadDefaultSettings(handle, &d), cverrSuccess);
    EXPECT_EQ(d.size, 260u);
    EXPECT_EQ(d.data[Orva_SettingsMarkerWord], ORVA_SETTINGS_MARKER);
    EXPECT_EQ(d.data[Orva_SettingsHandleWord], handle);
    EXPECT_EQ(d.data[cvprmRoiWidth], camera->GetCCDWidth());
    EXPECT_EQ(d.data[cvprmRoiHeight], camera->GetCCDHeight());
    struct Word {
        uint32_t index;
        uint32_t value;
    };
    // Word 17 and the stamp word are expected to be 0 despite the fill, so the call clears words
    // that have no default of their own. The colour exposures here are microseconds: 28100 matches
    // the 28,100,000 ns checked below.
    for (const Word w : {Word{cvprmBinning, 1}, Word{cvprmExposureRed, 28100},
                         Word{cvprmExposureBlue, 34900}, Word{cvprmRoiX, 0}, Word{cvprmSyncb, 1},
                         Word{cvprmNormalizedGain, 1000000}, Word{cvprmPostProcessGainRed, 1160},
                         Word{cvprmPostProcessGainBlue, 1880}, Word{cvprmFan, 4},
                         Word{cvprmReadoutPort, 1}, Word{17, 0}, Word{Orva_SettingsStampWord, 0}}) {
        EXPECT_EQ(d.data[w.index], w.value) << w.index;
    }
    uint64_t exposure = 0;
    ASSERT_EQ(Orva_GetParam64(&d, cvprm64Exposure, &exposure), cverrSuccess);
    EXPECT_EQ(exposure, camera->GetDefaultExposure());
    EXPECT_EQ(Word64(d, cvprm64ExposureRed), 28'100'000u);
    EXPECT_EQ(Word64(d, cvprm64ExposureBlue), 34'900'000u);
    // Unity normalized gain in dB, the coolest regulated temperature.
    EXPECT_EQ(static_cast<int32_t>(d.data[Orva_SettingsSignedWord + std::uint32_t{cvprmS32NormalizedGaindB}]),
              camera->ConvertNormGainToNormGaindB(1'000'000));
    EXPECT_EQ(static_cast<int32_t>(d.data[Orva_SettingsSignedWord + std::uint32_t{cvprmS32RegulatedCoolingTemp}]),
              camera->GetMinRegulatedCoolingTemp());
    // A filled record is good for the parameter calls.
    uint32_t width = 0;
    ASSERT_EQ(Orva_GetParam(&d, cvprmRoiWidth, &width), cverrSuccess);
    EXPECT_EQ(width, camera->GetCCDWidth());
}

TEST_F(ApiParams, TheOpenKeepsACopyOfTheCamerasCurrentSettings) {
    const Orva_RefCon* refCon = RefConOf(*CameraOf(handle));
    ASSERT_NE(refCon, nullptr);
    // The copy has to be taken by value before the read below, because that read replaces the
    // settings kept in the per-open record.
    const Orva_Settings atOpen = LastSettingsOf(*refCon);
    Orva_Settings read{};
    read.data[17] = 0x1234;  // words without camera state keep what the caller had
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &read), cverrSuccess);
    EXPECT_EQ(read.data[17], 0x1234u);
    EXPECT_EQ(read.data[Orva_SettingsMarkerWord], ORVA_SETTINGS_MARKER);
    EXPECT_EQ(read.data[cvprmRoiWidth], camera->GetROIWidth());
    // The read replaces the copy; the copy made at the open held the same state.
    const Orva_Settings latest = LastSettingsOf(*refCon);
    EXPECT_EQ(0, std::memcmp(&read, &latest, sizeof read));
    // Word 17 is the one place where the read record was made to differ, so setting it to 0 must
    // make it equal to the copy from the open.
    read.data[17] = 0;
    EXPECT_EQ(0, std::memcmp(&read, &atOpen, sizeof read));
}

// Preflight corrects the record in place and reports success. A start beyond the sensor goes back
// to 0, then the size is cut to what is left from that start.
TEST_F(ApiParams, PreflightFitsTheRegionWithoutWrappingAround) {
    ASSERT_EQ(Orva_ReadDefaultSettings(handle, &settings), cverrSuccess);
    const uint32_t maxW = camera->GetROIMaxWidthForBinningMode(1);
    const uint32_t maxH = camera->GetROIMaxHeightForBinningMode(1);
    struct Case {
        uint32_t x, width, y, height;
        uint32_t fx, fwidth, fy, fheight;
    };
    // In the second case a start of 4 leaves maxW - 4. In the last one 2 + 0xFFFFFFFF wraps to 1
    // in 32 bits and would seem to fit, so the size has to be compared with the space left and not
    // through the sum.
    const Case cases[] = {
        {0, maxW, 0, maxH, 0, maxW, 0, maxH},                        // fits
        {4, maxW, 6, maxH, 4, maxW - 4, 6, maxH - 6},                // too far out
        {maxW + 1, 8, maxH + 1, 8, 0, 8, 0, 8},                      // start beyond
        {2, 0xFFFFFFFFu, 2, 0xFFFFFFFEu, 2, maxW - 2, 2, maxH - 2},  // sums past 32 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Each case works on a fresh copy, because preflight rewrites the record it is given.
        Orva_Settings s = settings;
        s.data[cvprmRoiX] = c.x;
        s.data[cvprmRoiWidth] = c.width;
        s.data[cvprmRoiY] = c.y;
        s.data[cvprmRoiHeight] = c.height;
        ASSERT_EQ(Orva_PreflightSettings(handle, &s), cverrSuccess);
        EXPECT_EQ(s.data[cvprmRoiX], c.fx);
        EXPECT_EQ(s.data[cvprmRoiWidth], c.fwidth);
        EXPECT_EQ(s.data[cvprmRoiY], c.fy);
        EXPECT_EQ(s.data[cvprmRoiHeight], c.fheight);
    }
}

TEST_F(ApiParams, PreflightClampsExposuresToTheCamerasLimits) {
    ASSERT_EQ(Orva_ReadDefaultSettings(handle, &settings), cverrSuccess);
    struct Case {
        uint64_t ns;
        uint64_t corrected;
    };
    const uint64_t min = camera->GetMinExposure(), max = camera->GetMaxExposure();
    // The limits themselves pass unchanged, and 0 and the largest 64-bit value are brought to the
    // nearer limit.
    for (const Case c : {Case{0, min}, Case{min, min}, Case{max, max}, Case{~0ull, max}}) {
        SCOPED_TRACE(c.ns);
        Orva_Settings s = settings;
        SetWord64(s, cvprm64Exposure, c.ns);
        // Clearing the captured log first ties the message check below to this preflight. A
        // message is expected only if the value was changed.
        capture.Clear();
        ASSERT_EQ(Orva_PreflightSettings(handle, &s), cverrSuccess);
        EXPECT_EQ(Word64(s, cvprm64Exposure), c.corrected);
        EXPECT_EQ(Logged("Exposure is now " + std::to_string(c.corrected)), c.ns != c.corrected);
    }
    // Without the marker the region is corrected, then the limits refuse.
    Orva_Settings s = settings;
    s.data[Orva_SettingsMarkerWord] = 0;
    s.data[cvprmRoiX] = camera->GetROIMaxWidthForBinningMode(1) + 1;
    EXPECT_EQ(Orva_PreflightSettings(handle, &s), cverrBadSettingsStructure);
    // The start was one past the maximum and is now 0, so a failing preflight can already have
    // altered the record. Callers that need the original must keep a copy.
    EXPECT_EQ(s.data[cvprmRoiX], 0u);
}

TEST_F(ApiParams, PreflightClampsTheColourExposuresOfFilterWheelCamerasOnly) {
    // Red starts below the minimum and blue above the maximum, which tests both limits in one
    // call. The lambda captures by reference, so after the switch of camera it uses the new
    // handle, settings and camera.
    const auto check = [&](bool wheel) {
        Orva_Settings s = settings;
        SetWord64(s, cvprm64ExposureRed, 0);
        SetWord64(s, cvprm64ExposureBlue, ~0ull);
        capture.Clear();
        ASSERT_EQ(Orva_PreflightSettings(handle, &s), cverrSuccess);
        // The main exposure's limits hold for the colour exposures too.
        EXPECT_EQ(Word64(s, cvprm64ExposureRed), wheel ? camera->GetMinExposure() : 0u);
        // Without a filter wheel even the largest value stays in the record and preflight still
        // succeeds, as such a camera's colour exposures are not looked at.
        EXPECT_EQ(Word64(s, cvprm64ExposureBlue), wheel ? camera->GetMaxExposure() : ~0ull);
        EXPECT_EQ(Logged("Red Exposure is now " + std::to_string(camera->GetMinExposure())), wheel);
        EXPECT_EQ(Logged("Blue Exposure is now " + std::to_string(camera->GetMaxExposure())), wheel);
    };
    ASSERT_EQ(Orva_ReadDefaultSettings(handle, &settings), cverrSuccess);
    ASSERT_TRUE(camera->IsRGBFilterSupported());
    check(true);
    OpenPresetAlone("BrevikRa");
    ASSERT_FALSE(camera->IsRGBFilterSupported());
    check(false);
}

// A Bayer pattern repeats every two pixels in both directions, so an odd start or size would shift
// or split it. Starts and sizes are rounded down to even: 3 to 2, 5 to 4 and 101 to 100.
TEST_F(ApiParams, PreflightKeepsBayerRegionsEven) {
    OpenPresetAlone("SabrelB");
    settings.data[cvprmRoiX] = 3;
    settings.data[cvprmRoiY] = 5;
    settings.data[cvprmRoiWidth] = 101;
    // Rounding 1 down would leave no rows, so the height is raised to 2 instead.
    settings.data[cvprmRoiHeight] = 1;
    ASSERT_EQ(Orva_PreflightSettings(handle, &settings), cverrSuccess);
    EXPECT_EQ(settings.data[cvprmRoiX], 2u);
    EXPECT_EQ(settings.data[cvprmRoiY], 4u);
    EXPECT_EQ(settings.data[cvprmRoiWidth], 100u);
    EXPECT_EQ(settings.data[cvprmRoiHeight], 2u);
    EXPECT_TRUE(Logged("Roi Width is now 100"));
}

// A send writes what differs from the camera's state and commits once. The simulator's commit
// counter makes this visible, since the API result is the same when nothing was written.
TEST_F(ApiParams, ASentExposureLandsWithOneCommitAndAResendCommitsNothing) {
    Orva_Settings s{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
    const uint64_t exposure = camera->GetMinExposure() * 2 + 1000;
    // If the camera already had this exposure, the send would have nothing to commit and the count
    // below would prove nothing.
    ASSERT_NE(exposure, camera->GetExposure());
    ASSERT_EQ(Orva_SetParam64(&s, cvprm64Exposure, exposure), cverrSuccess);

    const uint32_t before = cam0->Commits();
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_EQ(cam0->Commits(), before + 1);
    EXPECT_EQ(camera->GetExposure(), exposure);
    // Pending values are those written, applied ones those taken over by a commit. Their equality
    // shows that the commit came after the writes to these quadlets.
    for (uint32_t quadlet : {6u, 15u}) {
        EXPECT_EQ(cam0->AppliedControl(quadlet), cam0->PendingControl(quadlet)) << quadlet;
    }
    const Orva_RefCon* refCon = RefConOf(*CameraOf(handle));
    const Orva_Settings latest = LastSettingsOf(*refCon);
    // After a successful send the per-open record holds the sent settings as its latest copy.
    EXPECT_EQ(0, std::memcmp(&s, &latest, sizeof s));
    EXPECT_FALSE(refCon->settingsSent);

    // The same record goes out again. The camera already matches it, so the count stays where the
    // first send left it.
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_EQ(cam0->Commits(), before + 1);

    // Post-processing and tweak words reach the per-open record, not the camera.
    s.data[cvprmDoPostProcessing] = 1;
    s.data[cvprmPostProcessGainRed] = 1234;
    s.data[cvprmTweakRegister] = 0x90000005;
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_EQ(cam0->Commits(), before + 1);
    EXPECT_TRUE(refCon->doPostProcessing);
    // The flag comes back as 1 although no commit took place, so the read takes it from the
    // per-open record.
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
    EXPECT_EQ(s.data[cvprmDoPostProcessing], 1u);
}

TEST_F(ApiParams, ARegionSentWhileStreamingIsCommittedAndStreamingGoesOn) {
    Orva_Settings s{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
    ASSERT_EQ(Orva_SetStreaming(handle, 1), cverrSuccess);
    // Half the current width is sure to change the geometry, which is what interrupts a running
    // stream.
    const uint32_t width = camera->GetROIWidth() / 2;
    s.data[cvprmRoiWidth] = width;
    const uint32_t before = cam0->Commits();
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    // The new geometry stopped the stream; the commit started it again.
    EXPECT_TRUE(camera->IsCameraStreaming());
    EXPECT_EQ(camera->GetROIWidth(), width);
    EXPECT_EQ(s.data[cvprmRoiWidth], width);
    // The count has only a lower bound here, because stopping and starting the stream may add
    // commits of their own.
    EXPECT_GT(cam0->Commits(), before);
    EXPECT_EQ(Orva_SetStreaming(handle, 0), cverrSuccess);
}

TEST_F(ApiParams, ColourFormatsOnAMonochromeSensorCycleTheWheel) {
    ASSERT_EQ(camera->GetCCDImageFormat(), 1u);
    Orva_Settings s{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
    // Red and blue are given different multiples of the main exposure, so swapped colours or a
    // copied main value would show.
    const uint64_t main = camera->GetMinExposure() * 3;
    SetWord64(s, cvprm64Exposure, main);
    SetWord64(s, cvprm64ExposureRed, main * 2);
    SetWord64(s, cvprm64ExposureBlue, main * 4);

    // Format 9 makes the camera cycle the wheel, and only then do the record's colour exposures
    // reach it.
    s.data[cvprmImageFormat] = 9;
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_TRUE(camera->GetRGBFilterCycleMode());
    EXPECT_EQ(camera->GetRGBFilterRedExposure(), main * 2);
    EXPECT_EQ(camera->GetRGBFilterBlueExposure(), main * 4);

    // Without cycling the colour exposures follow the main one.
    s.data[cvprmImageFormat] = 3;
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_FALSE(camera->GetRGBFilterCycleMode());
    // The test does not touch the colour words for this send. The change of format alone makes the
    // camera take the main exposure for both colours.
    EXPECT_EQ(camera->GetRGBFilterRedExposure(), main);
    EXPECT_EQ(camera->GetRGBFilterBlueExposure(), main);
}

// Fetches a key's list as a vector, so that length and order are compared in one step. The size
// goes in as the capacity of 30 and comes back as the count. A negative count is treated as 0,
// since it would make an invalid iterator range.
std::vector<uint32_t> SparseList(Orva_Settings& s, Orva_Param key) {
    uint32_t table[30];
    int32_t size = 30;
    EXPECT_EQ(Orva_GetParamSparseTable(&s, key, table, &size), cverrSuccess);
    return std::vector<uint32_t>(table, table + std::max(size, 0));
}

TEST_F(ApiParams, ImageFormatListsFollowTheSensorAndBitDepth) {
    ASSERT_GT(camera->GetMaxBitDepth(), 8u);  // monochrome with filter wheel
    // The monochrome sensor lacks formats 4 and 5, and the filter wheel adds 6 to 12.
    EXPECT_EQ(SparseList(settings, cvprmImageFormat),
              (std::vector<uint32_t>{0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12}));
    EXPECT_EQ(SparseList(settings, cvprmPostProcessImageFormat),
              (std::vector<uint32_t>{0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 12}));

    OpenPresetAlone("SabrelB");  // Bayer
    const bool deep = camera->GetMaxBitDepth() > 8;
    using List = std::vector<uint32_t>;
    // An 8-bit Bayer sensor loses formats 1 and 3 here, and 5 and 10 as well in the processed
    // list. Formats 6 and 7 appear in neither list.
    const List formats = deep ? List{0, 1, 2, 3, 4, 5} : List{0, 2, 4, 5};
    const List processed =
        deep ? List{0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12} : List{0, 2, 4, 8, 9, 11, 12};
    EXPECT_EQ(SparseList(settings, cvprmImageFormat), formats);
    EXPECT_EQ(SparseList(settings, cvprmPostProcessImageFormat), processed);
}

// The top hex digit of the word picks the register and the low part holds the value. Digit 1 with
// 0x0A stores 10 * 1000 = 10000 in the low 16 bits of the quadlet.
TEST_F(ApiParams, TheTweakWordPicksARegisterAndItsValue) {
    ASSERT_TRUE(camera->IsTweekingRegisterSupported());
    constexpr uint32_t kSubCpQuadlet = 34;
    Orva_Settings s{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
    s.data[cvprmTweakRegister] = 0x1000000A;  // SUB CP, 10 (in thousands)
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_EQ(cam0->PendingControl(kSubCpQuadlet) & 0xFFFF, 10000u);
    // Digit 9 selects nothing and the send still succeeds. Had the word reached the same register,
    // its value 7 would have replaced the 10000.
    s.data[cvprmTweakRegister] = 0x90000007;  // no register
    ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_EQ(cam0->PendingControl(kSubCpQuadlet) & 0xFFFF, 10000u);
}

// A send is recorded only once its setters have gone through. After a failure there is no commit,
// and both the per-open flag and the last copy keep their earlier values.
TEST_F(ApiParams, AFailingSetterEndsTheSendAndKeepsTheLastRecord) {
    Orva_Settings s{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
    const Orva_RefCon* refCon = RefConOf(*CameraOf(handle));
    const Orva_Settings last = LastSettingsOf(*refCon);
    s.data[cvprmTriggerType] = 99;  // no such trigger mode
    // This word is valid by itself, so if the flag were taken over it would show that the send
    // went on after the trigger setter failed.
    s.data[cvprmDoPostProcessing] = 1;
    const uint32_t before = cam0->Commits();
    EXPECT_NE(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
    EXPECT_EQ(cam0->Commits(), before);
    EXPECT_FALSE(refCon->settingsSent);
    EXPECT_FALSE(refCon->doPostProcessing);
    const Orva_Settings latest = LastSettingsOf(*refCon);
    EXPECT_EQ(0, std::memcmp(&last, &latest, sizeof last));
}

TEST_F(ApiParams, SendRefusesRecordsWithoutTheMarker) {
    Orva_Settings s{};
    ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
    // The record is otherwise fresh from the camera, so the cleared marker is the only reason left
    // for the refusal.
    s.data[Orva_SettingsMarkerWord] = 0;
    const uint32_t before = cam0->Commits();
    EXPECT_EQ(Orva_SendSettingsToCam(handle, &s), cverrBadSettingsStructure);
    EXPECT_EQ(cam0->Commits(), before);
}

TEST_F(ApiParams, PreflightSlowsSixteenBitReadoutOfVersionZeroCamerasTo10MHz) {
    struct Case {
        uint32_t format;
        uint32_t speed;
        uint32_t corrected;  // by a camera streaming with version 0
    };
    // Speed code 0 is 20 MHz, 1 is 10 MHz and 2 is 5 MHz. The 16-bit formats go from 0 to 1, the
    // 8-bit ones keep 0, and a 16-bit format at code 2 is already slower than 10 MHz and stays.
    const Case cases[] = {
        {cvfmtRaw16, 0, 1},  {cvfmtMono16, 0, 1},    {cvfmtBayer16, 0, 1}, {cvfmtRgbPlane16, 0, 1},
        {cvfmtRgb48, 0, 1},  {cvfmtMono8, 0, 0},     {cvfmtRgb24, 0, 0},   {cvfmtMono16, 2, 2},
    };
    const auto check = [&](bool versionZero) {
        for (const Case& c : cases) {
            // Packs both inputs into one number for the failure message: format 2 at speed 1 would
            // read 21.
            SCOPED_TRACE(c.format * 10 + c.speed);
            Orva_Settings s = settings;
            s.data[cvprmImageFormat] = c.format;
            s.data[cvprmReadoutSpeed] = c.speed;
            capture.Clear();
            ASSERT_EQ(Orva_PreflightSettings(handle, &s), cverrSuccess);
            const uint32_t expected = versionZero ? c.corrected : c.speed;
            EXPECT_EQ(s.data[cvprmReadoutSpeed], expected);
            EXPECT_EQ(Logged("Readout speed is now 10MHz"), expected != c.speed);
        }
    };
    ASSERT_EQ(Orva_ReadDefaultSettings(handle, &settings), cverrSuccess);
    ASSERT_NE(camera->GetStreamingVersion(), 0u);
    check(false);

    // The preset is copied, so changing its streaming version does not touch the shared
    // description.
    auto description = *orva::sim::orvacam::FindModelPreset("AldrenKc");
    description.streamingVersion = 0;
    OpenDescribedAlone(description);
    ASSERT_EQ(camera->GetStreamingVersion(), 0u);
    check(true);
}

// The mode asked for in the record decides which region applies, not the mode the camera is in.
// The two halves set them against each other in both directions.
TEST_F(ApiParams, PreflightFitsRtvRecordsToTheRtvRegionAndOthersToTheWholeSensor) {
    OpenPresetAlone("Vantrel");
    ASSERT_TRUE(camera->IsRTVModeSupported());
    ASSERT_FALSE(camera->GetRTVMode());
    const uint32_t rtvWidth = camera->GetROIMaxWidthForRTVMode();
    const uint32_t rtvHeight = camera->GetROIMaxHeightForRTVMode();
    // The RTV region must be lower than the sensor, or both halves would expect the same height
    // and could not be told apart.
    ASSERT_LT(rtvHeight, camera->GetCCDHeight());

    // Asking for RTV mode: no binning, and the RTV region.
    Orva_Settings s = settings;
    s.data[cvprmCameraMode] = 1;
    // RTV mode works without binning, so preflight has to bring these three words back to 1 before
    // it fits the region.
    s.data[cvprmBinning] = s.data[cvprmHorizontalBinning] = s.data[cvprmVerticalBinning] = 2;
    ASSERT_EQ(Orva_PreflightSettings(handle, &s), cverrSuccess);
    EXPECT_EQ(s.data[cvprmBinning], 1u);
    EXPECT_EQ(s.data[cvprmHorizontalBinning], 1u);
    EXPECT_EQ(s.data[cvprmVerticalBinning], 1u);
    EXPECT_EQ(s.data[cvprmRoiWidth], rtvWidth);
    EXPECT_EQ(s.data[cvprmRoiHeight], rtvHeight);
    EXPECT_TRUE(Logged("Roi Height is now " + std::to_string(rtvHeight)));

    // A camera in RTV mode and a record without it: the region is fitted to
    // the sensor outside RTV mode, and the camera stays in RTV mode.
    ASSERT_EQ(camera->SetRTVMode(true), kCamSuccess);
    s = settings;
    s.data[cvprmCameraMode] = 0;
    s.data[cvprmRoiY] = 0;
    // The full sensor height would be cut to the RTV height if the camera's current mode were used
    // for the fitting.
    s.data[cvprmRoiHeight] = camera->GetCCDHeight();
    ASSERT_EQ(Orva_PreflightSettings(handle, &s), cverrSuccess);
    EXPECT_EQ(s.data[cvprmRoiHeight], camera->GetCCDHeight());
    // Preflight must not leave the camera in another mode, even though the limits it needs are
    // those outside RTV mode.
    EXPECT_TRUE(camera->GetRTVMode());
}

struct ReadoutCase {
    const char* preset;
    std::vector<uint32_t> codes;  // of the camera's frequencies, its last one first
    uint32_t max;                 // the code of its first frequency
};

// GoogleTest finds this by argument-dependent lookup and names the preset in its output, where it
// would otherwise print the raw bytes of the struct.
void PrintTo(const ReadoutCase& c, std::ostream* os) { *os << c.preset; }

class ApiReadoutSpeeds : public ApiParams, public ::testing::WithParamInterface<ReadoutCase> {};

// Codes are not in order of frequency, so the range only reports the code of the first frequency
// and can be lower than a listed code. AldrenKgl lists 8, 0 and 1 with a maximum of 1.
TEST_P(ApiReadoutSpeeds, AreListedFromTheLastFrequencyWithTheFirstOnesCodeAsMaximum) {
    OpenPresetAlone(GetParam().preset);
    const std::vector<uint32_t>& codes = GetParam().codes;
    EXPECT_EQ(SparseList(settings, cvprmReadoutSpeed), codes);
    uint32_t min = 99, max = 99;
    EXPECT_EQ(Orva_GetParamMin(&settings, cvprmReadoutSpeed, &min), cverrSuccess);
    EXPECT_EQ(Orva_GetParamMax(&settings, cvprmReadoutSpeed, &max), cverrSuccess);
    EXPECT_EQ(min, 0u);
    EXPECT_EQ(max, GetParam().max);
    // The list, not the range, decides what may be set.
    for (const uint32_t code : {0u, 1u, 2u, 3u, 7u, 8u}) {
        SCOPED_TRACE(code);
        const bool listed = std::find(codes.begin(), codes.end(), code) != codes.end();
        EXPECT_EQ(Orva_SetParam(&settings, cvprmReadoutSpeed, code),
                  listed ? cverrSuccess : cverrInvalidParameterValue);
    }
}

// Frequencies are in MHz in the camera's order, and the codes run backwards through them. For
// BrevikRb, 40, 10, 20 is listed as 20, 10, 40, which gives 0, 1, 7. The lambda turns the preset
// into the test's name, so preset names here must be letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Sim, ApiReadoutSpeeds,
                         ::testing::Values(ReadoutCase{"AldrenKa", {0, 1, 2, 3}, 3},   // 2.5, 5, 10, 20
                                           ReadoutCase{"AldrenKf", {0, 1, 2}, 2},      // 5, 10, 20
                                           ReadoutCase{"BrevikRb", {0, 1, 7}, 7},      // 40, 10, 20
                                           ReadoutCase{"AldrenKgl", {8, 0, 1}, 1}),    // 10, 20, 30
                         [](const auto& info) { return std::string(info.param.preset); });

TEST_F(ApiParams, ASentReadoutSpeedReachesTheCameraAndReadsBackAsItsCode) {
    // The sequence goes from 10 to 20 MHz and back, so the speed has to change in both directions
    // and a setter that does nothing fails.
    for (const uint32_t code : {1u, 0u, 1u}) {  // 10, 20, 10 MHz
        SCOPED_TRACE(code);
        Orva_Settings s{};
        ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &s), cverrSuccess);
        s.data[cvprmReadoutSpeed] = code;
        ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
        EXPECT_EQ(camera->GetReadoutFrequency(), code == 1 ? 10.0f : 20.0f);
        EXPECT_EQ(s.data[cvprmReadoutSpeed], code);
        // The read goes into a zeroed record, so a code of 1 can only have come from the camera.
        Orva_Settings read{};
        ASSERT_EQ(Orva_ReadSettingsFromCam(handle, &read), cverrSuccess);
        EXPECT_EQ(read.data[cvprmReadoutSpeed], code);
    }
}

// The default format follows the format sent last, 16-bit or 8-bit Bayer, and not the sensor's
// maximum depth, which stays above 8 throughout.
TEST_F(ApiParams, DefaultsOfAColourCameraFollowItsBitDepthAndSwitchPostProcessingOff) {
    OpenPresetAlone("SabrelB");
    ASSERT_GT(camera->GetMaxBitDepth(), 8u);
    Orva_RefCon* refCon = RefConOf(*CameraOf(handle));
    ASSERT_NE(refCon, nullptr);
    struct Case {
        uint32_t sent;  // format word of the record sent before
        uint32_t format;
    };
    for (const Case c : {Case{cvfmtBayer16, cvfmtBayer16}, Case{cvfmtBayer8, cvfmtBayer8}}) {
        SCOPED_TRACE(c.sent);
        Orva_Settings s = settings;
        s.data[cvprmImageFormat] = c.sent;
        s.data[cvprmDoPostProcessing] = 1;
        ASSERT_EQ(Orva_SendSettingsToCam(handle, &s), cverrSuccess);
        // The flag has to be on before the defaults are read, otherwise its being off afterwards
        // would prove nothing.
        ASSERT_TRUE(refCon->doPostProcessing);
        Orva_Settings d;
        ASSERT_EQ(Orva_ReadDefaultSettings(handle, &d), cverrSuccess);
        EXPECT_EQ(d.data[cvprmImageFormat], c.format);
        EXPECT_EQ(d.data[cvprmPostProcessBayerAlgorithm], 4u);
        EXPECT_EQ(d.data[cvprmPostProcessImageFormat], uint32_t{cvfmtRgb24});
        EXPECT_EQ(d.data[cvprmDoPostProcessing], 0u);
        // Reading the defaults is more than a query: it also switches off post-processing in the
        // per-open record. That is why each round sends the flag again.
        EXPECT_FALSE(refCon->doPostProcessing);
    }
}

}  // namespace
}  // namespace CV::testing

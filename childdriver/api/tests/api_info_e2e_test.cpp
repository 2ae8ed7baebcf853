// Info keys, the serial and model texts, the placeholders and the factory
// register access through the API, on simulated cameras of several models.
// Expected values come from the simulated camera's description.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "childdriver/api/api_state.h"
#include "childdriver/api/refcon.h"
#include "childdriver/api/tests/api_sim_fixture.h"
#include "childdriver/fwcamera/camera_factory.h"
#include "childdriver/fwcamera/corvanta_fw_camera.h"
#include "childdriver/fwcamera/model_camera.h"
#include "childdriver/orva_api.h"
#include "platform/debug_output/debug_output.h"
#include "sim/orvacam/model_presets.h"

namespace CV::testing {
namespace {

namespace cam = orva::sim::orvacam;
namespace capability = cam::capability;

// Opens simulated cameras built from model presets and compares the API's answers with the
// descriptions those cameras were built from. The parameterised test walks KeyTable for each entry
// of CameraCases, so a new model or key takes one more entry there. The later tests take sizes,
// log lines, texts and register transfers one by one, working on the handle and camera that
// OpenAlone fills in the fixture. Outputs are preloaded with kUntouched, which tells a written 0
// from an output left alone.
constexpr uint32_t kUntouched = 0xA5A5A5A5;
// Each of these bits has its own row in KeyTable; a bit added here needs a row there to be
// checked.
constexpr uint32_t kAllCapabilities =
    capability::kHighSensitivity | capability::kBlackout | capability::kFanControl |
    capability::kRegulatedCooling | capability::kEmGain | capability::kShutterCloseDelay |
    capability::kDither | capability::kHighGain | capability::kVClock;
// Configuration quadlets the presets leave at 0.
constexpr uint32_t kIntensifierModelQuadlet = 32;
constexpr uint32_t kTriggerDelayResolutionQuadlet = 38;
// The CCD type test composes this quadlet with the CCD model in the upper 16 bits and the sensor
// kind starting at bit 8.
constexpr uint32_t kSensorQuadlet = 17;

class ApiInfo : public ApiSimTest {
protected:
    // gtest constructs the fixture before it runs SetUp, so the switch is already in the list when
    // set-up code starts.
    ApiInfo() { logSwitches.push_back("outputGetInfo"); }

    // This overload hides the base class's three-argument one, hence the qualified call. It fills
    // handle and camera, which the other helpers rely on.
    void OpenAlone(const cam::CameraDescription& description) {
        ApiSimTest::OpenAlone(description, handle, camera);
    }
    // A failed assertion returns from this helper alone, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE to stop the test as well.
    void OpenPreset(const char* name) {
        const cam::CameraDescription* preset = cam::FindModelPreset(name);
        ASSERT_NE(preset, nullptr);
        OpenAlone(*preset);
    }

    // Both lookups are dereferenced directly, so call this only while handle names an open camera.
    Orva_RefCon& RefCon() const { return *RefConOf(*CameraOf(handle)); }

    // The value of one key; the result must be success.
    uint32_t Info(Orva_Info key) {
        uint32_t value = kUntouched;
        // The check is not fatal: on failure the key's number is reported and the caller gets
        // whatever the call left, which is kUntouched if nothing was written.
        EXPECT_EQ(Orva_GetInfo(handle, key, &value), cverrSuccess) << key;
        return value;
    }

    // The configuration block as the simulated camera holds it.
    std::vector<uint32_t> SimConfig(uint32_t count) const {
        std::vector<uint32_t> words(count);
        // Reads from the simulated camera directly and not through the API, so the factory tests
        // can confirm a transfer from the other side.
        for (uint32_t i = 0; i < count; ++i) words[i] = alone->ConfigQuadlet(i);
        return words;
    }

    Orva_Handle handle = 0;
    CorvantaFWCamera* camera = nullptr;
};

// ---- Every key on cameras of several models ------------------------------------------

struct CameraCase {
    // Also the source of the gtest name, so names must still differ once all but letters and
    // digits are dropped.
    const char* name;
    cam::CameraDescription description;
    // Facts of the model class the description alone does not give.
    bool intensifier = false;
    // True by default; a case whose class has no colour wheel has to clear it.
    bool colourWheel = true;
    bool coolingLocked = false;
};

// gtest finds this by argument-dependent lookup; without it a failing case would be printed as raw
// bytes.
void PrintTo(const CameraCase& c, std::ostream* os) { *os << c.name; }

// Returns a copy, so a case can alter its description without touching the preset. The name must
// exist, because the lookup result is dereferenced directly.
cam::CameraDescription Preset(const char* name) { return *cam::FindModelPreset(name); }

std::vector<CameraCase> CameraCases() {
    std::vector<CameraCase> cases;

    // Cooled, every optional feature, trigger delay resolution without trigger delay.
    CameraCase cooled{"AldrenKc with every feature", Preset("AldrenKc")};
    // These bits count because this preset's block is 2.11, and HasCapability asks for at least
    // 2.7.
    cooled.description.capabilities = kAllCapabilities;
    // With no trigger delay the key is refused, yet 500 must still arrive in the output.
    cooled.description.configQuadlets.push_back({kTriggerDelayResolutionQuadlet, 500});
    cooled.coolingLocked = true;
    cases.push_back(cooled);

    // Intensifier and trigger delay, no cooler and no features.
    CameraCase intensified{"AldrenIntensified", Preset("AldrenIntensified")};
    intensified.description.cooler = false;
    intensified.description.capabilities = 0;
    intensified.description.hardwareProfile = 2;
    // The model sits in the upper half: the quadlet is 0x12340000 and the key must answer 0x1234.
    intensified.description.configQuadlets.push_back({kIntensifierModelQuadlet, 0x1234u << 16});
    intensified.description.configQuadlets.push_back({kTriggerDelayResolutionQuadlet, 250});
    intensified.intensifier = true;
    cases.push_back(intensified);

    // Bayer sensor: no colour wheel.
    CameraCase bayer{"SabrelB", Preset("SabrelB")};
    bayer.colourWheel = false;
    cases.push_back(bayer);

    // Vertical binning only; an older configuration block (2.3) reports its
    // hardware version quadlet and no capability bits.
    CameraCase vantrel{"Vantrel", Preset("Vantrel")};
    vantrel.description.hardwareVersion = 7;
    // All bits are set on purpose: 2.3 is below 2.7, so the capability keys must still answer 0.
    vantrel.description.capabilities = kAllCapabilities;
    vantrel.colourWheel = false;
    cases.push_back(vantrel);

    // 14-bit monochrome sensor whose class has no colour wheel.
    CameraCase ir{"SabrelIR", Preset("SabrelIR")};
    ir.colourWheel = false;
    cases.push_back(ir);

    // A configuration block of major 1: fixed exposure resolution, no
    // streaming version.
    CameraCase old{"AldrenKa, configuration 1.2", Preset("AldrenKa")};
    old.description.config = {1, 2};
    // Differs from the fixed 1000 expected for major 1, so an answer taken from the block would
    // show up as 250.
    old.description.exposureResolution = 250;
    old.description.hardwareVersion = 3;
    cases.push_back(old);
    return cases;
}

// The expected answer: the result and the value, or nothing when the output
// stays as it was.
struct Expected {
    Orva_Err result;
    std::optional<uint32_t> value;
};

Expected Ok(uint32_t value) { return {cverrSuccess, value}; }
Expected OkFlag(bool on) { return Ok(on ? 1 : 0); }
// A refusal that still writes 0. This differs from an Expected holding nullopt, where the output
// must keep kUntouched.
Expected Unserved() { return {cverrNotSupported, 0}; }

using Expect = std::function<Expected(const CameraCase&, CorvantaFWCamera&)>;

// Compares major first and minor only when the majors are equal, as numbers: 2.11 is at least 2.9,
// 3.0 is at least 2.7, and 1.12 is not.
bool AtLeast(const cam::BlockVersion& v, uint16_t major, uint16_t minor) {
    return v.major > major || (v.major == major && v.minor >= minor);
}

bool HasCapability(const CameraCase& c, uint32_t bit) {
    return AtLeast(c.description.config, 2, 7) && (c.description.capabilities & bit) != 0;
}

// Returns the first entry for the quadlet, so a second push of the same index has no effect here.
// Nothing is returned when the case did not set it.
std::optional<uint32_t> ConfigOverride(const CameraCase& c, uint32_t quadlet) {
    for (const auto& [index, value] : c.description.configQuadlets) {
        if (index == quadlet) return value;
    }
    return std::nullopt;
}

Expected CapabilityKey(const CameraCase& c, uint32_t bit) { return OkFlag(HasCapability(c, bit)); }

// The key is a plain integer because the table also asks for numbers written without an
// enumerator, such as 27 and 0xFFFFFFFF.
struct KeyRow {
    uint32_t key;
    Expect expect;
};

// Built once, on the first call, and shared by the cases. Most rows work from the description; the
// three gain rows that use the camera argument compare the API with the camera object's own
// getters, so they check the passing on of a value and not the value itself.
const std::vector<KeyRow>& KeyTable() {
    using C = const CameraCase&;
    using F = CorvantaFWCamera&;
    static const std::vector<KeyRow> table = {
        {cvinfCameraType, [](C c, F) { return Ok(c.description.model); }},
        {cvinfSerialNumber, [](C, F) { return Ok(0); }},
        {cvinfHardwareVersion,
         [](C c, F) {
             // From block 2.9 on the answer is the hardware profile. The 2.3 and 1.2 cases fall
             // below that and expect their hardware versions, 7 and 3.
             return Ok(AtLeast(c.description.config, 2, 9) ? c.description.hardwareProfile
                                                           : c.description.hardwareVersion);
         }},
        {cvinfFirmwareVersion, [](C c, F) { return Ok(c.description.firmwareVersion); }},
        {cvinfCcd, [](C c, F) { return Ok(c.description.ccdModel); }},
        {cvinfBitDepth, [](C c, F) { return Ok(c.description.maxBitDepth); }},
        {cvinfCooled, [](C c, F) { return OkFlag(c.description.cooler); }},
        {7, [](C, F) { return Ok(0); }},
        {cvinfImageWidth, [](C c, F) { return Ok(c.description.width); }},
        {cvinfImageHeight, [](C c, F) { return Ok(c.description.height); }},
        // The set-up leaves 8-bit samples and the whole sensor.
        {cvinfImageSize, [](C c, F) { return Ok(c.description.width * c.description.height); }},
        {cvinfCcdType,
         [](C c, F) { return OkFlag(c.description.sensorKind == cam::SensorKind::Bayer); }},
        {cvinfCcdWidth, [](C c, F) { return Ok(c.description.width); }},
        {cvinfCcdHeight, [](C c, F) { return Ok(c.description.height); }},
        {cvinfFirmwareBuild, [](C c, F) { return Ok(c.description.firmwareBuild); }},
        {cvinfUniqueId, [](C c, F) { return Ok(static_cast<uint32_t>(c.description.Guid())); }},
        {cvinfIsModelB, [](C, F) { return Ok(1); }},
        {cvinfIntensifierModel,
         [](C c, F) {
             // The override is dereferenced directly, so a case with intensifier set must also
             // push the intensifier model quadlet.
             return c.intensifier ? Ok(*ConfigOverride(c, kIntensifierModelQuadlet) >> 16)
                                  : Expected{cverrNotSupported, std::nullopt};
         }},
        {cvinfExposureRes,
         [](C c, F) {
             return Ok(c.description.config.major >= 2 ? c.description.exposureResolution : 1000);
         }},
        // Written whether or not the camera has a trigger delay.
        {cvinfTriggerDelayRes,
         [](C c, F) {
             const uint32_t resolution =
                 ConfigOverride(c, kTriggerDelayResolutionQuadlet).value_or(0);
             // The result and the value are decided apart: the cooled case expects a refusal with
             // 500, the intensified one success with 250, and the others a refusal with 0.
             return Expected{c.intensifier ? cverrSuccess : cverrNotSupported, resolution};
         }},
        {cvinfStreamVersion,
         [](C c, F) {
             // The version quadlet holds the major in its upper half, so 2.11 is 0x2000B and
             // passes. Block 2.0 is exactly 0x20000 and answers 0, as does 1.2 with 0x10002.
             return Ok(c.description.config.Quadlet() > 0x20000 ? c.description.streamingVersion
                                                                : 0);
         }},
        {cvinfNormGainSigFigs,
         [](C, F f) { return Ok(static_cast<uint32_t>(f.GetNormalizedGainSignificantFigures())); }},
        {cvinfNormGaindBRes,
         [](C, F f) { return Ok(static_cast<uint32_t>(f.GetNormalizedGaindBResolution())); }},
        {cvinfNormITGainSigFigs,
         [](C c, F f) {
             return c.intensifier ? Ok(static_cast<uint32_t>(
                                        f.GetNormalizedIntensifierGainSignificantFigures()))
                                  : Expected{cverrNotSupported, std::nullopt};
         }},
        // The intensifier's dB resolution is fixed at set-up.
        {cvinfNormITGaindBRes,
         [](C c, F) {
             return c.intensifier ? Ok(2000) : Expected{cverrNotSupported, std::nullopt};
         }},
        {cvinfRegulatedCooling,
         [](C c, F) { return CapabilityKey(c, capability::kRegulatedCooling); }},
        {cvinfRegulatedCoolingLock,
         [](C c, F) {
             // A forced lock alone is not enough: the camera must also report regulated cooling,
             // otherwise 0 is expected.
             return OkFlag(c.coolingLocked && HasCapability(c, capability::kRegulatedCooling));
         }},
        {27, [](C, F) { return Unserved(); }},
        {28, [](C, F) { return Unserved(); }},
        {cvinfFanControl, [](C c, F) { return CapabilityKey(c, capability::kFanControl); }},
        {cvinfHighSensitivityMode,
         [](C c, F) { return CapabilityKey(c, capability::kHighSensitivity); }},
        {cvinfBlackoutMode, [](C c, F) { return CapabilityKey(c, capability::kBlackout); }},
        // The Bayer filter's output format is RGB24 until settings change it.
        {cvinfPostProcessImageSize,
         [](C c, F) { return Ok(3 * c.description.width * c.description.height); }},
        {cvinfAsymmetricalBinning, [](C, F) { return Ok(0); }},
        {cvinfEMGain, [](C c, F) { return CapabilityKey(c, capability::kEmGain); }},
        {35, [](C, F) { return Unserved(); }},
        {cvinfCloseDelay, [](C c, F) { return CapabilityKey(c, capability::kShutterCloseDelay); }},
        {cvinfColorWheelSupported, [](C c, F) { return OkFlag(c.colourWheel); }},
        {cvinfReserved2, [](C c, F) { return CapabilityKey(c, capability::kDither); }},
        {cvinfReserved3, [](C c, F) { return CapabilityKey(c, capability::kHighGain); }},
        {cvinfReserved4, [](C c, F) { return CapabilityKey(c, capability::kVClock); }},
        {cvinfCount, [](C, F) { return Unserved(); }},
        {0xFFFFFFFFu, [](C, F) { return Unserved(); }},
    };
    return table;
}

class ApiInfoKeys : public ApiInfo, public ::testing::WithParamInterface<CameraCase> {};

TEST_P(ApiInfoKeys, EveryKeyAnswersFromTheCamera) {
    const CameraCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(OpenAlone(c.description));
    // The lock is a state of the running simulated camera and not part of its description, so it
    // is forced after opening.
    if (c.coolingLocked) alone->ForceCoolingLock(true);

    for (const KeyRow& row : KeyTable()) {
        SCOPED_TRACE("key " + std::to_string(row.key));
        const Expected expected = row.expect(c, *camera);
        uint32_t value = kUntouched;
        // A new capture for each row, so the notice check below sees only messages sent while this
        // key was asked.
        orva::dbgout::ScopedCapture output;
        const Orva_Err result = Orva_GetInfo(handle, row.key, &value);
        std::string printed;
        for (const std::string& message : output.Messages()) printed += message + '\n';

        EXPECT_EQ(result, expected.result);
        // An expectation without a value turns into kUntouched, which proves that the call wrote
        // nothing.
        EXPECT_EQ(value, expected.value.value_or(kUntouched));
        // Unserved keys send their notice to the debugger output, with the key.
        const bool served = row.key < cvinfCount && row.key != 27 && row.key != 28 && row.key != 35;
        // The key is printed as a signed number, so 0xFFFFFFFF appears in the notice as -1.
        const std::string notice =
            "Orva_GetInfo not implemented for key " + std::to_string(static_cast<int>(row.key));
        // Checked both ways: a served key must not print the notice, even when this camera refuses
        // it with cverrNotSupported.
        EXPECT_EQ(printed.find(notice) != std::string::npos, !served) << printed;
    }
}

INSTANTIATE_TEST_SUITE_P(Models, ApiInfoKeys, ::testing::ValuesIn(CameraCases()),
                         [](const ::testing::TestParamInfo<CameraCase>& info) {
                             // gtest does not accept spaces or punctuation in test names, so
                             // "AldrenKa, configuration 1.2" becomes "AldrenKaconfiguration12".
                             std::string name;
                             for (const char ch : std::string(info.param.name)) {
                                 // The cast matters because isalnum is undefined for negative
                                 // values, which a plain char can hold.
                                 if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
                             }
                             return name;
                         });

// ---- Sizes, sensor type, binning, log lines ------------------------------------------

TEST_F(ApiInfo, ImageSizeFollowsBitDepthFilterCyclingAndTheFiltersFormats) {
    ASSERT_NO_FATAL_FAILURE(OpenPreset("AldrenKc"));  // 12-bit monochrome
    // The region has 100 x 50 = 5000 pixels, the base of the sizes below. At 12 bits a sample
    // takes two bytes, giving 10000; at 8 bits it takes one.
    ASSERT_EQ(camera->SetROI(0, 0, 100, 50), kCamSuccess);
    ASSERT_EQ(camera->SetBitDepth(12), kCamSuccess);
    ASSERT_EQ(camera->GetBitDepth(), 12u);
    EXPECT_EQ(Info(cvinfImageSize), 10000u);
    ASSERT_EQ(camera->SetBitDepth(8), kCamSuccess);
    EXPECT_EQ(Info(cvinfImageSize), 5000u);

    // Filter-wheel frames come in the wheel filter's output format: RGB planes
    // of 8 bits as built, XRGB32 once set.
    ASSERT_EQ(camera->SetRGBFilterCycle(true), kCamSuccess);
    EXPECT_EQ(Info(cvinfImageSize), 3u * 5000u);
    Orva_RefCon& refCon = RefCon();
    // A filter that is already there is kept. Otherwise one is made with the 8-bit planar format,
    // so the size must stay at 3 bytes per pixel.
    if (!refCon.filterWheel)
        refCon.filterWheel = std::make_unique<CvRGBFilterWheel>(cvfmtRgbPlane8);
    EXPECT_EQ(Info(cvinfImageSize), 3u * 5000u);
    refCon.filterWheel->SetOutputFormat(cvfmtXrgb32);
    EXPECT_EQ(Info(cvinfImageSize), 4u * 5000u);

    // Post-processed frames: the Bayer filter's output format over the region.
    EXPECT_EQ(Info(cvinfPostProcessImageSize), 3u * 5000u);
    CvBayerInterpolation bayer(CvBayerInterpolation::kAlgorithmLinear, cvfmtRgb24);
    // refCon holds a plain pointer, so a filter from this stack frame must outlive the camera's
    // use of it. That is why the test closes the camera itself at the end.
    if (refCon.bayer == nullptr) refCon.bayer = &bayer;
    refCon.bayer->SetOutputFormat(cvfmtRgb48);
    // Three channels of 16 bits make 6 bytes per pixel, or 30000 in all.
    EXPECT_EQ(Info(cvinfPostProcessImageSize), 6u * 5000u);
    Orva_CloseCamera(handle);  // before the test's Bayer filter goes
}

TEST_F(ApiInfo, CcdTypeOfACameraWithoutASensorKindIsUnknown) {
    cam::CameraDescription d = Preset("AldrenKc");
    // Keeps the preset's CCD model and replaces the kind with 2, which the key must pass on
    // unchanged while the log calls it unknown.
    d.configQuadlets.push_back({kSensorQuadlet, (uint32_t{d.ccdModel} << 16) | (2u << 8)});
    ASSERT_NO_FATAL_FAILURE(OpenAlone(d));
    EXPECT_EQ(Info(cvinfCcdType), 2u);
    EXPECT_TRUE(Logged("CCD Type: 2 (Unknown)"));
}

// A model whose class bins in both directions on its own.
class BothDirectionsKc : public TableModel<model::kAldrenKc> {
public:
    using TableModel::TableModel;
    // Both overrides are needed: the key answers 1 only for a class that bins in each direction,
    // and KeyTable expects 0 from the stock models.
    bool IsHorizontalBinningSupported() const override { return true; }
    bool IsVerticalBinningSupported() const override { return true; }
};

TEST_F(ApiInfo, AsymmetricalBinningNeedsBothDirections) {
    // Static storage lets the captureless lambda below name the tables and keeps them valid for as
    // long as the enumerator may be called.
    static constexpr ModelClass kClasses[] = {
        {model::kAldrenKc, [](const HALCamera& r) -> std::shared_ptr<CorvantaFWCamera> {
             return std::make_shared<BothDirectionsKc>(r);
         }}};
    static constexpr ModelTable kModels{kClasses, kClasses[0].make};
    // Must come before the camera is opened, so that the listing builds BothDirectionsKc for it.
    CvCamera::SetEnumerator([](CameraList& list) { return ListFireWireCameras(list, kModels); });
    ASSERT_NO_FATAL_FAILURE(OpenPreset("AldrenKc"));
    EXPECT_EQ(Info(cvinfAsymmetricalBinning), 1u);
}

TEST_F(ApiInfo, AnsweredKeysLogTheirInfoLineUnservedOnesOnlyTheFailure) {
    ASSERT_NO_FATAL_FAILURE(OpenPreset("AldrenKc"));
    // Drops the messages from opening the camera, so the checks below see only this one call. The
    // same is done before each later step.
    capture.Clear();
    EXPECT_EQ(Info(cvinfCcdWidth), 1600u);
    EXPECT_TRUE(Logged("Orva_GetInfo start (cvinfCcdWidth)"));
    EXPECT_TRUE(Logged("CCD Width: 1600"));

    capture.Clear();
    uint32_t value = kUntouched;
    EXPECT_EQ(Orva_GetInfo(handle, 27, &value), cverrNotSupported);
    EXPECT_EQ(value, 0u);
    EXPECT_TRUE(Logged("Orva_GetInfo ending because the function is not supported"));
    EXPECT_FALSE(Logged("Unknown parameter"));

    // A refused key with a value leaves no info line either.
    capture.Clear();
    EXPECT_EQ(Orva_GetInfo(handle, cvinfTriggerDelayRes, &value), cverrNotSupported);
    EXPECT_FALSE(Logged("Trigger Delay Resolution"));
}

// ---- Texts -------------------------------------------------------------------------------

TEST_F(ApiInfo, TextsFitExactlyOrLeaveTheBufferAlone) {
    ASSERT_NO_FATAL_FAILURE(OpenPreset("AldrenKc"));
    struct Text {
        const char* what;
        std::function<Orva_Err(char*, uint32_t)> get;
        std::string expected;
        const char* logged;
    };
    const std::vector<Text> texts = {
        {"serial", [&](char* t, uint32_t n) { return Orva_GetSerialString(handle, t, n); },
         "KC-0013", "Orva_GetSerialString - Serial: KC-0013"},
        {"model", [&](char* t, uint32_t n) { return Orva_GetCameraModelString(handle, t, n); },
         "Aldren Kc", "Orva_GetCameraModelString - Camera model: Aldren Kc"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(t.what);
        // One more than the text for its terminator: "KC-0013" needs 8 bytes and "Aldren Kc" needs
        // 10.
        const uint32_t exact = static_cast<uint32_t>(t.expected.size() + 1);
        char buffer[64];

        // The filler makes stray writes visible. All 64 bytes are compared after the refused call,
        // so even a partly copied text would fail.
        std::memset(buffer, '#', sizeof buffer);
        capture.Clear();
        EXPECT_EQ(t.get(buffer, exact - 1), cverrInvalidParameterValue);
        EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, '#'));
        EXPECT_FALSE(Logged(t.logged));

        EXPECT_EQ(t.get(buffer, exact), cverrSuccess);
        EXPECT_STREQ(buffer, t.expected.c_str());
        EXPECT_EQ(buffer[exact], '#');  // nothing past the terminator
        EXPECT_TRUE(Logged(t.logged));
    }
}

TEST_F(ApiInfo, PlaceholdersAnswerOneWhateverTheirArguments) {
    // No camera is open in this test, so the first argument is never a valid handle and the answer
    // is still cverrNotSupported.
    for (const uint32_t arg : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(Orva_SetFrameBuffers(arg, arg, arg), cverrNotSupported);
        EXPECT_EQ(Orva_GrabFrameNow(arg, arg), cverrNotSupported);
        EXPECT_EQ(Orva_GrabRawNow(arg, arg), cverrNotSupported);
        EXPECT_EQ(Orva_ProcessRaw(arg, arg), cverrNotSupported);
    }
    EXPECT_TRUE(Logged("Orva_GrabFrameNow start"));
    EXPECT_TRUE(Logged("Orva_GrabFrameNow ending because the function is not supported"));
    Orva_ReleaseDriver();
    // With the driver released the answer changes, so the driver check comes before the
    // placeholder's refusal.
    EXPECT_EQ(Orva_GrabFrameNow(1, 2), cverrDriverNotLoaded);
}

// ---- Factory register access --------------------------------------------------------------

class ApiFactory : public ApiInfo {
protected:
    void SetUp() override {
        ApiInfo::SetUp();
        // If opening fails here, gtest skips the test body, so the tests below can rely on an open
        // camera.
        OpenPreset("AldrenKc");  // configuration 2.11: 210 quadlets
    }
    // In these tests type 2 reads and type 3 writes. Reads pass 0 as the check word; writes need
    // the one computed over the words sent.
    Orva_Err Factory(uint32_t type, uint32_t* data, uint32_t count, uint32_t check) {
        return _Orva_factory_reserved0(handle, type, data, count, check);
    }
    // The other tests take their check words from here, so the constants in the next test are what
    // pins the calculation.
    static uint32_t Check(const std::vector<uint32_t>& words) {
        return regmap::FactoryCheckWord(words);
    }

    static constexpr uint32_t kBlock = 210;
};

TEST_F(ApiFactory, CheckWordTurnsAndMixesEveryWordInOrder) {
    // Seed "ORVA" turned left by 5 bits and mixed with each word.
    EXPECT_EQ(Check({}), 0x4F525641u);
    // Turning 0x4F525641 left by 5 brings its top bits 01001 round to the bottom and gives
    // 0xEA4AC829; XOR with 0 leaves that as it is.
    EXPECT_EQ(Check({0}), 0xEA4AC829u);
    // The word 1 gives 0xEA4AC828, which turned again is 0x4959051D; XOR with 2 makes 0x4959051F.
    EXPECT_EQ(Check({1, 2}), 0x4959051Fu);
    EXPECT_NE(Check({1, 2}), Check({2, 1}));
}

TEST_F(ApiFactory, ReadsAndWritesTheConfigurationWindow) {
    std::vector<uint32_t> words(16, kUntouched);
    ASSERT_EQ(Factory(2, words.data(), 16, 0), cverrSuccess);
    EXPECT_EQ(words, SimConfig(16));
    EXPECT_EQ(words[0], 0x0002000Bu);  // the block's version quadlet

    // Round trip: new words behind the version quadlet.
    for (uint32_t i = 1; i < words.size(); ++i) words[i] = 0x1000u + i;
    ASSERT_EQ(Factory(3, words.data(), 16, Check(words)), cverrSuccess);
    // The write is confirmed twice, first in the simulated camera and then by reading back through
    // the API.
    EXPECT_EQ(SimConfig(16), words);
    std::vector<uint32_t> back(16, 0);
    ASSERT_EQ(Factory(2, back.data(), 16, 0), cverrSuccess);
    EXPECT_EQ(back, words);

    // The whole block at once.
    std::vector<uint32_t> block(kBlock, kUntouched);
    EXPECT_EQ(Factory(2, block.data(), kBlock, 0), cverrSuccess);
    EXPECT_EQ(block, SimConfig(kBlock));
}

TEST_F(ApiFactory, RefusalsAnswerOneAndTransferNothing) {
    const std::vector<uint32_t> before = SimConfig(kBlock);
    // One word longer than the block, so the oversized cases pass a buffer that really holds 211
    // words and the count alone is out of range.
    std::vector<uint32_t> words(kBlock + 1, 0x5A5A5A5Au);
    struct Case {
        const char* what;
        uint32_t type;
        uint32_t* data;
        uint32_t count;
        uint32_t check;
    };
    const uint32_t goodCheck4 = Check({words.begin(), words.begin() + 4});
    // Correct for all 211 words, so the oversized write cannot be refused over its check word.
    const uint32_t goodCheckAll = Check(words);
    const Case cases[] = {
        {"write, check word off by one", 3, words.data(), 4, goodCheck4 + 1},
        {"write, check word of other data", 3, words.data(), 4, Check({1, 2, 3, 4})},
        {"type 5", 5, words.data(), 4, goodCheck4},
        {"type 0", 0, words.data(), 4, goodCheck4},
        {"read past the block", 2, words.data(), kBlock + 1, 0},
        {"write past the block", 3, words.data(), kBlock + 1, goodCheckAll},
        {"read without buffer", 2, nullptr, 4, 0},
        {"write without buffer", 3, nullptr, 4, Check({})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Factory(c.type, c.data, c.count, c.check), cverrNotSupported);
        EXPECT_EQ(SimConfig(kBlock), before);
        // Refused reads must leave the caller's buffer alone too, not just the camera's block.
        EXPECT_EQ(words, std::vector<uint32_t>(kBlock + 1, 0x5A5A5A5Au));
    }
}

// A null buffer is accepted when the count is 0. A write still needs its check word, which for no
// words is the bare seed 0x4F525641, so 0 is refused.
TEST_F(ApiFactory, NothingToTransferSucceeds) {
    EXPECT_EQ(Factory(2, nullptr, 0, 0), cverrSuccess);
    EXPECT_EQ(Factory(3, nullptr, 0, Check({})), cverrSuccess);
    EXPECT_EQ(Factory(3, nullptr, 0, 0), cverrNotSupported);
}

TEST_F(ApiFactory, NeedsTheOpenCamera) {
    uint32_t words[4] = {};
    // handle keeps its old number after the close, so the next call tests a stale handle; the two
    // after it try 0 and a number that was not handed out here.
    ASSERT_EQ(Orva_CloseCamera(handle), cverrSuccess);
    EXPECT_EQ(Factory(2, words, 4, 0), cverrHandleInvalid);
    EXPECT_EQ(_Orva_factory_reserved0(0, 2, words, 4, 0), cverrHandleInvalid);
    EXPECT_EQ(_Orva_factory_reserved0(0xDEADBEEF, 2, words, 4, 0), cverrHandleInvalid);
}

TEST_F(ApiFactory, AFailedTransferAnswersOne) {
    // The handle stays open, so the calls get past the handle check and the refusal comes from the
    // transfer. The write's check word is correct for the same reason.
    bus1->Detach(10);
    std::vector<uint32_t> words(4, 0);
    const orva::dbgout::ScopedCapture quiet;  // the HAL's failure text
    EXPECT_EQ(Factory(2, words.data(), 4, 0), cverrNotSupported);
    EXPECT_EQ(Factory(3, words.data(), 4, Check(words)), cverrNotSupported);
}

// A settings page polls the cooling lock on its own thread while a capture
// thread asks for the same key: both read the camera's status block, and
// neither may disturb the other's answer.
TEST_F(ApiInfo, CoolingLockAskedFromTwoThreadsAtOnce) {
    ASSERT_NO_FATAL_FAILURE(OpenPreset("AldrenKc"));
    alone->ForceCoolingLock(true);
    // Each call of the lambda has its own value and shares only the handle and the camera, so a
    // wrong answer points to state behind the API.
    auto poll = [this] {
        for (int i = 0; i < 50; ++i) {
            uint32_t value = kUntouched;
            EXPECT_EQ(Orva_GetInfo(handle, cvinfRegulatedCoolingLock, &value), cverrSuccess);
            EXPECT_EQ(value, 1u);
        }
    };
    std::thread other(poll);
    poll();
    // The second thread uses the fixture through this, so it must finish before the test returns
    // and the fixture is destroyed.
    other.join();
}

}  // namespace
}  // namespace CV::testing

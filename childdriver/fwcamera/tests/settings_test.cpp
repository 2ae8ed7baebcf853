// Getters, setters and conversions of the FireWire camera against simulated
// cameras: the register values each setter writes, the edge cases of the
// codes, and the refusals (short control block, failed writes, gains out of
// range).
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "childdriver/fwcamera/tests/settings_fixture.h"
#include "platform/debug_output/debug_output.h"

namespace CV::testing {
namespace {

using Settings = SettingsTest;
using Change = std::function<CameraStatus(CorvantaFWCamera&)>;

// One row of the table below: a setter call, the status it must return and the bits it must leave
// pending. The value is compared after masking, so it has to lie inside the mask, already shifted
// to its place.
struct WriteCase {
    const char* name;
    Change change;
    CameraStatus status;
    std::uint32_t quadlet;
    std::uint32_t mask;   // bits of the quadlet the case looks at
    std::uint32_t value;  // expected pending bits
};

// Each case starts from the default state.
TEST_F(Settings, SettersWriteTheirCodes) {
    // Status 0 is an accepted call, 3 a refused value and 15 a feature the camera does not offer.
    // A refused row expects the default bits to remain, for example raw 1559 for the cooling at
    // 50. In quadlet 11 the low four bits are the trigger kind and bit 8 its variant, so edge low
    // gives 0x100 + 2 = 0x102. The double-shot row has mask 0 and checks the status only.
    const WriteCase cases[] = {
        {"bit depth 12 is code 1", [](auto& c) { return c.SetBitDepth(12); }, 0, 1, 0x18, 1u << 3},
        {"bit depth 14 is code 3", [](auto& c) { return c.SetBitDepth(14); }, 0, 1, 0x18, 3u << 3},
        {"bit depth 9 is refused", [](auto& c) { return c.SetBitDepth(9); }, 3, 1, 0x18, 0},
        {"10 MHz is code 1", [](auto& c) { return c.SetReadoutFrequency(10); }, 0, 1, 0xF00,
         1u << 8},
        {"2.5 MHz is code 3", [](auto& c) { return c.SetReadoutFrequency(2.5f); }, 0, 1, 0xF00,
         3u << 8},
        {"a frequency without a code is refused",
         [](auto& c) { return c.SetReadoutFrequency(7.0f); }, 3, 1, 0xF00, 0},
        {"big-endian clears bit 2", [](auto& c) { return c.SetBigEndian(true); }, 0, 1, 0x4, 0},
        {"compression", [](auto& c) { return c.SetCompression(0x5A); }, 0, 1, 0xFF0000,
         0x5Au << 16},
        {"width above the maximum writes the maximum",
         [](auto& c) { return c.SetROIWidth(5000); }, 0, 3, 0xFFFF0000, 1392u << 16},
        {"binning 2 is code 1 with its largest ROI",
         [](auto& c) { return c.SetSymmetricalBinning(2); }, 0, 2, 3, 1},
        {"binning 5 is refused", [](auto& c) { return c.SetSymmetricalBinning(5); }, 3, 2, 3, 0},
        {"binning 3 is code 2", [](auto& c) { return c.SetSymmetricalBinning(3); }, 0, 2, 3, 2},
        {"software trigger is kind 1", [](auto& c) { return c.SetTriggerMode(5); }, 0, 11, 0x10F,
         1},
        {"edge low is kind 2, variant", [](auto& c) { return c.SetTriggerMode(2); }, 0, 11, 0x10F,
         0x102},
        {"trigger mode 8 is refused", [](auto& c) { return c.SetTriggerMode(8); }, 3, 11, 0x10F,
         0},
        {"sync-B mask", [](auto& c) { return c.SetSyncBMode(0); }, 0, 11, 3u << 16, 0},
        {"start colour 3", [](auto& c) { return c.SetRGBFilterStartColour(3); }, 0, 12, 0x300,
         0x300},
        {"start colour 2 writes red", [](auto& c) { return c.SetRGBFilterStartColour(2); }, 0, 12,
         0x300, 0},
        {"colour-wheel cycling", [](auto& c) { return c.SetRGBFilterCycle(true); }, 0, 12, 1, 1},
        {"fan speed 7 writes 0", [](auto& c) { return c.SetFanSpeed(7); }, 0, 22, 0xFFFF0000, 0},
        {"cooling at -55 writes raw 0", [](auto& c) { return c.SetRegulatedCoolingTemp(-55); }, 0,
         14, 0xFFFF0000, 0},
        {"cooling at 50 is refused", [](auto& c) { return c.SetRegulatedCoolingTemp(50); }, 3, 14,
         0xFFFF0000, 1559u << 16},
        {"cooler off", [](auto& c) { return c.SetCoolerStatus(false); }, 0, 14, 1, 0},
        {"blackout without the feature", [](auto& c) { return c.SetBlackoutMode(true); }, 15, 21,
         2, 0},
        {"EM gain without the feature", [](auto& c) { return c.SetEMGain(1); }, 15, 24, 0xFFFF, 0},
        {"double shot without support answers 0",
         [](auto& c) { return c.SetDoubleShotMode(true); }, 0, 13, 0, 0},
        {"offset keeps its low 12 bits", [](auto& c) { return c.SetOffset(0x1234); }, 0, 5,
         0xFFF0, 0x234u << 4},
        {"maximum packet size", [](auto& c) { return c.SetMaxPacketSize(2068); }, 0, 20,
         0xFFFFFFFF, 2068},
        {"calibration gain below hardware profile 2",
         [](auto& c) { return c.SetChan1CalibrationGain(9); }, 15, 32, 0xFF, 0},
    };
    for (const WriteCase& c : cases) {
        // Puts the row's name into a failure message, since the assertions are the same lines for
        // every row.
        SCOPED_TRACE(c.name);
        // A fresh camera for each row, so no setter's result leaks into the next one.
        auto camera = SetUpCamera();
        EXPECT_EQ(c.change(*camera), c.status);
        // The pending value is what counts here: no row commits, so the applied value would still
        // be the default.
        EXPECT_EQ(Sim().PendingControl(c.quadlet) & c.mask, c.value);
    }
}

// Depth 12 is written as code 1, and the getter resolves that code through the camera's largest
// depth. On a 14-bit camera a request for 12 therefore reads back as 14.
TEST_F(Settings, BitDepthCode1ReadsAsTheCamerasLargestDepth) {
    for (const std::uint8_t largest : {12, 14}) {
        cam::CameraDescription d;
        d.maxBitDepth = largest;
        auto camera = SetUpCamera(d);
        ASSERT_EQ(camera->SetBitDepth(12), kCamSuccess);
        EXPECT_EQ(camera->GetBitDepth(), largest);
        // Two bytes a pixel for both depths: 1392 x 1040 x 2 = 2,895,360.
        EXPECT_EQ(camera->GetImageSize(), 1392u * 1040u * 2u);
    }
}

// Binning 3 and binning 8 share code 2, so the register alone cannot tell them apart. The getter
// has to consult the camera's description to choose between them.
TEST_F(Settings, BinningCode2ReadsAsEightOnlyWhereTheCameraSaysSo) {
    for (const bool eight : {false, true}) {
        cam::CameraDescription d;
        d.binning8 = eight;
        auto camera = SetUpCamera(d);
        ASSERT_EQ(camera->SetSymmetricalBinning(eight ? 8 : 3), kCamSuccess);
        EXPECT_EQ(Sim().PendingControl(2) & 3u, 2u);
        EXPECT_EQ(camera->GetSymmetricalBinningMode(), eight ? 8u : 3u);
        // The ROI followed the binning: the largest for it, at the origin.
        EXPECT_EQ(camera->GetROIWidth(), camera->GetMaxCCDWidthForBinningMode(eight ? 8 : 3));
        EXPECT_EQ(camera->GetROIX(), 0u);
        // Going back to binning 1 must widen the ROI to the full sensor again, not keep the
        // smaller one of the binned mode.
        ASSERT_EQ(camera->SetSymmetricalBinning(1), kCamSuccess);
        EXPECT_EQ(camera->GetROIWidth(), 1392u);
        EXPECT_EQ(camera->GetROIHeight(), 1040u);
    }
}

TEST_F(Settings, EdgeTriggersTakeTheDoubleShotKindAndReadBack) {
    cam::CameraDescription d;
    d.doubleShot = true;
    auto camera = SetUpCamera(d);
    // Has to come before the trigger mode, which picks its kind by this setting: with double shot
    // on, an edge trigger is written as kind 4 in place of kind 2.
    ASSERT_EQ(camera->SetDoubleShotMode(true), kCamSuccess);
    ASSERT_EQ(camera->SetTriggerMode(1), kCamSuccess);
    EXPECT_EQ(Sim().PendingControl(11) & 0x10Fu, 4u);
    // The getter maps kind 4 back to the plain edge mode, so callers see the number they set.
    EXPECT_EQ(camera->GetTriggerMode(), 1u);
}

// At the lower end the code is (-55 + 55) x 39.0095 - 0.5 = -0.5, which is written as raw 0. The
// getter must still take that 0 for a temperature and answer -55, not the default of -15.
TEST_F(Settings, CoolingAtTheLowestReadsBack) {
    auto camera = SetUpCamera();
    ASSERT_EQ(camera->SetRegulatedCoolingTemp(-55), kCamSuccess);
    EXPECT_EQ(camera->GetRegulatedCoolingTemperature(), -55);
}

// Setters compare the new value with the one they hold and skip the register write when both
// agree. The transport's write counter shows this, as each register write passes through it.
TEST_F(Settings, AnUnchangedValueWritesNothing) {
    auto camera = SetUpCamera();
    const int writes = transport.writes;
    EXPECT_EQ(camera->SetExposure(camera->GetExposure()), kCamSuccess);
    EXPECT_EQ(camera->SetROIWidth(camera->GetROIWidth()), kCamSuccess);
    EXPECT_EQ(camera->SetTriggerMode(camera->GetTriggerMode()), kCamSuccess);
    EXPECT_EQ(transport.writes, writes);
    // The setters that always write.
    EXPECT_EQ(camera->SetPSN(camera->GetPSN()), kCamSuccess);
    // The colour wheel is active by default, so this too repeats the present value, yet it is
    // written. Together with the parameter-set number that makes two writes.
    EXPECT_EQ(camera->SetRGBFilterActive(true), kCamSuccess);
    EXPECT_EQ(transport.writes, writes + 2);
}

TEST_F(Settings, FieldsPastAShortControlBlockAreRefusedAndNeverWritten) {
    cam::CameraDescription d;
    d.control = {2, 1};  // 20 quadlets: no packet size, fan or sensor-mode fields
    // The capability is present, so the blackout refusal below can come only from the missing
    // field.
    d.capabilities |= cam::capability::kBlackout;
    auto camera = SetUpCamera(d);
    // Counted after the set-up, which writes the fields that do exist. Quadlets 0 to 19 are there;
    // the packet size is in 20, the sensor modes in 21 and the fan in 22, all past the end.
    const int writes = transport.writes;
    EXPECT_EQ(camera->SetFanSpeed(2), kCamFeatureAbsent);
    EXPECT_EQ(camera->SetBlackoutMode(true), kCamFeatureAbsent);
    EXPECT_EQ(camera->SetMaxPacketSize(1024), kCamFeatureAbsent);
    EXPECT_EQ(transport.writes, writes);
    // An absent field reads as 0, and for the fan 0 means full speed, which is 4. The other two
    // getters answer plain off and 0.
    EXPECT_EQ(camera->GetFanSpeed(), 4u);
    EXPECT_FALSE(camera->GetBlackoutMode());
    EXPECT_EQ(camera->GetMaxPacketSize(), 0u);
}

// Opens the camera by hand because SetUpCamera expects a successful set-up, and here SetupCamera
// has to fail.
TEST_F(Settings, AControlBlockOfAnUnknownVersionIsNeverWritten) {
    cam::CameraDescription d;
    d.control = {3, 0};  // no length: the camera serves only the version quadlet
    transport.entries.clear();
    transport.Add(d);
    std::vector<HALCamera> records;
    ASSERT_EQ(transport.ListCameras(CorvantaFWCamera::m_cameraModelAddress,
                                    CorvantaFWCamera::m_cameraModelAddressAlt, 10, records),
              HAL_OK);
    // The listing returns the whole model quadlet, while the camera class expects it shifted down,
    // as the fixture does too.
    records[0].modelWord >>= CorvantaFWCamera::m_cameraModelShift;
    CorvantaFWCamera camera(records[0]);
    ASSERT_EQ(camera.OpenCamera(), kCamSuccess);
    ASSERT_EQ(camera.ReadCameraInfo(), kCamSuccess);
    const std::uint32_t before = Sim().Commits();
    // Every field is absent, the parameter-set number too: nothing is committed.
    EXPECT_EQ(camera.SetupCamera(), kCamFeatureAbsent);
    EXPECT_EQ(Sim().Commits(), before + 1);  // only the tweak registers' apply
    EXPECT_EQ(camera.SetExposure(1'000'000), kCamFeatureAbsent);
    EXPECT_EQ(camera.GetExposure(), 0u);
}

// If a failed write stored the new value all the same, the retry would look like an unchanged
// value and be skipped, and the camera would never get it. So the held value may change only after
// the write has succeeded.
TEST_F(Settings, AFailedWriteKeepsTheOldValueSoARetryReachesTheCamera) {
    auto camera = SetUpCamera();
    const std::uint64_t before = camera->GetExposure();
    transport.failWrites = true;
    EXPECT_EQ(camera->SetExposure(2'000'000), kCamHalFailure);
    EXPECT_EQ(camera->GetExposure(), before);
    EXPECT_EQ(camera->SetOffset(7), kCamHalFailure);
    EXPECT_EQ(camera->GetOffset(), 100u);
    transport.failWrites = false;
    EXPECT_EQ(camera->SetExposure(2'000'000), kCamSuccess);
    EXPECT_EQ(Sim().PendingControl(15), 2'000'000u);
    EXPECT_EQ(camera->SetOffset(7), kCamSuccess);
    // The offset is the 12-bit field from bit 4; the gain code above it is masked out.
    EXPECT_EQ((Sim().PendingControl(5) >> 4) & 0xFFFu, 7u);
}

TEST_F(Settings, GainsOutsideTheCamerasRangeAreRefusedNotWrapped) {
    cam::CameraDescription d;
    d.gainMin = 200;
    d.gainMax = 3000;
    auto camera = SetUpCamera(d);
    // Holds gain code and offset together, so one comparison after the refusals shows that none of
    // them touched either field.
    const std::uint32_t k5 = Sim().PendingControl(5);
    EXPECT_EQ(camera->SetGain(4000), kCamOutOfRange);
    EXPECT_EQ(camera->SetGain(100), kCamOutOfRange);
    // The maximum comes from the camera, so the request lies above the range whatever the gain
    // model yields.
    EXPECT_EQ(camera->SetNormalizedGaindB(camera->GetNormalizedGaindBMax() + 3'000'000),
              kCamOutOfRange);
    // Far below the range the model's code is negative.
    EXPECT_EQ(camera->SetNormalizedGaindB(-60'000'000), kCamOutOfRange);
    EXPECT_EQ(camera->SetNormalizedGain(camera->GainModel().normalizedMaximum + 1),
              kCamOutOfRange);
    EXPECT_EQ(camera->SetNormalizedGain(camera->GainModel().normalizedMinimum - 1),
              kCamOutOfRange);
    EXPECT_EQ(Sim().PendingControl(5), k5);
    // Inside the range the code goes through the model and back.
    EXPECT_EQ(camera->SetGain(2048), kCamSuccess);
    // The gain passes through the model and is rounded on the way, so the code may be off by one.
    EXPECT_NEAR(static_cast<double>(Sim().PendingControl(5) >> 20), 2048.0, 1.0);
    EXPECT_NEAR(static_cast<double>(camera->GetGain()), 2048.0, 1.0);
    EXPECT_EQ(camera->SetNormalizedGain(1'000'000), kCamSuccess);
    // 1,000,000 stands for a factor of 1, which is the default gain 1024.
    EXPECT_EQ(Sim().PendingControl(5) >> 20, 1024u);
}

// The default gain 1024 is the reference point: 0 on the dB scale and 1,000,000 as a factor.
// Offsets are relative to the default 100, so 90 becomes 90 - 100 = -10.
TEST_F(Settings, ConversionsBetweenGainFormsAgree) {
    auto camera = SetUpCamera();
    EXPECT_EQ(camera->ConvertGainToNormGaindB(1024), 0);
    EXPECT_EQ(camera->ConvertGainToNormGain(1024), 1'000'000u);
    EXPECT_EQ(camera->ConvertNormGainToGain(1'000'000), 1024u);
    EXPECT_EQ(camera->ConvertNormGaindBToGain(0), 1024u);
    const std::int32_t up = camera->ConvertGainToNormGaindB(2048);
    EXPECT_GT(up, 0);
    // The dB value is rounded, so the way back may miss by one code.
    EXPECT_NEAR(static_cast<double>(camera->ConvertNormGaindBToGain(up)), 2048.0, 1.0);
    EXPECT_EQ(camera->ConvertOffsetToAbsoluteOffset(90), -10);
    EXPECT_EQ(camera->ConvertAbsoluteOffsetToOffset(-10), 90u);
    // These two limits are plain factors, with 1.0 for the default gain, not millionths as in the
    // conversions above.
    EXPECT_LE(camera->GetNormalizedGainMin(), 1.0);
    EXPECT_GE(camera->GetNormalizedGainMax(), 1.0);
    EXPECT_EQ(camera->RoundNormGaindB(12'345'678) % camera->GetNormalizedGaindBResolution(), 0);
}

TEST_F(Settings, GettersOfTheDefaultCamera) {
    auto camera = SetUpCamera();
    std::vector<float> speeds;
    camera->GetReadoutFrequencyModes(speeds);
    EXPECT_EQ(speeds, (std::vector<float>{2.5f, 5.0f, 10.0f, 20.0f}));
    EXPECT_EQ(camera->GetReadoutFrequencyMin(), 2.5f);
    EXPECT_EQ(camera->GetReadoutFrequencyDefault(), 20.0f);
    // Starts with an entry so that the empty result proves the getter clears the list.
    std::vector<std::uint32_t> modes{9};
    camera->GetHorizontalBinningModes(modes);
    EXPECT_TRUE(modes.empty());
    camera->GetTriggerModes(modes);
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5}));
    // Cycling the colour wheel limits the trigger choice: modes 1 to 4 drop out, and free run (0)
    // and software trigger (5) remain.
    ASSERT_EQ(camera->SetRGBFilterCycle(true), kCamSuccess);
    modes.clear();
    camera->GetTriggerModes(modes);
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{0, 5}));
    EXPECT_EQ(camera->GetImageFormat(), 3u);
    EXPECT_EQ(camera->GetMinRegulatedCoolingTemp(), -15);
    EXPECT_EQ(camera->GetMaxRegulatedCoolingTemp(), 0);
    // This camera has neither EM gain nor a shutter-close delay, and the getters answer 0 for
    // both.
    EXPECT_EQ(camera->GetEMGain(), 0u);
    EXPECT_EQ(camera->GetShutterCloseDelayMax(), 0u);
    EXPECT_TRUE(camera->IsRGBFilterSupported());
    EXPECT_FALSE(camera->GetBigEndian());
}

TEST_F(Settings, TheControlDumpPrintsEveryShadowQuadletAndNothingPastIt) {
    auto camera = SetUpCamera();  // control block 2.8: 43 quadlets
    orva::dbgout::ScopedCapture output;
    camera->PrintOutControlRegisters();
    ASSERT_EQ(output.Messages().size(), 1u);
    const std::string dump = output.Messages()[0];
    const std::string head = "---\nLength in control registers: 43\nControl registers: ";
    ASSERT_EQ(dump.substr(0, head.size()), head);
    // Eight digits and a blank make 9 characters a quadlet: 43 x 9 + 1 = 388 after the head.
    EXPECT_EQ(dump.size(), head.size() + 43 * 9 + 1);  // "%08x " each, then the line end
    // Quadlet 3 starts 27 characters after the head; 1392 is 0x570 and 1040 is 0x410.
    EXPECT_EQ(dump.substr(head.size() + 3 * 9, 9), "05700410 ");  // ROI 1392 x 1040
    EXPECT_EQ(dump.back(), '\n');

    // A camera not set up has no shadow: no quadlet is printed.
    const CorvantaFWCamera unset(HALCamera{});
    // Drops the first dump, so the check below sees the second one alone.
    output.Clear();
    unset.PrintOutControlRegisters();
    EXPECT_THAT(
        output.Messages(),
        ::testing::ElementsAre("---\nLength in control registers: 0\nControl registers: \n"));
}

// Binning joins neighbouring pixels that lie under different colour filters, so the Bayer pattern
// is lost and the format changes from 2 to 1.
TEST_F(Settings, BayerImagesBecomeMonochromeWhenBinned) {
    cam::CameraDescription d;
    d.sensorKind = cam::SensorKind::Bayer;
    auto camera = SetUpCamera(d);
    EXPECT_EQ(camera->GetImageFormat(), 2u);
    EXPECT_FALSE(camera->IsRGBFilterSupported());
    ASSERT_EQ(camera->SetSymmetricalBinning(2), kCamSuccess);
    EXPECT_EQ(camera->GetImageFormat(), 1u);
}

}  // namespace
}  // namespace CV::testing

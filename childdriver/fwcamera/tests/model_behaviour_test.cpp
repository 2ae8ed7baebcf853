// The model classes' own behaviour against their simulated cameras: the
// Aldren Kf's mirrored region, the Aldren Ke's vertical binning, the Vantrel's
// binning bits and RTV mode, the Brevik Rb's direct gain and offset registers
// and the Aldren Intensified's intensifier gain.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "childdriver/fwcamera/aldren_intensified.h"
#include "childdriver/fwcamera/aldren_kf.h"
#include "childdriver/fwcamera/aldren_models.h"
#include "childdriver/fwcamera/brevik_rb.h"
#include "childdriver/fwcamera/camera_factory.h"
#include "childdriver/fwcamera/tests/sim_camera_transport.h"
#include "childdriver/fwcamera/vantrel.h"
#include "sim/orvacam/model_presets.h"

namespace CV::testing {
namespace {

// One camera of a preset, listed by the driver's model table and opened.
class ModelBehaviour : public ::testing::Test {
protected:
    template <typename Model>
    Model* Open(const cam::CameraDescription& d) {
        entry = &transport.Add(d);
        if (ListFireWireCameras(list, DefaultModelTable()) != kCamSuccess || list.size() != 1) {
            return nullptr;
        }
        auto* camera = dynamic_cast<Model*>(list[0].get());
        if (camera == nullptr || camera->OpenCamera() != kCamSuccess) return nullptr;
        return camera;
    }
    template <typename Model>
    Model* Open(std::string_view preset) {
        return Open<Model>(*cam::FindModelPreset(preset));
    }
    // A camera of class Model on its own simulated camera, opened and read
    // but not set up (the listing would refuse it).
    template <typename Model>
    std::unique_ptr<Model> OpenWithoutSetUp(const cam::CameraDescription& d) {
        entry = &transport.Add(d);
        std::vector<HALCamera> records;
        if (transport.ListCameras(CorvantaFWCamera::m_cameraModelAddress,
                                  CorvantaFWCamera::m_cameraModelAddressAlt, 10,
                                  records) != HAL_OK) {
            return nullptr;
        }
        HALCamera record = records.back();
        record.modelWord >>= CorvantaFWCamera::m_cameraModelShift;
        auto camera = std::make_unique<Model>(record);
        if (camera->OpenCamera() != kCamSuccess || camera->ReadCameraInfo() != kCamSuccess) {
            return nullptr;
        }
        return camera;
    }
    std::uint32_t Control(std::uint32_t quadlet) const {
        return entry->camera.PendingControl(quadlet);
    }

    SimCameraTransport transport;
    hal::ScopedTransport scoped{HAL_TRANSPORT_FIREAPI, &transport};
    SimCameraTransport::Entry* entry = nullptr;
    CameraList list;
};

// Control quadlet 3: width in the upper half, height in the lower; quadlet 4:
// x in the upper half, y in the lower.
std::uint32_t High(std::uint32_t q) { return q >> 16; }
std::uint32_t Low(std::uint32_t q) { return q & 0xFFFFu; }

TEST_F(ModelBehaviour, AldrenKfKeepsTheRegionMirroredWhileItStreamsTurned) {
    auto* kf = Open<AldrenKf>("AldrenKf");  // streaming version 2, 1392 x 1040
    ASSERT_NE(kf, nullptr);
    ASSERT_EQ(kf->SetROI(100, 50, 200, 100), kCamSuccess);
    EXPECT_EQ(High(Control(4)), 1092u);
    EXPECT_EQ(Low(Control(4)), 890u);
    EXPECT_EQ(High(Control(3)), 200u);
    EXPECT_EQ(Low(Control(3)), 100u);
    EXPECT_EQ(kf->GetROIX(), 100u);
    EXPECT_EQ(kf->GetROIY(), 50u);

    // The stored value is compared, not the upright one: moving the region so
    // that the new stored x equals the old upright x still writes it.
    ASSERT_EQ(kf->SetROI(1092, 890, 200, 100), kCamSuccess);
    EXPECT_EQ(High(Control(4)), 100u);
    EXPECT_EQ(kf->GetROIX(), 1092u);

    // Empty regions and regions off the sensor are refused and write nothing.
    const std::uint32_t before = Control(4);
    EXPECT_EQ(kf->SetROI(0, 0, 0, 100), kCamOutOfRange);
    EXPECT_EQ(kf->SetROI(0, 0, 100, 0), kCamOutOfRange);
    EXPECT_EQ(kf->SetROI(1300, 0, 200, 100), kCamOutOfRange);
    EXPECT_EQ(kf->SetROI(0, 1000, 200, 100), kCamOutOfRange);
    EXPECT_EQ(Control(4), before);
}

TEST_F(ModelBehaviour, AldrenKfWithOtherStreamingVersionsStoresTheRegionAsGiven) {
    cam::CameraDescription d = *cam::FindModelPreset("AldrenKf");
    d.streamingVersion = 1;
    auto* kf = Open<AldrenKf>(d);
    ASSERT_NE(kf, nullptr);
    ASSERT_EQ(kf->SetROI(100, 50, 200, 100), kCamSuccess);
    EXPECT_EQ(High(Control(4)), 100u);
    EXPECT_EQ(Low(Control(4)), 50u);
    EXPECT_EQ(kf->GetROIX(), 100u);
}

TEST_F(ModelBehaviour, TriggerListTShrinksToFreeRunAndExternalWhileFiltersCycle) {
    auto* kf = Open<AldrenKf>("AldrenKf");
    ASSERT_NE(kf, nullptr);
    ASSERT_EQ(kf->SetRGBFilterCycle(true), kCamSuccess);
    std::vector<std::uint32_t> modes;
    kf->GetTriggerModes(modes);
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{0, 5}));
    ASSERT_EQ(kf->SetRGBFilterCycle(false), kCamSuccess);
    modes.clear();
    kf->GetTriggerModes(modes);
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST_F(ModelBehaviour, AldrenKeIgnoresVerticalBinningAndHasAShutterCloseDelay) {
    auto* ke = Open<AldrenKe>("AldrenKe");
    ASSERT_NE(ke, nullptr);
    const std::uint32_t binning = Control(2);
    EXPECT_EQ(ke->SetVerticalBinning(4), kCamSuccess);
    EXPECT_EQ(Control(2), binning);
    EXPECT_TRUE(ke->IsShutterCloseDelayAvailable());
}

TEST_F(ModelBehaviour, VantrelWritesItsBinningBitsAndMovesTheRegion) {
    auto* v = Open<Vantrel>("Vantrel");  // 2048 x 1536 Bayer
    ASSERT_NE(v, nullptr);
    EXPECT_FALSE(v->GetRTVMode());
    EXPECT_TRUE(v->IsInterlaced());

    ASSERT_EQ(v->SetSymmetricalBinning(2), kCamSuccess);
    EXPECT_EQ(Control(2) & kVantrelBinningMask, 0x10101u);
    EXPECT_EQ(High(Control(3)), 2048u);  // 4 x (2048 / 4)
    EXPECT_EQ(Low(Control(3)), 768u);
    EXPECT_EQ(Control(4), 0u);
    EXPECT_EQ(v->GetImageFormat(), 2u);

    ASSERT_EQ(v->SetSymmetricalBinning(8), kCamSuccess);
    EXPECT_EQ(Control(2) & kVantrelBinningMask, 0x70702u);
    EXPECT_EQ(v->SetSymmetricalBinning(5), kCamOutOfRange);

    ASSERT_EQ(v->SetSymmetricalBinning(1), kCamSuccess);
    EXPECT_EQ(Control(2) & kVantrelBinningMask, 0u);
    EXPECT_EQ(High(Control(3)), 2048u);
    EXPECT_EQ(Low(Control(3)), 1536u);
}

TEST_F(ModelBehaviour, VantrelRtvModeUsesItsOwnLimitsAndBinsOnlyOnce) {
    auto* v = Open<Vantrel>("Vantrel");  // RTV limits 2048 x 384
    ASSERT_NE(v, nullptr);
    ASSERT_TRUE(v->IsRTVModeSupported());
    ASSERT_EQ(v->SetSymmetricalBinning(2), kCamSuccess);
    ASSERT_EQ(v->SetRTVMode(true), kCamSuccess);
    EXPECT_NE(Control(2) & 0x4u, 0u);
    EXPECT_EQ(Control(2) & kVantrelBinningMask, 0u);  // back to binning 1
    EXPECT_EQ(High(Control(3)), 2048u);
    EXPECT_EQ(Low(Control(3)), 384u);
    EXPECT_FALSE(v->IsInterlaced());

    // In RTV mode vertical binning stays 1.
    EXPECT_EQ(v->SetVerticalBinning(4), kCamSuccess);
    EXPECT_EQ(Control(2) & kVantrelBinningMask, 0u);

    // Width 100 on a 2048-wide sensor: 100 / 3 = 33 is odd, so 97 is stored;
    // odd origins and heights lose 1.
    ASSERT_EQ(v->SetROI(11, 21, 100, 51), kCamSuccess);
    EXPECT_EQ(High(Control(3)), 97u);
    EXPECT_EQ(Low(Control(3)), 50u);
    EXPECT_EQ(High(Control(4)), 10u);
    EXPECT_EQ(Low(Control(4)), 20u);

    ASSERT_EQ(v->SetRTVMode(false), kCamSuccess);
    EXPECT_EQ(Control(2) & 0x4u, 0u);
    EXPECT_EQ(High(Control(3)), 2048u);
    EXPECT_EQ(Low(Control(3)), 1536u);
}

TEST_F(ModelBehaviour, VantrelFixedAnswers) {
    auto* v = Open<Vantrel>("Vantrel");  // configuration 2.3
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->GetGainMax(), 3171u);
    EXPECT_EQ(v->GetDefaultExposure(), 100'000'000u);
    EXPECT_EQ(v->GetHorizontalBinningMode(), 1u);
    std::vector<std::uint32_t> modes{9};
    v->GetVerticalBinningModes(modes);
    EXPECT_EQ(modes, (std::vector<std::uint32_t>{9, 1, 2, 3, 4}));
    v->GetSyncBModes(modes);
    EXPECT_TRUE(modes.empty());
    EXPECT_FALSE(v->IsSymmetricalBinningSupported());
    EXPECT_TRUE(v->IsVerticalBinningSupported());
    EXPECT_FALSE(v->IsSyncBSupported());

    cam::CameraDescription d = *cam::FindModelPreset("Vantrel");
    d.config = {2, 4};
    list.clear();  // the open camera goes before its simulated one
    transport.entries.clear();
    auto* newer = Open<Vantrel>(d);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->GetGainMax(), d.gainMax);
}

TEST_F(ModelBehaviour, BrevikRbWithAHardwareProfileDrivesGainAndOffsetDirectly) {
    auto* rb = Open<BrevikRb>("BrevikRb");  // gain 64 (16-255), offset 100 (0-1000)
    ASSERT_NE(rb, nullptr);
    ASSERT_EQ(rb->GetAnalogBoardType(), 3);
    EXPECT_EQ(rb->GetGainDefault(), 64u);
    EXPECT_EQ(rb->GetGainMin(), 16u);
    EXPECT_EQ(rb->GetGainMax(), 255u);
    EXPECT_EQ(rb->GetOffsetDefault(), 100u);
    EXPECT_EQ(rb->GetOffsetMax(), 1000u);
    EXPECT_DOUBLE_EQ(rb->GetNormalizedGainMin(), 0.25);
    EXPECT_DOUBLE_EQ(rb->GetNormalizedGainMax(), 255.0 / 64.0);

    ASSERT_EQ(rb->SetGain(128), kCamSuccess);
    EXPECT_EQ(Control(26) & 0xFFu, 128u);
    EXPECT_EQ(rb->GetNormalizedGain(), 2'000'000u);
    EXPECT_EQ(rb->GetNormalizedGaindB(), 6'020'599);  // 20 log10(2)
    ASSERT_EQ(rb->SetNormalizedGain(1'500'000), kCamSuccess);
    EXPECT_EQ(rb->GetGain(), 96u);
    // 6.1 dB is 2.018 x: 64 x 2.018 = 129.2, truncated.
    ASSERT_EQ(rb->SetNormalizedGaindB(6'100'000), kCamSuccess);
    EXPECT_EQ(rb->GetGain(), 129u);

    // The decibels go through the gain model, which snaps to 3 significant
    // figures: gain 100 is 1.5625 x, taken as 1.56 (20 log10(1.56) dB).
    ASSERT_EQ(rb->SetGain(100), kCamSuccess);
    EXPECT_EQ(rb->GetNormalizedGain(), 1'562'500u);
    EXPECT_EQ(rb->GetNormalizedGaindB(), 3'862'491);
    EXPECT_EQ(rb->GetNormalizedGaindBMin(), -12'041'199);  // 0.25 x
    EXPECT_EQ(rb->GetNormalizedGaindBMax(), 11'997'661);   // 255 / 64 taken as 3.98 x
    // 3.784189 dB is 1.545999 x, snapped to 1.55: 64 x 1.55 = 99.2.
    ASSERT_EQ(rb->SetNormalizedGaindB(3'784'189), kCamSuccess);
    EXPECT_EQ(rb->GetGain(), 99u);
    EXPECT_EQ(rb->SetNormalizedGaindB(30'000'000), kCamOutOfRange);  // 31.6 x: code 2023
    ASSERT_EQ(rb->SetGain(129), kCamSuccess);

    // Outside the limits (or the 8-bit register) nothing is wrapped.
    EXPECT_EQ(rb->SetNormalizedGain(5'000'000), kCamOutOfRange);  // code 320
    EXPECT_EQ(rb->SetNormalizedGain(100'000), kCamOutOfRange);    // code 6
    EXPECT_EQ(rb->SetGain(0x140), kCamOutOfRange);
    EXPECT_EQ(rb->GetGain(), 129u);

    ASSERT_EQ(rb->SetOffset(0x4321), kCamSuccess);  // 14 bits kept, shifted by 2
    EXPECT_EQ(Control(28) & 0xFFFFu, (0x4321u & 0x3FFFu) << 2);
    EXPECT_EQ(rb->GetOffset(), 0x0321u);

    EXPECT_EQ(rb->GetGainDACRange(), 128u);
    EXPECT_EQ(rb->GetReadoutPort(), 1u);
    EXPECT_EQ(rb->SetReadoutPort(0), kCamSuccess);
}

TEST_F(ModelBehaviour, BrevikRbWithoutAHardwareProfileUsesTheGainModel) {
    cam::CameraDescription d = *cam::FindModelPreset("BrevikRb");
    d.hardwareProfile = 0;
    auto* rb = Open<BrevikRb>(d);
    ASSERT_NE(rb, nullptr);
    EXPECT_EQ(rb->GetAnalogBoardType(), 2);
    EXPECT_EQ(rb->GetGainDefault(), d.gainDefault);
    EXPECT_EQ(rb->GetGainMax(), d.gainMax);
    EXPECT_EQ(rb->GetOffsetMax(), d.offsetMax);
    ASSERT_EQ(rb->SetNormalizedGain(1'000'000), kCamSuccess);
    EXPECT_EQ(rb->GetGain(), d.gainDefault);  // the 12-bit gain field, not quadlet 26
    EXPECT_EQ(Control(26) & 0xFFu, 0u);
    EXPECT_EQ(rb->GetGainDACRange(), 128u);  // whatever the board
}

TEST_F(ModelBehaviour, AldrenIntensifiedWritesTheIntensifierCodeOfANormalizedGain) {
    auto* ai = Open<AldrenIntensified>("AldrenIntensified");  // codes 256-3840
    ASSERT_NE(ai, nullptr);
    EXPECT_TRUE(ai->IsIntensifierAvailable());
    EXPECT_TRUE(ai->IsTriggerDelayAvialable());
    EXPECT_EQ(ai->GetIntensifierGainMin(), 256u);
    EXPECT_EQ(ai->GetIntensifierGainMax(), 3840u);
    EXPECT_EQ(ai->GetNormalizedIntensifierGaindBResolution(), 2000);
    EXPECT_EQ(ai->GetNormalizedIntensifierGainSignificantFigures(), 3);

    // The set-up left the intensifier at its minimum: the lowest code.
    const std::uint32_t lowCode = (Control(18) >> 4) & 0xFFFu;
    EXPECT_GE(lowCode, 256u);
    EXPECT_LE(lowCode, 257u);
    EXPECT_EQ(ai->GetNormalizedIntensifierGaindB(), [&] {
        IntensifierGainModel m;
        m.Setup(256, 3840);
        std::int32_t d = 0;
        m.CodeToNormdB(static_cast<std::int32_t>(lowCode), &d);
        return d;
    }());

    // Other bits of the quadlet are kept; a larger gain gives a larger code.
    const std::uint32_t others = Control(18) & ~0xFFF0u;
    ASSERT_EQ(ai->SetNormalizedIntensifierGain(std::uint64_t{20'000'000'000}), kCamSuccess);
    const std::uint32_t highCode = (Control(18) >> 4) & 0xFFFu;
    EXPECT_GT(highCode, lowCode);
    EXPECT_LE(highCode, 3840u);
    EXPECT_EQ(Control(18) & ~0xFFF0u, others);
    EXPECT_GT(ai->GetNormalizedIntensifierGainMax64(), ai->GetNormalizedIntensifierGainMin64());
}

TEST_F(ModelBehaviour, BrevikRbWithoutADefaultGainHasNoRatioAndIsNotSetUp) {
    cam::CameraDescription d = *cam::FindModelPreset("BrevikRb");
    d.configQuadlets.push_back({178, 0});  // direct gain default 0
    const auto rb = OpenWithoutSetUp<BrevikRb>(d);
    ASSERT_NE(rb, nullptr);
    ASSERT_EQ(rb->GetAnalogBoardType(), 3);
    EXPECT_EQ(rb->GetGainDefault(), 0u);
    EXPECT_EQ(rb->GetNormalizedGain(), 0u);
    EXPECT_EQ(rb->GetNormalizedGainMin(), 0.0);
    EXPECT_EQ(rb->GetNormalizedGainMax(), 0.0);
    EXPECT_EQ(rb->SetupCamera(), kCamBadGainModel);
}

TEST_F(ModelBehaviour, AldrenIntensifiedBeforeItsSetUpHasNoIntensifierModel) {
    const auto ai =
        OpenWithoutSetUp<AldrenIntensified>(*cam::FindModelPreset("AldrenIntensified"));
    ASSERT_NE(ai, nullptr);
    EXPECT_EQ(ai->SetNormalizedIntensifierGain(std::uint64_t{2'000'000}), kCamBadGainModel);
    EXPECT_EQ(ai->GetNormalizedIntensifierGaindB(), 0);
    EXPECT_EQ(ai->GetNormalizedIntensifierGainMax64(), 0u);
    EXPECT_EQ(ai->GetNormalizedIntensifierGaindBResolution(), 0);
}

TEST_F(ModelBehaviour, AldrenIntensifiedWithoutAUsableCodeRangeIsNotListed) {
    cam::CameraDescription d = *cam::FindModelPreset("AldrenIntensified");
    d.configQuadlets = {{34, (3840u << 20) | (256u << 4)}};  // reversed
    SimCameraTransport::Entry& failed = transport.Add(d);
    EXPECT_EQ(ListFireWireCameras(list, DefaultModelTable()), kCamBadGainModel);
    EXPECT_TRUE(list.empty());
    // Opened for its set-up, which failed: closed again before it went.
    EXPECT_EQ(failed.connects, 2);
    EXPECT_EQ(failed.disconnects, 2);
    EXPECT_EQ(CvCamera::NumOfConnectedCameras(), 0);
}

}  // namespace
}  // namespace CV::testing

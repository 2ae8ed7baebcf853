// The default control state and the commit, end to end against a simulated
// camera: what the camera applies, with one command write and the next
// parameter-set number.
#include "childdriver/fwcamera/camera_factory.h"
#include "childdriver/fwcamera/tests/settings_fixture.h"
#include "childdriver/image/cv_image_filter.h"

namespace CV::testing {
namespace {

using Settings = SettingsTest;

// Applied control quadlets of the default camera (model 13, 1392 x 1040,
// 12 bits, gain default 1024, offset default 100, regulated cooling from
// raw 1560, fan control, monochrome) after its set-up.
TEST_F(Settings, SetUpAppliesTheDefaultState) {
    auto camera = SetUpCamera();
    cam::Camera& sim = Sim();
    struct Expected {
        std::uint32_t quadlet;
        std::uint32_t value;
        const char* what;
    };
    const Expected expected[] = {
        // PSN 1 (the record's index 0, raised by the commit), 20 MHz (code 0),
        // 8 bits, little-endian, no compression.
        {1, 0x01000004u, "PSN, readout, depth, byte order"},
        {2, 0, "binning 1"},
        {3, (1392u << 16) | 1040u, "ROI size"},
        {4, 0, "ROI origin"},
        {5, (1024u << 20) | (100u << 4), "default gain code and offset"},
        {6, 0, "exposure, upper half"},
        {15, 16'384'000, "exposure, lower half"},
        {7, 0, "red exposure, upper half"},
        {16, 28'100'000, "red exposure"},
        {17, 34'900'000, "blue exposure"},
        {11, 1u << 16, "free run, sync-B expose"},
        {12, 1u << 4, "colour wheel active, start colour red"},
        // -15 degrees: (−15 + 55) x 39.0095 − 0.5, truncated.
        {14, (1559u << 16) | 1u, "cooling set-point, cooler on"},
        // Full speed is what an empty fan field reads as: nothing to write.
        {22, 0, "full fan speed"},
    };
    for (const Expected& e : expected) {
        EXPECT_EQ(sim.AppliedControl(e.quadlet), e.value) << e.what;
    }
    // One commit for the tweak registers, one for the state.
    EXPECT_EQ(sim.Commits(), 2u);
    EXPECT_EQ(sim.AppliedPsn(), 1u);
    EXPECT_EQ(camera->GetReadoutFrequency(), 20.0f);
    EXPECT_EQ(camera->GetBitDepth(), 8u);
    EXPECT_EQ(camera->GetNormalizedGaindB(), 0);
    EXPECT_EQ(camera->GetAbsoluteOffset(), 0);
    EXPECT_EQ(camera->GetRegulatedCoolingTemperature(), -15);
    EXPECT_EQ(camera->GetFanSpeed(), 4u);
    EXPECT_TRUE(camera->GetImagePipeline().IsSetUp());
}

TEST_F(Settings, ListedCamerasAreSetUpAndClosed) {
    transport.Add({});
    CameraList list;
    ASSERT_EQ(ListFireWireCameras(list, DefaultModelTable()), kCamSuccess);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0]->IsCameraOpen());
    EXPECT_EQ(Sim().Commits(), 2u);
    EXPECT_EQ(Sim().AppliedControl(3), (1392u << 16) | 1040u);
    EXPECT_EQ(transport.Connected(), 0);
}

TEST_F(Settings, ChangesReachTheCameraOnlyWithTheCommit) {
    auto camera = SetUpCamera();
    cam::Camera& sim = Sim();
    const std::uint32_t commits = sim.Commits();
    const std::uint8_t psn = sim.AppliedPsn();

    EXPECT_EQ(camera->SetExposure(50'000'000'123ull), kCamSuccess);
    EXPECT_EQ(camera->SetROI(8, 4, 640, 480), kCamSuccess);
    EXPECT_EQ(camera->SetBitDepth(12), kCamSuccess);
    EXPECT_EQ(camera->SetTriggerMode(4), kCamSuccess);
    EXPECT_EQ(camera->SetAbsoluteOffset(-20), kCamSuccess);
    EXPECT_EQ(camera->SetFanSpeed(2), kCamSuccess);
    EXPECT_EQ(camera->SetRegulatedCoolingTemp(-10), kCamSuccess);
    EXPECT_EQ(camera->SetBigEndian(false), kCamSuccess);
    // Nothing applied yet.
    EXPECT_EQ(sim.AppliedControl(3), (1392u << 16) | 1040u);
    EXPECT_EQ(sim.Commits(), commits);

    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_EQ(sim.Commits(), commits + 1);
    EXPECT_EQ(sim.AppliedPsn(), psn + 1);
    // 12 bits, little-endian, and 10 MHz: 12 bits at 20 MHz need more than the
    // connection's 4096-byte packets carry.
    const std::uint32_t k1 = (std::uint32_t{psn} + 1) << 24 | (1u << 8) | (1u << 3) | (1u << 2);
    EXPECT_EQ(sim.AppliedControl(1), k1);
    EXPECT_EQ(sim.AppliedControl(6), 11u);  // 50,000,000,123 ns >> 32
    EXPECT_EQ(sim.AppliedControl(15), static_cast<std::uint32_t>(50'000'000'123ull));
    EXPECT_EQ(sim.AppliedControl(3), (640u << 16) | 480u);
    EXPECT_EQ(sim.AppliedControl(4), (8u << 16) | 4u);
    EXPECT_EQ(sim.AppliedControl(11), (1u << 16) | (1u << 8) | 3u);  // pulse, low
    EXPECT_EQ(sim.AppliedControl(5), (1024u << 20) | (80u << 4));
    EXPECT_EQ(sim.AppliedControl(22), 2u << 16);
    // (−10 + 55) x 39.0095 − 0.5 = 1754.9: raw 1754.
    EXPECT_EQ(sim.AppliedControl(14) >> 16, 1754u);
    EXPECT_EQ(camera->GetExposure(), 50'000'000'123ull);
    EXPECT_EQ(camera->GetTriggerMode(), 4u);
    EXPECT_EQ(camera->GetBitDepth(), 12u);
}

// A filter of the camera's own pipeline that counts its resets.
class ResetCounter : public CvImageFilter {
public:
    FilterStatus Process(const CvInImageBufferStruct*, CvOutImageBufferStruct*) override {
        return kFilterPassThrough;
    }
    FilterStatus Init(std::uint32_t, std::uint32_t) override { return kFilterWrote; }
    FilterStatus SetOutputFormat(std::uint32_t) override { return kFilterWrote; }
    void Reset() override { ++resets; }
    int resets = 0;
};

TEST_F(Settings, TheCommitResetsTheCamerasFiltersOnceItHasANewParameterSetNumber) {
    auto camera = SetUpCamera();
    ResetCounter filter;
    camera->GetImagePipeline().AddFilter(&filter);
    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_EQ(filter.resets, 1);
    // No new number, no reset.
    transport.failWrites = true;
    EXPECT_EQ(camera->UpdateSettingsOnCamera(), kCamHalFailure);
    EXPECT_EQ(filter.resets, 1);
    camera->GetImagePipeline().RemoveFilter(&filter);
}

TEST_F(Settings, EachCommitRaisesTheParameterSetNumberAndWrapsAtEightBits) {
    auto camera = SetUpCamera();
    ASSERT_EQ(camera->SetPSN(0xFF), kCamSuccess);
    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_EQ(Sim().AppliedPsn(), 0u);
    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_EQ(Sim().AppliedPsn(), 1u);
}

TEST_F(Settings, AFailedCommandWriteFailsTheCommit) {
    auto camera = SetUpCamera();
    const std::uint32_t commits = Sim().Commits();
    transport.failWrites = true;
    EXPECT_EQ(camera->UpdateSettingsOnCamera(), kCamHalFailure);
    EXPECT_EQ(Sim().Commits(), commits);
}

TEST_F(Settings, SetUpOfAnOlderCameraWritesMicrosecondExposures) {
    cam::CameraDescription d;
    d.config = {1, 2};
    d.control = {1, 2};
    auto camera = SetUpCamera(d);
    // 16,384,000 ns as microseconds in one quadlet.
    EXPECT_EQ(Sim().AppliedControl(6), 16'384u);
    EXPECT_EQ(camera->SetExposure(1'500'999), kCamSuccess);
    EXPECT_EQ(Sim().PendingControl(6), 1500u);
    EXPECT_EQ(camera->GetExposure(), 1'500'000u);
    EXPECT_EQ(camera->SetExposure(999), kCamSuccess);  // at least 1 us
    EXPECT_EQ(Sim().PendingControl(6), 1u);
    EXPECT_EQ(camera->GetGainMin(), 0u);
    EXPECT_EQ(camera->GetGainMax(), 4095u);
    EXPECT_EQ(camera->GetOffsetMin(), 0u);
    EXPECT_EQ(camera->GetOffsetMax(), 4095u);
}

}  // namespace
}  // namespace CV::testing

// The optional features of the FireWire camera, the tweak registers and the
// streaming stop before geometry changes, against simulated cameras.
#include "childdriver/fwcamera/tests/settings_fixture.h"

namespace CV::testing {
namespace {

using Features = SettingsTest;

// Builds a camera with the optional capabilities switched on and the configuration quadlets that
// give their defaults and limits. Several of these are raw codes, which the tests below follow
// through the driver's conversions.
cam::CameraDescription EveryFeature() {
    namespace c = cam::capability;
    cam::CameraDescription d;
    d.capabilities = c::kHighSensitivity | c::kBlackout | c::kFanControl | c::kRegulatedCooling |
                     c::kEmGain | c::kShutterCloseDelay | c::kDither | c::kHighGain | c::kVClock;
    // Setting the channel 1 calibration gain needs hardware profile 2; a lower profile refuses it.
    d.hardwareProfile = 2;
    d.configQuadlets = {
        {176, 100},  // EM gain default
        {177, 50},   // shutter-close delay default, raw
        {192, 10},   // EM gain minimum
        {193, 1000}, // EM gain maximum
        {194, 7},    // channel 1 calibration gain default
        {197, 40},   // vertical-clock period default, raw
        {198, 10},
        {199, 200},
        {200, 20'000'000},  // vertical-clock frequency resolution
    };
    return d;
}

// The getters undo each conversion: 40 / 20 per microsecond is 2 microseconds, read as 2000, and
// 50 x 6.4 is 320. The EM gain register holds the distance from the maximum, 1000 - 100 = 900,
// while the getter answers 100.
TEST_F(Features, DefaultStateOfACameraWithEveryFeature) {
    auto camera = SetUpCamera(EveryFeature());
    EXPECT_EQ(Sim().AppliedControl(24), 900u);  // EM gain maximum - default
    EXPECT_EQ(Sim().AppliedControl(31), 40u);   // period 2000 at 20 per microsecond
    EXPECT_EQ(Sim().AppliedControl(25), 50u);   // 320 / 6.4
    EXPECT_EQ(camera->GetEMGain(), 100u);
    EXPECT_EQ(camera->GetVClockPeriod(), 2000u);
    EXPECT_EQ(camera->GetShutterCloseDelay(), 320u);
    EXPECT_EQ(camera->GetChan1CalibrationGainDefault(), 7u);
}

TEST_F(Features, SettersOfTheOptionalFeatures) {
    auto camera = SetUpCamera(EveryFeature());
    // One step past each end of the range 10 to 1000. A refusal must leave the default code 900 in
    // place.
    EXPECT_EQ(camera->SetEMGain(9), kCamOutOfRange);
    EXPECT_EQ(camera->SetEMGain(1001), kCamOutOfRange);
    EXPECT_EQ(Sim().PendingControl(24), 900u);
    EXPECT_EQ(camera->SetEMGain(500), kCamSuccess);
    // 1000 - 500: still the distance from the maximum, which equals the gain only at this
    // midpoint.
    EXPECT_EQ(Sim().PendingControl(24), 500u);
    EXPECT_EQ(camera->SetVClockPeriod(3000), kCamSuccess);
    // 3 microseconds x 20 = 60.
    EXPECT_EQ(Sim().PendingControl(31), 60u);
    EXPECT_EQ(camera->GetVClockPeriod(), 3000u);
    EXPECT_EQ(camera->SetShutterCloseDelay(64), kCamSuccess);
    EXPECT_EQ(Sim().PendingControl(25), 10u);
    EXPECT_EQ(camera->SetChan1CalibrationGain(0x1FF), kCamSuccess);
    // The field keeps the low eight bits of 0x1FF.
    EXPECT_EQ(Sim().PendingControl(32), 0xFFu);
    EXPECT_EQ(camera->SetDither(true), kCamSuccess);
    EXPECT_EQ(camera->SetHighGainMode(true), kCamSuccess);
    // The two modes are separate bits of quadlet 30, so the second setter has to keep the bit of
    // the first.
    EXPECT_EQ(Sim().PendingControl(30), 3u);
    EXPECT_TRUE(camera->GetDitherMode());
    EXPECT_TRUE(camera->GetHighGainMode());
    EXPECT_EQ(camera->SetBlackoutMode(true), kCamSuccess);
    EXPECT_EQ(camera->SetHighSensitivityMode(true), kCamSuccess);
    // Quadlet 21 is shared in the same way: blackout is bit 1, high sensitivity bit 0.
    EXPECT_EQ(Sim().PendingControl(21), 3u);
    EXPECT_EQ(camera->SetFanSpeed(1), kCamSuccess);
    EXPECT_EQ(camera->GetFanSpeed(), 1u);
}

TEST_F(Features, TweakRegistersNeedConfiguration2_10) {
    cam::CameraDescription d;
    // Just below 2.10: the minor numbers compare as 9 < 10, not as decimal fractions.
    d.config = {2, 9};
    auto camera = SetUpCamera(d);
    EXPECT_EQ(camera->SetSubCpAd(1), kCamRefused);
    EXPECT_EQ(camera->SetMiscCtrlAd(1), kCamRefused);
    EXPECT_EQ(camera->GetMiscCtrlDefAd(), 0u);
}

TEST_F(Features, AChangedMiscControlRereadsTheConfigurationAtTheCommit) {
    auto camera = SetUpCamera();
    ASSERT_EQ(camera->SetMiscCtrlAd(0x12345), kCamSuccess);
    EXPECT_EQ(Sim().PendingControl(41), 0x2345u);
    // Taken after the setter, so the difference counts the commit's reads alone.
    const int reads = transport.reads;
    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_GT(transport.reads, reads);
    // Unchanged: no second read.
    ASSERT_EQ(camera->SetMiscCtrlAd(0x2345), kCamSuccess);
    const int after = transport.reads;
    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_EQ(transport.reads, after);
}

// A camera whose streaming state the test sets.
class StreamingCamera : public CorvantaFWCamera {
public:
    using CorvantaFWCamera::CorvantaFWCamera;
    bool IsCameraStreaming() const override { return streaming; }
    // Clears the flag, so later setters see an idle camera until the test sets it again.
    CameraStatus StopStreamingImages() override {
        ++stops;
        streaming = false;
        return kCamSuccess;
    }
    bool streaming = false;
    int stops = 0;
};

// Exposure is no geometry, so it leaves the stream running. The first geometry change stops it,
// later ones before the commit do not, and the commit arms the stop again: the flag is still true
// at the binning change, which makes the second stop.
TEST_F(Features, GeometryChangesStopStreamingOnceUntilTheCommit) {
    auto camera = SetUpCamera<StreamingCamera>();
    camera->streaming = true;
    EXPECT_EQ(camera->SetExposure(1'000'000), kCamSuccess);
    EXPECT_EQ(camera->stops, 0);
    EXPECT_EQ(camera->SetROIWidth(640), kCamSuccess);
    EXPECT_EQ(camera->stops, 1);
    camera->streaming = true;  // as a restart would leave it
    EXPECT_EQ(camera->SetBitDepth(12), kCamSuccess);
    EXPECT_EQ(camera->SetRGBFilterCycle(true), kCamSuccess);
    EXPECT_EQ(camera->stops, 1);
    ASSERT_EQ(camera->UpdateSettingsOnCamera(), kCamSuccess);
    EXPECT_EQ(camera->SetSymmetricalBinning(2), kCamSuccess);
    EXPECT_EQ(camera->stops, 2);
}

}  // namespace
}  // namespace CV::testing

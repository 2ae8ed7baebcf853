// Opening, saving and reopening a session through the real layer and the
// FireWire child against the simulated cameras.
#include <gtest/gtest.h>

#include <cstring>

#include "capture/camera_error.h"
#include "capture/tests/session_fixture.h"
#include "tessmar_profile.h"

namespace orva::capture::testing {
namespace {

constexpr const char* kDefaultCamera = "model = 13";

TEST_F(SessionTest, OpenFillsTheInformationCacheFromTheCamera) {
    UseCameras({kDefaultCamera});
    auto session = OpenCamera();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->SessionId(), 1u);
    for (const profile::CachedInfo& entry : profile::kCachedInfo) {
        std::uint32_t camera = 0;
        const Orva_Err err = Orva_GetInfo(session->Handle(), entry.key, &camera);
        // A query the camera fails must be cached as 0, not left out: the session's GetInfo below
        // still has to succeed for that key.
        if (err != cverrSuccess) camera = 0;
        // Rounds up to a multiple of 4, so 5 becomes 8 while 8 stays 8. The expected value is
        // recomputed here from the camera's raw answer, independently of the session's cache.
        if (entry.form == profile::InfoForm::RoundUpTo4) camera = (camera + 3) & ~3u;
        if (entry.form == profile::InfoForm::Flag) camera = camera != 0;
        std::uint32_t cached = 0;
        EXPECT_EQ(session->GetInfo(entry.key, &cached), cverrSuccess) << "key " << entry.key;
        EXPECT_EQ(cached, camera) << "key " << entry.key;
    }
    std::uint32_t value = 0;
    // The session refuses these two keys even while the camera is open, so GetInfo does not simply
    // pass every key on to the driver.
    EXPECT_EQ(session->GetInfo(cvinfImageSize, &value), cverrNotSupported);
    EXPECT_EQ(session->GetInfo(cvinfStreamVersion, &value), cverrNotSupported);
    EXPECT_EQ(session->CameraType(), 13u);
    EXPECT_STREQ(session->CameraTypeName(), "Aldren Kc");
    EXPECT_STREQ(session->CcdColourName(), "Monochrome");
    EXPECT_TRUE(boxes_.empty());
    char serial[64] = {};
    EXPECT_TRUE(session->GetSerialText(serial, sizeof serial));
    EXPECT_STREQ(serial, "SIM0001");
}

TEST_F(SessionTest, FirmwareBuildZeroIsNotAnswered) {
    UseCameras({"model = 13\nfirmware_build = 0"});
    auto session = OpenCamera();
    // The non-zero start value shows that a refused query leaves the caller's variable alone; with
    // 0 here, a stray write of the build number 0 would go unnoticed.
    std::uint32_t value = 5;
    EXPECT_EQ(session->GetInfo(cvinfFirmwareBuild, &value), cverrNotSupported);
    EXPECT_EQ(value, 5u);
}

TEST_F(SessionTest, ApplyFormatSendsMonoEightForThePreview) {
    UseCameras({kDefaultCamera});
    auto session = OpenCamera();
    // Preview and capture each have their own depth: 0 for the preview gives Mono8 at open, and 1
    // for the capture gives Mono16 once the capture mode is switched on. The format is read back
    // from the camera, so this also proves that the settings were sent.
    EXPECT_EQ(session->Working().depthprev, 0u);
    EXPECT_EQ(session->Working().depthcapt, 1u);
    EXPECT_EQ(session->Working().format, 0u);
    EXPECT_EQ(Word(CameraSettings(*session), cvprmImageFormat), static_cast<std::uint32_t>(cvfmtMono8));
    // A capture at full depth asks for 16-bit samples.
    session->SetCaptureMode(1);
    // SetCaptureMode is followed by ApplyFormat before the camera is read again; the expected
    // Mono16 depends on both calls.
    EXPECT_EQ(session->ApplyFormat(), cverrSuccess);
    EXPECT_EQ(Word(CameraSettings(*session), cvprmImageFormat), static_cast<std::uint32_t>(cvfmtMono16));
}

TEST_F(SessionTest, CloseWritesTheCameraSection) {
    UseCameras({kDefaultCamera});
    auto session = OpenCamera();
    const std::string section = SectionOf(*session);
    // What the section must hold: the keys the camera supports, in the
    // session's working values (read while the camera is open).
    std::vector<std::pair<std::string, std::string>> expected;
    // A copy taken before the close, since the session and its working block are not available
    // afterwards. The getters also need the camera open to tell which keys it supports.
    Orva_Settings working = session->Working().settings;
    for (const profile::ParamKey& key : profile::kParamKeys) {
        std::uint32_t value = 0;
        const bool supported = Orva_GetParam(&working, key.key, &value) == cverrSuccess;
        expected.emplace_back(key.name, supported ? std::to_string(value) : "<none>");
    }
    for (const profile::ParamKey& key : profile::kParamS32Keys) {
        std::int32_t value = 0;
        const bool supported = Orva_GetParamS32(&working, key.key, &value) == cverrSuccess;
        expected.emplace_back(key.name, supported ? std::to_string(value) : "<none>");
    }
    for (const profile::ParamKey& key : profile::kParam64Keys) {
        std::uint64_t value = 0;
        const bool supported = Orva_GetParam64(&working, key.key, &value) == cverrSuccess;
        // A 64-bit value is stored as two decimal numbers, high half first: 123456 is written as
        // "0 123456", and 4294967301 (2^32 + 5) as "1 5".
        expected.emplace_back(key.name, supported ? std::to_string(value >> 32) + " " +
                                                        std::to_string(value & 0xFFFFFFFFu)
                                                  : "<none>");
    }
    EXPECT_NE(expected[0].second, "<none>") << "the camera has a gain";
    CloseCamera(session);

    for (const auto& [key, value] : expected) EXPECT_EQ(Setting(section, key), value) << key;
    // These keys belong to the session, not to the driver's parameters, so their expected texts
    // are spelled out. The last two must not be written at all for this camera.
    const std::pair<const char*, const char*> application[] = {
        {"exptrack", "1"},       {"expadj", "0"},          {"depthcapt", "1"},
        {"depthprev", "0"},      {"format", "0"},          {"interp", "1"},
        {"scalered", "1510"},    {"scalegreen", "1000"},   {"scaleblue", "2170"},
        {"tiffSaveOption", "0"}, {"tiffBigEndian", "1"},   {"savedFileType", "0"},
        {"180DegreeRotation", "0"}, {"MirrorImage", "0"}, {"allowForceMono", "<none>"},
        {"enableSlowReadout", "<none>"},
    };
    for (const auto& [key, value] : application) EXPECT_EQ(Setting(section, key), value) << key;
    // Checked in the Global section as well, so that the key missing from the camera's section has
    // not just been written there instead.
    EXPECT_EQ(Setting("Global", "enableSlowReadout"), "<none>");
}

TEST_F(SessionTest, ReopenGivesTheSameWorkingSettings) {
    UseCameras({kDefaultCamera});
    auto session = OpenCamera();
    ASSERT_EQ(session->SetParam(cvprmOffset, 3), cverrSuccess);
    ASSERT_EQ(session->SetParam64(cvprm64Exposure, 123456), cverrSuccess);
    session->Working().expadj = 1;
    session->Options().mirror = true;
    // Applied before the snapshot below, so that the compared block already holds any change that
    // ApplyFormat makes to the working settings.
    ASSERT_EQ(session->ApplyFormat(), cverrSuccess);
    // Held by value because closing drops the session that owns the block.
    const SettingsBlock before = session->Working();
    CloseCamera(session);

    // The first round reopens through the same manager, the second through a new one, which can
    // know the values only from what was saved. Each round closes its session again, so the second
    // reads a file that the first has rewritten.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "same driver load" : "after a reload");
        if (round == 1) Reload();
        auto again = OpenCamera();
        // A reference into the session, so every use of it has to come before the CloseCamera at
        // the end of the round.
        const SettingsBlock& after = again->Working();
        // Words 0 to 57 hold the parameters; the handle and stamp words follow the open.
        EXPECT_EQ(std::memcmp(before.settings.data, after.settings.data, 58 * 4), 0);
        EXPECT_EQ(after.expadj, 1u);
        EXPECT_TRUE(after.exptrack);
        EXPECT_TRUE(again->Options().mirror);
        std::uint32_t offset = 0;
        EXPECT_EQ(again->GetParam(cvprmOffset, &offset), cverrSuccess);
        EXPECT_EQ(offset, 3u);
        // Ids count up within one manager: the first session had 1, so the reopened one gets 2.
        // The manager built by Reload starts again at 1.
        EXPECT_EQ(again->SessionId(), round == 0 ? 2u : 1u);
        CloseCamera(again);
    }
}

TEST_F(SessionTest, UnknownCameraTypeWarnsOnceAndOpens) {
    UseCameras({"preset = BrevikRb", "preset = Unknown"});
    // The preset names mislead here: the first camera reports type 25, which the session does not
    // know, and draws the warning. The preset called Unknown is type 11, a known camera.
    auto unknown = OpenCamera(0);
    EXPECT_EQ(unknown->CameraType(), 25u);
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].caption, "Warning");
    EXPECT_EQ(boxes_[0].icon, BoxIcon::Warning);
    EXPECT_EQ(boxes_[0].text,
              "This camera requires newer software to function correctly.\n"
              "Please update your software at www.corvanta.com");
    auto ostrevo = OpenCamera(1);
    EXPECT_EQ(ostrevo->CameraType(), 11u);
    EXPECT_STREQ(ostrevo->CameraTypeName(), "Ostrevo");
    // Still the one box from the first camera; opening a known type adds none.
    EXPECT_EQ(boxes_.size(), 1u);
}

TEST_F(SessionTest, OpenOfAnOpenCameraThrowsTheCameraError) {
    UseCameras({kDefaultCamera});
    auto session = OpenCamera();
    // Set only after the first open, which has to succeed. From here OpenCamera throws without
    // recording a test failure.
    expectOpenError_ = true;
    try {
        OpenCamera();
        ADD_FAILURE() << "no error";
    } catch (const CCameraErr& err) {
        EXPECT_EQ(err.kind, 3u);
        EXPECT_NE(err.code, cverrSuccess);
    }
    // The open session has id 1, so a half-registered second one would be found under 2.
    EXPECT_EQ(manager_->FindSession(2), nullptr);
}

}  // namespace
}  // namespace orva::capture::testing

namespace orva::capture::testing {
namespace {

class CountingListener : public CSessionListener {
public:
    explicit CountingListener(bool accept) : accept_(accept) {}
    bool OnFrame(CCameraSession&) override {
        ++frames;
        // The answer given to NotifyFrameListeners, fixed for each listener, so that a test can
        // mix accepting and refusing ones.
        return accept_;
    }
    void OnSettingsChanged(CCameraSession&) override { ++settings; }
    void OnDisplayUpdated(CCameraSession&, CHistogramCalc*) override { ++displays; }
    int frames = 0, settings = 0, displays = 0;

private:
    bool accept_;
};

TEST_F(SessionTest, ListenerLists) {
    UseCameras({kDefaultCamera});
    auto s = OpenCamera();
    CountingListener a(true), b(false);
    EXPECT_TRUE(s->DisplayListenersEmpty());
    s->AddListener(&a);
    s->AddListener(&b);
    // Adding the same listener twice makes two entries, and each is called: a counts 2 from one
    // notification while b counts 1.
    s->AddListener(&a);
    s->NotifyListeners();
    EXPECT_EQ(a.settings, 2);
    EXPECT_EQ(b.settings, 1);
    s->RemoveListener(&a);  // every entry of it
    s->NotifyListeners();
    EXPECT_EQ(a.settings, 2);
    EXPECT_EQ(b.settings, 2);

    s->AddDisplayListener(&a);
    EXPECT_FALSE(s->DisplayListenersEmpty());
    s->AddDisplayListener(&b);
    s->NotifyDisplayListeners();
    // Only the sum is checked: one call for each of the two listeners.
    EXPECT_EQ(a.displays + b.displays, 2);
    s->RemoveDisplayListener(&a);
    EXPECT_FALSE(s->DisplayListenersEmpty());
    s->RemoveDisplayListener(&b);
    EXPECT_TRUE(s->DisplayListenersEmpty());

    s->AddFrameListener(&a);
    s->AddFrameListener(&b);
    // The result is the number of listeners that returned false, not the number called. Without b
    // it drops to 0 although a is still notified, which is why a ends with 2 frames and b with 1.
    EXPECT_EQ(s->NotifyFrameListeners(), 1u);  // b refused
    s->RemoveFrameListener(&b);
    EXPECT_EQ(s->NotifyFrameListeners(), 0u);
    EXPECT_EQ(a.frames, 2);
    EXPECT_EQ(b.frames, 1);
}

TEST_F(SessionTest, Texts) {
    UseCameras({"preset = SabrelB", "preset = AldrenIntensified"});
    auto bayer = OpenCamera(0);
    EXPECT_STREQ(bayer->CcdColourName(), "Bayer pattern");
    EXPECT_EQ(bayer->CcdTypeName(), "ICX285AK");  // CCD 7
    EXPECT_STREQ(bayer->CameraTypeName(), "Sabrel B");
    EXPECT_EQ(bayer->EmptyText(), nullptr);
    auto intensified = OpenCamera(1);
    EXPECT_STREQ(intensified->CameraTypeName(), "Intensified Aldren");
    std::uint32_t model = 0;
    ASSERT_EQ(intensified->GetInfo(cvinfIntensifierModel, &model), cverrSuccess);
    // Either answer of the simulated camera is accepted, but the name must match it: 0 and 1 have
    // names of their own, and any higher number reads "unknown".
    EXPECT_STREQ(intensified->IntensifierName(), model == 0   ? "Vireo GenIII"
                                                 : model == 1 ? "Vireo GenIII Enhanced Blue"
                                                              : "unknown");
}

}  // namespace
}  // namespace orva::capture::testing

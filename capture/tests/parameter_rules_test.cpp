// The parameter rules and the settings file's edge cases against the
// simulated cameras they name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "capture/tests/session_fixture.h"

namespace orva::capture::testing {
namespace {

// Checks how a session turns requested values into camera settings, and how it loads and saves
// them. Each test opens a simulated camera, changes a parameter through the session and compares
// the working settings with worked numbers. Rules under test are exposure following binning and
// colour, regions rounded to even numbers, and the Vantrel's viewing mode. The cameras share one
// settings file, and closing a session writes to it, so tests that loop over cases delete it first
// where an earlier case could leak into the next.
constexpr const char* kMono = "model = 13";
constexpr const char* kBayer = "preset = SabrelB";
constexpr const char* kVantrel12 = "preset = Vantrel";
constexpr const char* kVantrel10 = "preset = Vantrel\nccd_model = 10\nserial_index = 81";

// Limits value to the range valid at the moment of the call, so it must be called after the change
// being tested. It keeps the expected numbers right for a camera whose limits cut them off.
std::uint64_t Clamp(CCameraSession& s, std::uint64_t value) {
    std::uint64_t minimum = 0, maximum = 0;
    EXPECT_EQ(s.GetParam64Max(cvprm64Exposure, &maximum), cverrSuccess);
    EXPECT_EQ(Orva_GetParam64Min(&s.Working().settings, cvprm64Exposure, &minimum), cverrSuccess);
    return std::clamp(value, minimum, maximum);
}

// Reads through the session and names the key on failure, since the failing line here is the same
// for all callers.
std::uint32_t Param(CCameraSession& s, Orva_Param key) {
    std::uint32_t value = 0;
    EXPECT_EQ(s.GetParam(key, &value), cverrSuccess) << "key " << key;
    return value;
}

std::uint64_t Param64(CCameraSession& s, Orva_Param64 key) {
    std::uint64_t value = 0;
    EXPECT_EQ(s.GetParam64(key, &value), cverrSuccess) << "key " << key;
    return value;
}

// ---- Settings file ------------------------------------------------------------------

struct LoadCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> keys;  // of the camera's section
    std::vector<std::pair<std::string, std::string>> global;
    // saved: what the section held before the case's keys replaced them.
    std::function<void(CCameraSession& s, const std::map<std::string, std::string>& saved)> check;
};

TEST_F(SessionTest, SettingsFileEdgeCases) {
    UseCameras({kMono});
    const LoadCase cases[] = {
        {"exposure 0 250000", {{"exposure64", "0 250000"}}, {},
         [](CCameraSession& s, const auto&) {
             // The stored value is two numbers; with the first at 0, the second is the exposure
             // itself.
             EXPECT_EQ(Param64(s, cvprm64Exposure), Clamp(s, 250000));
         }},
        {"binning and exposure without rescaling",
         {{"binning", "2"}, {"exposure64", "0 1000000"}, {"exptrack", "1"}}, {},
         [](CCameraSession& s, const auto&) {
             EXPECT_EQ(Param(s, cvprmBinning), 2u);
             // Loading takes both values as written. Had binning 2 been set through SetParam with
             // tracking on, the exposure would have been scaled to a quarter, 250000.
             EXPECT_EQ(Param64(s, cvprm64Exposure), Clamp(s, 1000000));
             EXPECT_TRUE(s.Working().exptrack);
         }},
        {"gain that does not scan", {{"gain", "abc"}, {"offset", ""}}, {},
         [](CCameraSession& s, const auto& saved) {
             // Text that does not scan, and an empty value, leave the setting as it was, which is
             // what the first close had saved.
             EXPECT_EQ(std::to_string(Param(s, cvprmGain)), saved.at("gain"));
             EXPECT_EQ(std::to_string(Param(s, cvprmOffset)), saved.at("offset"));
         }},
        {"slow readout 2 stays off", {}, {{"enableSlowReadout", "2"}},
         [](CCameraSession& s, const auto&) { EXPECT_FALSE(s.SlowReadout()); }},
        {"slow readout 1 allows it", {}, {{"enableSlowReadout", "1"}},
         [](CCameraSession& s, const auto&) { EXPECT_TRUE(s.SlowReadout()); }},
        {"application words", {{"expadj", "1"}, {"MirrorImage", "7"}, {"scalered", "1234"},
                               {"allowForceMono", "3"}, {"exptrack", "0"}}, {},
         [](CCameraSession& s, const auto&) {
             EXPECT_EQ(s.Working().expadj, 1u);
             EXPECT_FALSE(s.Working().exptrack);
             EXPECT_TRUE(s.Options().mirror);
             EXPECT_TRUE(s.Options().allowForceMono);
             EXPECT_EQ(s.Options().scaleRed, 1234u);
         }},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, keys put in for an earlier case would still be in the file for the next
        // one.
        std::remove(SettingsPath().c_str());
        // The first close writes the section; the case's keys then replace values.
        auto session = OpenCamera();
        const std::string section = SectionOf(*session);
        CloseCamera(session);
        std::map<std::string, std::string> saved;
        // Must be read before the case's keys are written, as those may replace the same entries.
        for (const char* key : {"gain", "offset"}) saved[key] = Setting(section, key);
        for (const auto& [key, value] : c.keys) PutSetting(section, key, value);
        for (const auto& [key, value] : c.global) PutSetting("Global", key, value);
        // Opens the same camera again, which makes the session load the edited section.
        auto fresh = OpenCamera();
        c.check(*fresh, saved);
        CloseCamera(fresh);
    }
}

TEST_F(SessionTest, VantrelSavesItsBinningFromTheVerticalBinning) {
    UseCameras({kVantrel12});
    auto session = OpenCamera();
    const std::string section = SectionOf(*session);
    ASSERT_EQ(session->SetParam(cvprmBinning, 2), cverrSuccess);
    // Setting the plain binning on this camera also sets the vertical one, and that is the value
    // written under "binning" on close.
    EXPECT_EQ(Word(session->Working().settings, cvprmVerticalBinning), 2u);
    EXPECT_EQ(session->VantrelBinning(), 2u);
    CloseCamera(session);
    EXPECT_EQ(Setting(section, "binning"), "2");
}

// ---- Binning, exposure tracking and coupling ----------------------------------------------

TEST_F(SessionTest, ExposureTracksTheBinning) {
    UseCameras({kMono});
    auto s = OpenCamera();
    ASSERT_TRUE(s->Working().exptrack);
    ASSERT_EQ(s->SetParam64(cvprm64Exposure, 1000000), cverrSuccess);
    ASSERT_EQ(Param64(*s, cvprm64Exposure), 1000000u);
    ASSERT_EQ(s->SetParam(cvprmBinning, 2), cverrSuccess);
    // Exposure goes with the square of the binning, as each binned pixel gathers the light of
    // several: from 1 to 2 it is divided by 4, so 1000000 becomes 250000.
    EXPECT_EQ(Param64(*s, cvprm64Exposure), Clamp(*s, 250000));
    // Set afresh so that the way back starts from a round number: from 2 to 1 it is multiplied by
    // 4, giving 4000000.
    ASSERT_EQ(s->SetParam64(cvprm64Exposure, 1000000), cverrSuccess);
    ASSERT_EQ(s->SetParam(cvprmBinning, 1), cverrSuccess);
    EXPECT_EQ(Param64(*s, cvprm64Exposure), Clamp(*s, 4000000));
    // A binning of 0 is refused before anything changes.
    const Orva_Settings before = s->Working().settings;
    EXPECT_EQ(s->SetParam(cvprmBinning, 0), cverrInvalidParameterValue);
    // Compares the whole structure, so a change to any other setting would show as well.
    EXPECT_EQ(std::memcmp(&before, &s->Working().settings, sizeof before), 0);
}

TEST_F(SessionTest, ColourExposureCoupling) {
    UseCameras({kMono});
    auto s = OpenCamera();
    // Worked rows. Proportional: the exposure grows by 1.5, so 200000 becomes 300000 and 50000
    // becomes 75000. Additive: the difference of 50000 is added to both. Going from 100000 to
    // 60000 subtracts 40000, which leaves 10000 of the blue and stops the red at 0 instead of
    // wrapping below it. With 2 the colours stay.
    struct Case {
        const char* name;
        std::uint32_t expadj;
        std::uint64_t exposure, red, blue, next, redAfter, blueAfter;
    } cases[] = {
        {"proportional", 0, 100000, 200000, 50000, 150000, 300000, 75000},
        {"additive up", 1, 100000, 200000, 50000, 150000, 250000, 100000},
        {"additive reaches 0", 1, 100000, 20000, 50000, 60000, 0, 10000},
        {"none", 2, 100000, 200000, 50000, 150000, 200000, 50000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Orva_Settings* w = &s->Working().settings;
        // The starting values are written with the library call, past the session, so no coupling
        // alters them before the step under test.
        ASSERT_EQ(Orva_SetParam64(w, cvprm64Exposure, c.exposure), cverrSuccess);
        ASSERT_EQ(Orva_SetParam64(w, cvprm64ExposureRed, c.red), cverrSuccess);
        ASSERT_EQ(Orva_SetParam64(w, cvprm64ExposureBlue, c.blue), cverrSuccess);
        s->Working().expadj = c.expadj;
        // This one goes through the session, and here red and blue are moved along.
        ASSERT_EQ(s->SetParam64(cvprm64Exposure, c.next), cverrSuccess);
        EXPECT_EQ(Param64(*s, cvprm64ExposureRed), c.redAfter);
        EXPECT_EQ(Param64(*s, cvprm64ExposureBlue), c.blueAfter);
    }
}

TEST_F(SessionTest, BayerColourModeAndRegionFollowTheBinning) {
    UseCameras({kBayer});
    auto s = OpenCamera();
    ASSERT_EQ(s->CcdType(), 1u);
    ASSERT_EQ(s->Working().format, 1u);
    ASSERT_EQ(s->SetRoi(10, 10, 100, 100), cverrSuccess);
    // Binning takes the Bayer camera out of colour, so format falls to 0, and it drops the region
    // back to the full sensor. Returning to binning 1 brings format 1 back.
    ASSERT_EQ(s->SetParam(cvprmBinning, 2), cverrSuccess);
    EXPECT_EQ(s->Working().format, 0u);
    const Orva_Settings& w = s->Working().settings;
    EXPECT_EQ(Word(w, cvprmRoiX), 0u);
    EXPECT_EQ(Word(w, cvprmRoiY), 0u);
    EXPECT_EQ(Word(w, cvprmRoiWidth), 1392u);
    EXPECT_EQ(Word(w, cvprmRoiHeight), 1040u);
    ASSERT_EQ(s->SetParam(cvprmBinning, 1), cverrSuccess);
    EXPECT_EQ(s->Working().format, 1u);
}

// ---- Regions -----------------------------------------------------------------------------

TEST_F(SessionTest, RegionRules) {
    UseCameras({kBayer});
    auto s = OpenCamera();
    // x to height are requested; rx to rh are what must end up in the settings.
    struct Case {
        const char* name;
        std::uint32_t format;
        std::uint32_t x, y, width, height;
        std::uint32_t rx, ry, rw, rh;
    } cases[] = {
        {"odd x widens on the left", 1, 5, 4, 100, 100, 4, 4, 102, 100},
        {"odd y grows the height", 1, 4, 7, 100, 99, 4, 6, 100, 100},
        {"odd width rounds up", 1, 0, 0, 101, 100, 0, 0, 102, 100},
        {"mono keeps odd values", 0, 5, 7, 101, 99, 5, 7, 101, 99},
        {"no width: full sensor", 1, 5, 7, 0, 99, 0, 0, 1392, 1040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s->Working().format = c.format;
        // SetRoi works relative to the current region, so each case has to start from the full
        // sensor.
        ASSERT_EQ(s->ClearRoi(), cverrSuccess);
        ASSERT_EQ(s->SetRoi(c.x, c.y, c.width, c.height), cverrSuccess);
        const Orva_Settings& w = s->Working().settings;
        EXPECT_EQ(Word(w, cvprmRoiX), c.rx);
        EXPECT_EQ(Word(w, cvprmRoiY), c.ry);
        EXPECT_EQ(Word(w, cvprmRoiWidth), c.rw);
        EXPECT_EQ(Word(w, cvprmRoiHeight), c.rh);
    }
    // Relative to the current region.
    s->Working().format = 0;
    ASSERT_EQ(s->SetRoi(100, 50, 400, 300), cverrSuccess);
    // Given inside the region just set: 100 + 10 is 110 and 50 + 20 is 70.
    ASSERT_EQ(s->SetRoi(10, 20, 30, 40), cverrSuccess);
    EXPECT_EQ(Word(s->Working().settings, cvprmRoiX), 110u);
    EXPECT_EQ(Word(s->Working().settings, cvprmRoiY), 70u);
    // A pending selection: origin rounded up, size down to even numbers.
    s->SetPendingRoi(3, 5, 11, 9);
    EXPECT_EQ(s->Pending().x, 4u);
    EXPECT_EQ(s->Pending().y, 6u);
    EXPECT_EQ(s->Pending().width, 10u);
    EXPECT_EQ(s->Pending().height, 8u);
    // Cleared first, again because the pending region is applied relative to the current one.
    ASSERT_EQ(s->ClearRoi(), cverrSuccess);
    ASSERT_EQ(s->ApplyPendingRoi(), cverrSuccess);
    EXPECT_EQ(Word(s->Working().settings, cvprmRoiX), 4u);
    EXPECT_EQ(Word(s->Working().settings, cvprmRoiWidth), 10u);
    // Applying uses the selection up; a width of 0 marks that none is pending.
    EXPECT_EQ(s->Pending().width, 0u);
}

TEST_F(SessionTest, FullSensorWidthIsAMultipleOfFour) {
    // 1392 is already 4 x 348, and 1394 is rounded down to the same number.
    for (const std::uint32_t width : {1392u, 1394u}) {
        SCOPED_TRACE(width);
        UseCameras({"model = 13\nwidth = " + std::to_string(width)});
        auto s = OpenCamera();
        ASSERT_EQ(s->ClearRoi(), cverrSuccess);
        EXPECT_EQ(Word(s->Working().settings, cvprmRoiWidth), 1392u);
        EXPECT_EQ(Word(s->Working().settings, cvprmRoiHeight), 1040u);
        s.reset();
        // The manager still holds the session after the reset, so it is closed here before the
        // next round sets up other cameras.
        manager_->CloseAll();
    }
}

// ---- The Vantrel's real-time viewing mode ---------------------------------------------------

TEST_F(SessionTest, VantrelCameraModes) {
    // factor is the binning the viewing mode puts in place, 4 or 3 by sensor. The vertical scale
    // is half the horizontal one, for instance 1/4 and 1/8.
    struct Case {
        const char* name;
        const char* camera;
        std::uint32_t factor;
        double scaleX, scaleY;
    } cases[] = {
        {"CCD 12", kVantrel12, 4, 1.0 / 4, 1.0 / 8},
        {"CCD 10", kVantrel10, 3, 1.0 / 3, 1.0 / 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UseCameras({c.camera});
        auto s = OpenCamera();
        ASSERT_EQ(s->SetParam(cvprmBinning, 2), cverrSuccess);
        ASSERT_EQ(s->SetParam64(cvprm64Exposure, 100000), cverrSuccess);
        // Read back rather than taken as 100000, in case the camera did not keep the number
        // exactly.
        const std::uint64_t exposure = Param64(*s, cvprm64Exposure);

        ASSERT_EQ(s->SetParam(cvprmCameraMode, 1), cverrSuccess);
        EXPECT_EQ(Param(*s, cvprmCameraMode), 1u);
        // The binning from before the mode is kept aside, so that leaving the mode can bring it
        // back.
        EXPECT_EQ(s->SavedBinning(), 2u);
        EXPECT_EQ(s->VantrelBinning(), c.factor);
        // Saved binning 2 over 2 gives a factor of 1, so the exposure is unchanged apart from the
        // limits of the new mode.
        EXPECT_EQ(Param64(*s, cvprm64Exposure), Clamp(*s, exposure * 2 / 2));
        // In mode 1 a binning change is refused without a change.
        const Orva_Settings held = s->Working().settings;
        // Returns success even though nothing is changed, so a caller cannot tell the refusal from
        // the code.
        EXPECT_EQ(s->SetParam(cvprmBinning, 4), cverrSuccess);
        EXPECT_EQ(std::memcmp(&held, &s->Working().settings, sizeof held), 0);

        ASSERT_EQ(s->ApplyFormat(), cverrSuccess);
        FrameHeader header;
        ASSERT_TRUE(s->FillFrameHeader(&header));
        EXPECT_EQ(header.ratioFactor, c.factor);
        EXPECT_DOUBLE_EQ(header.scaleX, c.scaleX);
        EXPECT_DOUBLE_EQ(header.scaleY, c.scaleY);
        EXPECT_EQ(header.settings.size, 260u);
        EXPECT_EQ(header.redScale, 1160u);
        EXPECT_EQ(header.blueScale, 1880u);
        EXPECT_EQ(header.demosaic, 1u);

        ASSERT_EQ(s->SetParam(cvprmCameraMode, 0), cverrSuccess);
        EXPECT_EQ(Param(*s, cvprmCameraMode), 0u);
        // Mode 0 restores the binning of 2 saved on entry, not the 4 that was asked for in
        // between.
        EXPECT_EQ(Param(*s, cvprmBinning), 2u);
        ASSERT_EQ(s->ApplyFormat(), cverrSuccess);
        ASSERT_TRUE(s->FillFrameHeader(&header));
        // Back in ordinary binning, both directions share one scale, 1/2.
        EXPECT_EQ(header.ratioFactor, 2u);
        EXPECT_DOUBLE_EQ(header.scaleX, 0.5);
        EXPECT_DOUBLE_EQ(header.scaleY, 0.5);
        EXPECT_FALSE(s->FillFrameHeader(nullptr));
        s.reset();
        manager_->CloseAll();
    }
}

TEST_F(SessionTest, DefaultsAndScalesByCameraType) {
    // Scales and defaults expected from a first start. Green is 1000 in each row; the two colour
    // presets start with format 1, and only the Vantrel has a capture depth of 0.
    struct Case {
        const char* camera;
        std::uint32_t red, green, blue;
        std::uint32_t depthcapt, format;
    } cases[] = {
        {"model = 1", 1470, 1000, 1850, 1, 0},
        {"model = 4", 1240, 1000, 1740, 1, 0},
        {"model = 11", 1470, 1000, 1850, 1, 0},
        {kBayer, 1240, 1000, 1740, 1, 1},
        {kVantrel12, 1160, 1000, 1880, 0, 1},
        {"preset = AldrenIntensified", 1510, 1000, 2170, 1, 0},
        {"preset = AldrenKe", 1510, 1000, 2170, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        std::remove(SettingsPath().c_str());  // the cameras share one unique id
        UseCameras({c.camera});
        auto s = OpenCamera();
        EXPECT_EQ(s->Options().scaleRed, c.red);
        EXPECT_EQ(s->Options().scaleGreen, c.green);
        EXPECT_EQ(s->Options().scaleBlue, c.blue);
        EXPECT_EQ(s->Defaults().depthcapt, c.depthcapt);
        EXPECT_EQ(s->Defaults().depthprev, 0u);
        EXPECT_EQ(s->Defaults().format, c.format);
        EXPECT_TRUE(s->Defaults().exptrack);
        EXPECT_EQ(s->Options().interp, 1u);
        s.reset();
        // Closing saves this camera's values, which the removal at the top of the loop then keeps
        // away from the next one.
        manager_->CloseAll();
    }
}

}  // namespace
}  // namespace orva::capture::testing

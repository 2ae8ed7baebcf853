// The information and settings records of a plug-in camera read from the
// simulated plug-in's controller, and the open that reads them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "emlib/core/records.h"
#include "emlib/plugin/plugin_internal.h"
#include "emlib/plugin/tests/open_plugin_suite.h"

namespace orva::emlib::testing {
namespace {

// Loads the simulated controller with values by parameter number, runs a read and checks what
// lands in the camera's records. Information ends up in core::ReadsOf and settings in core::RwsOf,
// both looked up by camera handle. The fixture's tests work on the open camera kCam, and each sets
// its values before the read that should pick them up.
const auto& kSpace = TestNamespace();

void Describe(u32 number, double current, u32 count = 1, double min = 0, double max = 0) {
    DescribeParam(number, TYPE_ENUMERATED, current, count, ACCESS_READ_ONLY, min, max);
}

// The list set here and the count given to Describe are independent, so a test can describe more
// values than the controller will answer for.
void EnumValues(u32 number, const std::vector<i32>& values) {
    RowanixFake_SetEnumValues(number, values.data(), static_cast<u32>(values.size()));
}

// The braces hold two pointers, which selects the vector's range constructor: the first count
// entries are copied, and what lies after them is ignored.
std::vector<i32> Modes(const core::ModeList& list) { return {list.mode, list.mode + list.count}; }

using PluginReadSuite = OpenPluginSuite;

// Does its own start and open instead of using the fixture, because the open is what is tested:
// readsValid is 1 although the test itself never asks for a read.
TEST(PluginOpen, OpensWithTheControllersRecords) {
    PluginHost plugin;
    RowanixFake_Reset();
    ASSERT_EQ(pl_kelbo_init(), 1);
    char name[] = "Plug-in camera";
    i16 hcam = -1;
    EXPECT_EQ(pl_cam_open(name, &hcam, OPEN_EXCLUSIVE), 1);
    EXPECT_EQ(pl_error_code(), 0);
    EXPECT_EQ(core::Entry(hcam).readsValid, 1);
    EXPECT_EQ(pl_cam_close(hcam), 1);
    EXPECT_EQ(pl_kelbo_uninit(), 1);
    RowanixFake_Reset();
}

TEST_F(PluginReadSuite, InformationFromTheController) {
    RowanixFake_SetValue(214, 1);
    RowanixFake_SetValue(129, 7);
    Describe(224, 2.0);
    RowanixFake_SetDoubleValue(65, 0.5);
    RowanixFake_SetDoubleValue(63, 0.25);
    RowanixFake_SetDoubleValue(64, 0.125);
    RowanixFake_SetDoubleValue(62, 1.0);
    // The minimum and maximum carry the temperature range, in degrees; the record keeps
    // hundredths, so -25.5 becomes -2550.
    Describe(139, 0, 1, -25.5, 20.0);
    RowanixFake_SetAnswer(192, 9);
    Describe(220, 0);
    Describe(85, 2.0, 3);
    EnumValues(85, {2, 4, 8});
    Describe(122, 0, 7);
    // Value 1 gives two modes, 0 and 5, and 99 gives none. The others give one each: 3 gives 1, 21
    // gives 3, 24 gives 2, 26 gives 6 and 22 gives 1. Order and duplicates are kept.
    EnumValues(122, {1, 3, 21, 24, 26, 99, 22});

    ASSERT_EQ(pv_cam_do_reads(kCam), 1);
    const core::CameraReads& reads = core::ReadsOf(kCam);
    EXPECT_EQ(reads.coolingMode, 1);
    EXPECT_STREQ(reads.chipName, "129:7");
    EXPECT_EQ(reads.fullWell, 0xFFFFFFFFu);
    EXPECT_EQ(reads.mpp, 3);
    // Pitch is a sum of two values times 1000: (0.5 + 0.25) * 1000 = 750 here and (1.0 + 0.125) *
    // 1000 = 1125 for the serial one. The sizes are 0.25 and 1.0 alone. The fractions are exact in
    // binary, so rounding plays no part.
    EXPECT_EQ(reads.parallelPitch, 750);
    EXPECT_EQ(reads.parallelSize, 250);
    EXPECT_EQ(reads.serialPitch, 1125);
    EXPECT_EQ(reads.serialSize, 1000);
    EXPECT_EQ(reads.tempLower, -2550);
    EXPECT_EQ(reads.tempUpper, 2000);
    EXPECT_EQ(reads.firmwareMajor, 9);
    EXPECT_EQ(reads.adcOffset, 1);
    EXPECT_EQ(reads.speedEntries, 0);
    EXPECT_EQ(reads.frameTransfer, 1);
    EXPECT_EQ(reads.interline, 1);
    EXPECT_EQ(reads.pairedFrames, 1);
    EXPECT_EQ(core::RwsOf(kCam).parallelMode, 3);
    EXPECT_EQ(Modes(reads.parallelModes), (std::vector<i32>{8}));
    EXPECT_EQ(Modes(reads.timingModes), (std::vector<i32>{0, 5, 1, 3, 2, 6, 1}));
}

TEST_F(PluginReadSuite, ClockingModeFromCcdKindAndClocking) {
    struct Case {
        const char* name;
        double kind;
        bool clockingDescribed;
        double clocking;
        i16 mode;
    };
    const Case cases[] = {
        {"kind 1 with clocking 2", 1, true, 2, 2},
        {"kind 1 without clocking", 1, false, 0, 0},
        {"kind 2 with clocking 2", 2, true, 2, 3},
        {"kind 2 with clocking 1", 2, true, 1, 1},
        {"kind 4", 4, true, 2, 8},
        {"other kinds leave the mode", 5, true, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowanixFake_Reset();
        Describe(85, c.kind);
        if (c.clockingDescribed) Describe(224, c.clocking);
        // Resetting the fake does not touch the library's record, so the mode is set by hand in
        // each round. The 6 differs from the results of the first five rows, and the last row
        // expects it to survive the read.
        core::RwsOf(kCam).parallelMode = 6;
        ASSERT_EQ(pv_cam_do_reads(kCam), 1);
        EXPECT_EQ(core::RwsOf(kCam).parallelMode, c.mode);
    }
}

TEST_F(PluginReadSuite, SettingsFromTheController) {
    const u32 numbers[] = {53, 54, 55, 56, 57, 58};
    // Ten times its own number makes each value unique, so two swapped fields would show. They are
    // set after the fixture's open, so a record left from then cannot match.
    for (u32 n : numbers) RowanixFake_SetValue(n, static_cast<i32>(n * 10));
    core::Entry(kCam).rwsValid = 0;
    ASSERT_EQ(pv_cam_get_rws(kCam), 1);
    const core::CameraRws& rws = core::RwsOf(kCam);
    EXPECT_EQ(rws.premask, 530);
    EXPECT_EQ(rws.postmask, 540);
    EXPECT_EQ(rws.prescan, 550);
    EXPECT_EQ(rws.postscan, 560);
    EXPECT_EQ(rws.parallelSize, 570);
    EXPECT_EQ(rws.serialSize, 580);
}

TEST_F(PluginReadSuite, TimingListKeepsTwentyModes) {
    Describe(122, 0, 15);
    // Fifteen times value 1 would give 30 modes, two for each. The list stops at 20 and the
    // conversion still reports success.
    EnumValues(122, std::vector<i32>(15, 1));
    ASSERT_EQ(pi_convert_timing_enums(kCam), 1);
    EXPECT_EQ(core::ReadsOf(kCam).timingModes.count, 20u);
}

TEST_F(PluginReadSuite, ListsEndWhereTheControllerStopsAnswering) {
    // The counts claim far more values than the controller gives: the walk
    // ends at the first index without a value instead of asking 4 billion.
    Describe(85, 2.0, 0xFFFFFFFF);
    EnumValues(85, {4});
    Describe(122, 0, 0xFFFFFFFF);
    EnumValues(122, {24, 99});
    ASSERT_EQ(pv_cam_do_reads(kCam), 1);
    EXPECT_EQ(core::ReadsOf(kCam).interline, 1);
    EXPECT_EQ(Modes(core::ReadsOf(kCam).timingModes), (std::vector<i32>{2}));
}

TEST_F(PluginReadSuite, WithoutAControllerNothingIsRead) {
    void* controller = core::Entry(kCam).controller;
    // The pointer is put back by hand on the last line, so the checks between are EXPECT and not
    // ASSERT: an early return would leave the camera without its controller during teardown.
    core::Entry(kCam).controller = nullptr;
    EXPECT_EQ(pi_cam_get_reads(kCam), 0);
    EXPECT_EQ(pl_error_code(), C0_BAD_CONTROLLER);
    EXPECT_EQ(pi_cam_get_rws(kCam), 0);
    EXPECT_EQ(pl_error_code(), C0_BAD_CONTROLLER);
    EXPECT_EQ(pi_convert_timing_enums(kCam), 0);
    EXPECT_EQ(core::ReadsOf(kCam).timingModes.count, 0u);
    core::Entry(kCam).controller = controller;
}

}  // namespace
}  // namespace orva::emlib::testing

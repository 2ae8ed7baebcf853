// The video output: the look-up table curves, and the set-up, table load,
// pan and pass-through entries against the simulated plug-in's controller.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "emlib/plugin/tests/open_plugin_suite.h"
#include "emlib/plugin/tests/plugin_host.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::emlib::testing {
namespace {

// Checks the video output at two levels. The curve test calls the table calculation directly and
// needs no camera, while the suite runs the video entries against the simulated controller, sets
// the answers that controller gives, and reads its call log to see what was sent and in which
// order. The log keeps growing from the open onward, so a test notes its length before a call and
// compares only what follows. The last two tests cover cameras that have no controller to talk to:
// native ones and a closed one.
const auto& kSpace = TestNamespace();
// No entry value expected from a curve below equals this one, so an entry that still holds it was
// not written.
constexpr u8 kUntouched = 0xAA;

TEST(VideoTable, Curves) {
    struct Check {
        int index;
        int value;
    };
    struct Case {
        const char* name;
        i16 type, depth, offset;
        std::vector<Check> checks;
    };
    // Products are cut, not rounded: entry 128 of the rising line is 128 * 255 / 256 = 127.5,
    // stored as 127. The final 255 therefore appears only in entries filled after the curve's end,
    // as in the deep table from 4096 on.
    const Case cases[] = {
        {"rising line over 256 levels", 0, 0, 0, {{0, 0}, {1, 0}, {128, 127}, {255, 254}}},
        {"falling line after 16 zeros", 1, 4, 0, {{0, 0}, {15, 0}, {16, 255}, {4095, 0}}},
        {"deep table carries the final value",
         0,
         7,
         0,
         {{127, 0}, {128, 0}, {4095, 254}, {4096, 255}, {32767, 255}}},
        {"deep falling table ends at 0", 1, 7, 0, {{4096, 0}, {32767, 0}}},
        // The curve's end is held to the table's levels: nothing past them.
        {"negative offset writes no more than the table",
         0,
         0,
         -10,
         {{255, 254}, {256, kUntouched}, {300, kUntouched}}},
        {"negative offset on a deep table", 1, 3, -3000, {{2047, 0}, {2048, kUntouched}}},
        {"offset shortens the curve", 0, 0, 56, {{199, 253}, {200, 255}, {255, 255}}},
        // An end below zero counts as past 4096, so the whole table gets the curve.
        {"offset past the levels", 1, 1, 600, {{1, 0}, {2, 255}, {511, 0}}},
        {"rising logarithm", 2, 0, 0, {{0, 0}, {255, 255}}},
        {"falling logarithm starts limited", 3, 0, 0, {{0, 255}, {255, 0}}},
        {"power curve over 4096", 4, 4, 0, {{16, 0}, {4095, 254}}},
        {"unknown type keeps the entries after the zeros",
         9,
         2,
         0,
         {{3, 0}, {4, kUntouched}, {1023, kUntouched}}},
        {"unknown depth has 4096 levels from 0",
         0,
         9,
         0,
         {{0, 0}, {4095, 254}, {4096, kUntouched}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The deepest table has 256 << 7 = 32768 levels, so this buffer leaves room behind each
        // table where a write past its end shows up instead of damaging memory.
        std::vector<u8> table(65536, kUntouched);
        EXPECT_EQ(pi_calculate_lut(c.type, table.data(), c.depth, c.offset), 1);
        for (const Check& check : c.checks)
            EXPECT_EQ(table[static_cast<std::size_t>(check.index)], check.value)
                << "entry " << check.index;
    }
    // Without a table there is nothing to fill, and the call still reports success.
    EXPECT_EQ(pi_calculate_lut(0, nullptr, 0, 0), 1);
}

class VideoSuite : public OpenPluginSuite {
protected:
    // The calls after the open, from the given one on.
    static std::vector<std::string> CallsFrom(std::size_t first) {
        // The index must have been taken from the same log earlier; one past the end would make an
        // invalid range.
        const auto all = sim::emplugin::Calls();
        return {all.begin() + static_cast<std::ptrdiff_t>(first), all.end()};
    }
};

TEST_F(VideoSuite, SetUpByModelCode) {
    using Calls = std::vector<std::string>;
    // Entry 3 is the halt, 248 the frame count and entry 1 the apply. The queries for the model
    // codes, 139 and 192, are made too but are not part of the expected lists.
    const Calls full = {"entry 3", "entry 248 0", "entry 262 0", "entry 264 1",
                        "entry 1", "entry 276 2", "entry 1",     "entry 276 0"};
    struct Case {
        const char* name;
        i32 model, secondary, apply;
        Calls calls;
        u32 failures;
    };
    // The shorter set-up of model 5 sends 264 before 262, the reverse of the full one, and the
    // comparison of whole lists holds both orders fixed. In the failed case both applies answer 0,
    // yet the result is 1, because they set the same bit, and the remaining steps are still sent.
    const Case cases[] = {
        {"model 18", 18, 0, 1, full, 0},
        {"model 10", 10, 0, 1, full, 0},
        {"model 5 with secondary 5", 5, 5, 1, full, 0},
        {"model 5 otherwise",
         5,
         2,
         1,
         {"entry 3", "entry 248 0", "entry 264 1", "entry 262 0", "entry 1"},
         0},
        {"other models", 7, 0, 1, {"entry 3"}, 0},
        {"a failed apply", 15, 0, 0, full, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowanixFake_SetAnswer(139, c.model);
        RowanixFake_SetAnswer(192, c.secondary);
        RowanixFake_SetAnswer(1, c.apply);
        const std::size_t first = RowanixFake_CallCount();
        // A value no case expects, so a call that left the variable unwritten would be noticed,
        // also where 0 is expected.
        u32 failures = 0xFF;
        EXPECT_EQ(pv_rs170_initialize(kCam, &failures), c.failures == 0 ? 1 : 0);
        EXPECT_EQ(failures, c.failures);
        EXPECT_EQ(CallsFrom(first), c.calls);
    }
}

TEST_F(VideoSuite, TableLoadsWhatTheCurveGives) {
    for (bool ownTable : {false, true}) {
        SCOPED_TRACE(ownTable ? "the caller's table" : "a temporary table");
        // Depth 4 means 256 << 4 = 4096 levels, the least a caller's table must hold here.
        std::vector<u8> own(4096);
        u8* table = ownTable ? own.data() : nullptr;
        const std::size_t first = RowanixFake_CallCount();
        EXPECT_EQ(pv_rs170_setlut(kCam, 1, table, 4, 0), 1);
        // Depth and offset are sent first, then the prepare entry and the load. The load is logged
        // without its pointer, so the contents are compared separately below.
        EXPECT_EQ(CallsFrom(first), (std::vector<std::string>{"entry 343 4", "entry 345 0",
                                                              "entry 232 0", "entry 244"}));
        std::vector<u8> expected(4096);
        // The expected table comes from the same calculation, so this test covers the transfer to
        // the controller; the curve values themselves are checked in the curve test.
        pi_calculate_lut(1, expected.data(), 4, 0);
        std::vector<u8> loaded(4096);
        EXPECT_EQ(RowanixFake_VideoTable(loaded.data(), 4096), 4096u);
        EXPECT_EQ(loaded, expected);
        if (table != nullptr) EXPECT_EQ(own, expected);
    }
}

TEST_F(VideoSuite, PanSelectsTheField) {
    // A frame of 1000 by 1000 makes the coordinates read as thousandths: 450 lies at 0.45, in the
    // middle band.
    RowanixFake_SetAnswer(135, 1000);
    RowanixFake_SetAnswer(136, 1000);
    struct Case {
        i16 x, y;
        std::intptr_t field;
    };
    // The point 900, 2000 lies at twice the frame's height and still gives field 9, because that
    // field has no upper bound. 333 / 1000 equals the bound 0.333 exactly, which lies in neither
    // neighbouring band, so the default field 5 is given.
    const Case cases[] = {{100, 100, 1},
                          {500, 100, 2},
                          {900, 100, 3},
                          {100, 450, 4},
                          {500, 450, 5},
                          {900, 450, 6},
                          {100, 800, 7},
                          {500, 800, 8},
                          {900, 800, 9},
                          {100, 900, 7},
                          {900, 2000, 9},
                          // On a band's edge no rule holds.
                          {333, 100, 5},
                          {100, 666, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(pv_rs170_setpan(kCam, c.x, c.y), 1);
        std::intptr_t field = 0;
        EXPECT_TRUE(RowanixFake_IntegerSet(171, &field));
        EXPECT_EQ(field, c.field);
    }
    // A frame side of 0 cannot be divided by, so the call has to fail before any field is chosen.
    RowanixFake_SetAnswer(136, 0);
    EXPECT_EQ(pv_rs170_setpan(kCam, 1, 1), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_FRAME_SIZE);
}

TEST_F(VideoSuite, ParametersStartAndStopAnswerAsTheController) {
    i32 value = 0;
    EXPECT_EQ(pv_rs170_get_param(kCam, 4, 2, &value), 1);
    EXPECT_EQ(value, 402);
    EXPECT_EQ(pv_rs170_set_param(kCam, 4, 77), 1);
    EXPECT_EQ(pv_rs170_start(kCam), 1);
    EXPECT_EQ(pv_rs170_stop(kCam), 1);
    // The same four calls are repeated with the controller answering 0, which shows that their
    // results are its answers and not fixed values.
    for (int entry : {18, 19, 310, 311}) RowanixFake_SetAnswer(entry, 0);
    EXPECT_EQ(pv_rs170_get_param(kCam, 4, 2, &value), 0);
    EXPECT_EQ(pv_rs170_set_param(kCam, 4, 77), 0);
    EXPECT_EQ(pv_rs170_start(kCam), 0);
    EXPECT_EQ(pv_rs170_stop(kCam), 0);
    const auto calls = sim::emplugin::Calls();
    // The logged text shows that the id and the value, or the id and the attribute, arrive in that
    // order.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "video set 4 77"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "video get 4 2"), calls.end());
}

TEST_F(VideoSuite, NativeCamerasAnswerZeroWithoutError) {
    char name[32] = {};
    ASSERT_EQ(pl_cam_get_name(PluginHost::kNative, name), 1);
    i16 hcam = -1;
    ASSERT_EQ(pl_cam_open(name, &hcam, OPEN_EXCLUSIVE), 1);
    u32 failures = 0;
    i32 value = 0;
    // Starts as zeros; a computed rising line over 256 levels would leave 254 in the last entry,
    // which is what the final check relies on.
    u8 table[256] = {};
    // A braced list is evaluated from left to right, so the calls run in the order written.
    const rs_bool results[] = {pv_rs170_initialize(hcam, &failures),
                               pv_rs170_setlut(hcam, 0, table, 0, 0),
                               pv_rs170_setpan(hcam, 1, 1),
                               pv_rs170_get_param(hcam, 1, 0, &value),
                               pv_rs170_set_param(hcam, 1, 1),
                               pv_rs170_start(hcam),
                               pv_rs170_stop(hcam)};
    for (rs_bool r : results) EXPECT_EQ(r, 0);
    EXPECT_EQ(pl_error_code(), 0);
    EXPECT_EQ(table[255], 0);  // nothing computed
}

TEST_F(VideoSuite, WithoutAControllerGives3023) {
    // Closing takes the controller away, so the internal entries, which do not go through the
    // public camera check, report its absence themselves.
    ASSERT_EQ(pl_cam_close(kCam), 1);
    u32 failures = 0;
    EXPECT_EQ(pi_rs170_initialize(kCam, &failures), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_CONTROLLER);
    EXPECT_EQ(pi_rs170_start(kCam), 0);
    EXPECT_EQ(pl_error_code(), C3_BAD_CONTROLLER);
    // The public form checks the camera first.
    EXPECT_EQ(pv_rs170_start(kCam), 0);
    EXPECT_EQ(pl_error_code(), C0_INVALID_HANDLE);
}

}  // namespace
}  // namespace orva::emlib::testing

// Driver information, CCD and shutter settings and enumerations of a plug-in
// camera through the public functions, against the simulated plug-in's
// controller: the fixed answers, what is asked of the controller and in
// which units, the arming of a transfer, and the failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "emlib/core/records.h"
#include "emlib/exp/exp_state.h"
#include "emlib/plugin/plugin_internal.h"
#include "emlib/plugin/tests/open_plugin_suite.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::emlib::testing {
namespace {

// Drives the public calls on an open plug-in camera and checks both sides: what the caller gets
// back, and what the simulated controller was asked, taken from its call log. Most tests note the
// log's length, make one call and compare the entries added since. WithoutController removes the
// controller for a scope to provoke failures, and the arming tests also need the exposure records
// that pl_exp_init_seq sets up.
const auto& kSpace = TestNamespace();

// An id of a parameter number with the given type field.
constexpr u32 Id(u32 type, u32 number) { return (type << 24) | (2u << 16) | number; }

// The calls the simulated plug-in received after the first `from`.
std::vector<std::string> CallsFrom(std::uint32_t from) {
    const auto calls = sim::emplugin::Calls();
    // The start is clamped to the log's size, so a count taken before the log was emptied gives an
    // empty list instead of an iterator past the end.
    return {calls.begin() + std::min<std::size_t>(from, calls.size()), calls.end()};
}

// Gives -1 when the fake leaves the value unwritten. The type is as wide as a pointer because
// number 290 holds a buffer address.
std::intptr_t IntegerSet(u32 number) {
    std::intptr_t value = -1;
    RowanixFake_IntegerSet(number, &value);
    return value;
}

void EnumValues(u32 number, const std::vector<i32>& values) {
    RowanixFake_SetEnumValues(number, values.data(), static_cast<u32>(values.size()));
}

// One readout speed, so that the camera has a speed table, and the readout
// ports the controller lists (none: one port).
void Ports(const std::vector<i32>& values) {
    DescribeParam(95, TYPE_ENUMERATED, 0, 1);
    EnumValues(95, {0});
    // With no ports, number 247 stays undescribed, which is not the same as described with a count
    // of zero.
    if (values.empty()) return;
    DescribeParam(247, TYPE_ENUMERATED, 0, static_cast<u32>(values.size()));
    EnumValues(247, values);
}

// Takes the camera's controller away while it lives.
class WithoutController {
public:
    // Keeps the pointer before clearing it; hcam_ is declared first and so is set first.
    explicit WithoutController(i16 hcam) : hcam_(hcam), kept_(core::Entry(hcam).controller) {
        core::Entry(hcam_).controller = nullptr;
    }
    // Runs on every way out of the scope, a failed ASSERT included, so the fixture's teardown
    // finds the controller in place again.
    ~WithoutController() { core::Entry(hcam_).controller = kept_; }
    // A copy would put the pointer back a second time, possibly while another scope still means to
    // hold it away.
    WithoutController(const WithoutController&) = delete;
    WithoutController& operator=(const WithoutController&) = delete;

private:
    i16 hcam_;
    void* kept_;
};

using PluginSettingsSuite = OpenPluginSuite;

TEST_F(PluginSettingsSuite, DriverInformationIsFixedOrFromTheController) {
    // memory starts at 1 because the expected answer is 0: an untouched variable would fail.
    u16 retries = 0, timeout = 0, memory = 1;
    i16 length = 0;
    EXPECT_EQ(pl_dd_get_retries(kCam, &retries), 1);
    EXPECT_EQ(retries, 10);
    EXPECT_EQ(pl_dd_get_timeout(kCam, &timeout), 1);
    EXPECT_EQ(timeout, 350);
    EXPECT_EQ(pl_dd_set_retries(kCam, 3), 0);
    EXPECT_EQ(pl_error_code(), 124);
    EXPECT_EQ(pl_dd_set_timeout(kCam, 3), 0);
    EXPECT_EQ(pl_error_code(), 122);
    EXPECT_EQ(pl_dd_get_info_length(kCam, &length), 1);
    // The fixed text has 14 characters, its trailing space included and the terminating zero not.
    EXPECT_EQ(length, 14);
    EXPECT_EQ(pv_cam_get_ccs_mem(kCam, &memory), 1);
    EXPECT_EQ(memory, 0);

    struct InfoCase {
        i16 length;
        std::string text;  // what the buffer then holds
    };
    // The length given counts the terminating zero: 6 leaves room for five characters and 1 for
    // none. With 0 nothing is written, yet the call succeeds.
    for (const InfoCase& c : {InfoCase{20, "Quenby Camera "}, InfoCase{6, "Quenb"}, InfoCase{1, ""},
                              InfoCase{0, "untouched"}}) {
        SCOPED_TRACE(c.length);
        char text[32] = "untouched";
        EXPECT_EQ(pl_dd_get_info(kCam, c.length, text), 1);
        EXPECT_EQ(std::string(text), c.text);
    }

    // The controller counts in tenths: major in the high byte, minor in the
    // high nibble of the low byte.
    struct VersionCase {
        i32 reported;
        u16 version;
    };
    // 23 splits into 2 and 3, giving 0x0230. 109 gives major 10, which is 0x0A, and minor 9, so
    // 0x0A90; the major part is plain binary, not decimal digits.
    for (const VersionCase& c : {VersionCase{23, 0x0230}, VersionCase{0, 0},
                                 VersionCase{109, 0x0A90}, VersionCase{7, 0x0070}}) {
        SCOPED_TRACE(c.reported);
        RowanixFake_SetValue(191, c.reported);
        u16 version = 0xFFFF;
        EXPECT_EQ(pl_dd_get_ver(kCam, &version), 1);
        EXPECT_EQ(version, c.version);
    }
    // Comes last because it lasts until the end of the test, and the version cases above need the
    // controller.
    WithoutController none(kCam);
    u16 version = 0;
    EXPECT_EQ(pl_dd_get_ver(kCam, &version), 0);
    EXPECT_EQ(pl_error_code(), C0_BAD_CONTROLLER);
}

// Adds the exposure records to the open camera. They are made after the base set-up and dropped
// before the base teardown, so they exist only while the camera is open.
class PluginArmingSuite : public OpenPluginSuite {
protected:
    void SetUp() override {
        OpenPluginSuite::SetUp();
        ASSERT_EQ(pl_exp_init_seq(), 1);
    }
    void TearDown() override {
        pl_exp_uninit_seq();
        OpenPluginSuite::TearDown();
    }
};

TEST_F(PluginArmingSuite, ArmsTheControllerForWholeFrames) {
    struct Case {
        const char* name;
        u32 expected;
        i32 width, height;
        std::intptr_t transfer;
    };
    // A frame takes width * height pixels, raised to even, at two bytes each, and the transfer is
    // the largest whole number of frames that fits. 9 by 9 is 81, raised to 82, so 164 bytes: six
    // frames make 984 of the 1000. For the cap, 4194304 / 200 gives 20971 frames, or 4194200
    // bytes.
    const Case cases[] = {
        {"whole frames", 1000, 10, 10, 1000},
        {"odd pixel count is raised to even", 1000, 9, 9, 984},
        {"capped at 4 MB, then whole frames", 5000000, 10, 10, 4194200},
        {"frame larger than the bytes", 100, 10, 10, 0},
        {"empty frame", 1000, 0, 10, 0},
        {"negative dimension counts as empty", 1000, -10, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the exposure state, so no exposure has to be set up to choose the
        // byte count.
        exp::StateOf(kCam)->streamBytes = c.expected;
        RowanixFake_SetAnswer(135, c.width);
        RowanixFake_SetAnswer(136, c.height);
        std::vector<u16> buffer(8);
        const std::uint32_t before = RowanixFake_CallCount();
        ASSERT_EQ(pv_dd_active(kCam, buffer.data()), 1);
        EXPECT_EQ(IntegerSet(289), 1);
        // The caller's buffer must reach the controller as its plain address; its eight pixels
        // bear no relation to the transfer size.
        EXPECT_EQ(IntegerSet(290), reinterpret_cast<std::intptr_t>(buffer.data()));
        EXPECT_EQ(IntegerSet(291), c.transfer);
        // Only the end of the log is fixed: these three calls come last and in this order.
        // Whatever is asked before them is left open.
        const std::vector<std::string> tail = {"entry 248 1", "stop 32767", "entry 1"};
        const auto calls = CallsFrom(before);
        // Has to be an ASSERT: with fewer than three calls, calls.end() - 3 below would point
        // before the log's start.
        ASSERT_GE(calls.size(), tail.size());
        EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()), tail);
    }
}

TEST_F(PluginArmingSuite, ArmingNeedsAControllerAndTheExposureRecords) {
    {
        // The inner block gives the controller back before the second half, which must fail for
        // the missing exposure records alone.
        WithoutController none(kCam);
        EXPECT_EQ(pv_dd_active(kCam, nullptr), 0);
        EXPECT_EQ(pl_error_code(), C0_BAD_CONTROLLER);
    }
    pl_exp_uninit_seq();
    EXPECT_EQ(pv_dd_active(kCam, nullptr), 0);
    EXPECT_EQ(pl_error_code(), C0_NOT_INITIALIZED);
    // Checked after both attempts: neither may have set number 289, so a refused arming leaves the
    // controller alone.
    EXPECT_FALSE(RowanixFake_IntegerSet(289, nullptr));
}

TEST_F(PluginSettingsSuite, TemperaturesAreDegreesAtTheController) {
    struct Case {
        double degrees;
        i16 hundredths;
    };
    // Degrees become hundredths by cutting toward zero, not by rounding: 25.999 gives 2599 and
    // -0.004 gives 0.
    for (const Case& c : {Case{-25.5, -2550}, Case{25.999, 2599}, Case{-0.004, 0}}) {
        SCOPED_TRACE(c.degrees);
        RowanixFake_SetDoubleValue(40, c.degrees);
        RowanixFake_SetSetPoint(c.degrees, 1);
        i16 temperature = 0, setpoint = 0;
        EXPECT_EQ(pl_ccd_get_tmp(kCam, &temperature), 1);
        EXPECT_EQ(temperature, c.hundredths);
        EXPECT_EQ(pl_ccd_get_tmp_setpoint(kCam, &setpoint), 1);
        EXPECT_EQ(setpoint, c.hundredths);
    }
    const std::uint32_t before = RowanixFake_CallCount();
    EXPECT_EQ(pl_ccd_set_tmp_setpoint(kCam, -2550), 1);
    // The way out is the reverse, -2550 hundredths sent as -25.5 degrees, and it takes a single
    // call.
    EXPECT_EQ(CallsFrom(before), std::vector<std::string>{"entry 340 -25.500000"});

    // A read the controller does not complete reports no value.
    RowanixFake_SetReadStatus(0);
    RowanixFake_SetSetPoint(-10, 0);
    // 77 is in none of the answers, so finding it afterwards proves that a failed read leaves the
    // caller's variable as it was.
    i16 temperature = 77, setpoint = 77;
    EXPECT_EQ(pl_ccd_get_tmp(kCam, &temperature), 0);
    EXPECT_EQ(pl_error_code(), C2_NOT_AVAILABLE);
    EXPECT_EQ(pl_ccd_get_tmp_setpoint(kCam, &setpoint), 0);
    EXPECT_EQ(pl_error_code(), C2_NOT_AVAILABLE);
    EXPECT_EQ(temperature, 77);
    EXPECT_EQ(setpoint, 77);
}

TEST_F(PluginSettingsSuite, ClearCyclesAreKeptAndSentToTheController) {
    // Cleared so that the 1 checked below can only come from the set call.
    core::Entry(kCam).settingsChanged = 0;
    RowanixFake_SetClearCycles(0);
    const std::uint32_t before = RowanixFake_CallCount();
    EXPECT_EQ(pl_ccd_set_clear_cycles(kCam, 5), 1);
    EXPECT_EQ(CallsFrom(before), std::vector<std::string>{"entry 37 5"});
    // The set has three effects: the controller is told, the settings record keeps the count, and
    // the camera is marked as changed.
    EXPECT_EQ(core::RwsOf(kCam).clearCycles, 5);
    EXPECT_EQ(core::Entry(kCam).settingsChanged, 1);
    // The controller's count is the answer, whatever the library kept.
    RowanixFake_SetClearCycles(3);
    u16 cycles = 0;
    EXPECT_EQ(pl_ccd_get_clear_cycles(kCam, &cycles), 1);
    EXPECT_EQ(cycles, 3);
}

TEST_F(PluginSettingsSuite, CloseDelayGoesOutAsACode) {
    struct Case {
        u16 delay;
        const char* call;
    };
    // Pairs on either side of each step pin the ranges: up to 5 sends code 1, 6 and 7 send 5, 8 to
    // 27 send 4, and 28 or more sends 2. The codes do not rise with the delay, so they cannot be
    // compared as amounts.
    const Case cases[] = {{0, "entry 152 1"},  {5, "entry 152 1"},    {6, "entry 152 5"},
                          {7, "entry 152 5"},  {8, "entry 152 4"},    {27, "entry 152 4"},
                          {28, "entry 152 2"}, {65535, "entry 152 2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        const std::uint32_t before = RowanixFake_CallCount();
        EXPECT_EQ(pl_shtr_set_close_dly(kCam, c.delay), 1);
        EXPECT_EQ(CallsFrom(before), std::vector<std::string>{c.call});
    }
    // Reading does not turn a code back into a delay: it takes this value from the controller and
    // drops the fraction, 12.7 to 12.
    RowanixFake_SetDoubleValue(266, 12.7);
    u16 delay = 0;
    EXPECT_EQ(pl_shtr_get_close_dly(kCam, &delay), 1);
    EXPECT_EQ(delay, 12);
    // The open delay is not the controller's: 0, and a write is accepted.
    EXPECT_EQ(pl_shtr_get_open_dly(kCam, &delay), 1);
    EXPECT_EQ(delay, 0);
    const std::uint32_t before = RowanixFake_CallCount();
    EXPECT_EQ(pl_shtr_set_open_dly(kCam, 9), 1);
    EXPECT_TRUE(CallsFrom(before).empty());
    i16 status = 0;
    EXPECT_EQ(pl_shtr_get_status(kCam, &status), 1);
    EXPECT_EQ(status, 2);
}

TEST_F(PluginSettingsSuite, OpenModeSetsTheShutterControl) {
    struct Case {
        i16 mode;
        i16 stored;
        std::vector<std::string> calls;
    };
    // Modes 1 and 3 send the same control and differ only in the value then set for number 119.
    // Mode 4 is stored without telling the controller anything. The unknown mode 9 is not refused:
    // it acts as mode 1 and reads back as 1.
    const Case cases[] = {
        {0, 0, {"entry 49 2"}},
        {1, 1, {"entry 49 1", "set 119 0"}},
        {2, 2, {"entry 49 3"}},
        {3, 3, {"entry 49 1", "set 119 1"}},
        {4, 4, {}},
        {9, 1, {"entry 49 1", "set 119 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::uint32_t before = RowanixFake_CallCount();
        EXPECT_EQ(pl_shtr_set_open_mode(kCam, c.mode), 1);
        EXPECT_EQ(CallsFrom(before), c.calls);
        i16 mode = -1;
        EXPECT_EQ(pl_shtr_get_open_mode(kCam, &mode), 1);
        EXPECT_EQ(mode, c.stored);
    }
}

TEST_F(PluginSettingsSuite, WhatNeedsTheControllerFailsWithoutIt) {
    WithoutController none(kCam);
    i16 value = 0;
    u16 cycles = 0, delay = 0;
    struct Case {
        const char* name;
        // One signature carries the output variables of all the calls, so that lambdas without
        // captures fit one table; each passes on what its function takes.
        rs_bool (*call)(i16 hcam, i16* value, u16* cycles, u16* delay);
    };
    const Case cases[] = {
        {"temperature", [](i16 h, i16* v, u16*, u16*) { return pl_ccd_get_tmp(h, v); }},
        {"set point", [](i16 h, i16* v, u16*, u16*) { return pl_ccd_get_tmp_setpoint(h, v); }},
        {"set the set point",
         [](i16 h, i16*, u16*, u16*) { return pl_ccd_set_tmp_setpoint(h, 1); }},
        {"clear cycles", [](i16 h, i16*, u16* c, u16*) { return pl_ccd_get_clear_cycles(h, c); }},
        {"set clear cycles", [](i16 h, i16*, u16*, u16*) { return pl_ccd_set_clear_cycles(h, 1); }},
        {"close delay", [](i16 h, i16*, u16*, u16* d) { return pl_shtr_get_close_dly(h, d); }},
        {"set close delay", [](i16 h, i16*, u16*, u16*) { return pl_shtr_set_close_dly(h, 9); }},
        {"shutter status", [](i16 h, i16* v, u16*, u16*) { return pl_shtr_get_status(h, v); }},
        {"open mode", [](i16 h, i16*, u16*, u16*) { return pl_shtr_set_open_mode(h, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round, or the code left by the case before would satisfy the check.
        pv_set_error_code(0);
        EXPECT_EQ(c.call(kCam, &value, &cycles, &delay), 0);
        EXPECT_EQ(pl_error_code(), C2_BAD_CONTROLLER);
    }
}

TEST_F(PluginSettingsSuite, WhatThePluginCameraLacksIsRefused) {
    i16 value = 0;
    // The controller is present throughout this test, so these refusals come from the kind of
    // camera and not from a missing controller.
    EXPECT_EQ(pl_ccs_get_status(kCam, &value), 0);
    EXPECT_EQ(pl_error_code(), C2_NOT_AVAILABLE);
    EXPECT_EQ(pl_ccd_set_adc_offset(kCam, 1), 0);
    EXPECT_EQ(pl_error_code(), C2_CANT_SET_ADC_OFFSET);
    EXPECT_EQ(pv_ccd_set_prescan(kCam, 1), 0);
    EXPECT_EQ(pl_error_code(), C2_CANT_OVERSCAN);
    // The readout port is chosen through the speed table: no value, no code.
    pv_set_error_code(0);
    EXPECT_EQ(pl_ccd_set_readout_port(kCam, 1), 0);
    EXPECT_EQ(pl_error_code(), 0);
}

TEST_F(PluginSettingsSuite, ClockingModeRebuildsTheTimingList) {
    DescribeParam(224, TYPE_ENUMERATED, 1.0);  // MPP selectable
    DescribeParam(85, TYPE_ENUMERATED, 1.0, 1);
    EnumValues(85, {2});  // frame transfer
    DescribeParam(122, TYPE_ENUMERATED, 0, 1);
    EnumValues(122, {24});
    ASSERT_EQ(pv_cam_do_reads(kCam), 1);
    ASSERT_EQ(core::ReadsOf(kCam).timingModes.count, 1u);
    // Only the controller's list changes here and the test does not read again. The new list can
    // only appear if pl_ccd_set_pmode asks the controller once more.
    EnumValues(122, {3});
    EXPECT_EQ(pl_ccd_set_pmode(kCam, 1), 1);
    const core::ModeList& list = core::ReadsOf(kCam).timingModes;
    // Still one entry: value 3 gave mode 1, and the mode 2 that came from 24 is gone. The list is
    // replaced, not added to.
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(list.mode[0], 1);
    EXPECT_EQ(core::RwsOf(kCam).parallelMode, 1);
}

TEST_F(PluginSettingsSuite, EnumerationsWalkTheControllersLists) {
    constexpr u32 kOwn = 0x500;
    struct Case {
        const char* name;
        u32 id;
        u32 index;
        // A plain function pointer, so the lambdas may not capture; kOwn is constexpr and can be
        // used in them all the same.
        void (*arrange)();
        rs_bool result;
        i32 value;
        std::string text;
        i16 error;
    };
    // The fake names a value as number and value in decimal, so 0x500 with 9 reads "1280:9".
    // Readout ports are given to the caller one higher than the controller's value: 2 becomes 3,
    // and a camera without a port list has the single port 1. An unknown port value fails without
    // setting a code. For the exposure resolution the index is itself the value.
    const Case cases[] = {
        {"controller's value and string", Id(TYPE_ENUMERATED, kOwn), 1,
         [] {
             DescribeParam(kOwn, TYPE_ENUMERATED, 0, 2);
             EnumValues(kOwn, {7, 9});
         },
         1, 9, "1280:9", 0},
        {"not described", Id(TYPE_ENUMERATED, kOwn), 0, [] {}, 0, 0, "", C2_NOT_AVAILABLE},
        {"not enumerated", Id(TYPE_ENUMERATED, kOwn), 0, [] { DescribeParam(kOwn, TYPE_UNS16, 0); },
         0, 0, "", C2_PARAMETER_INVALID},
        {"index past the list", Id(TYPE_ENUMERATED, kOwn), 2,
         [] {
             DescribeParam(kOwn, TYPE_ENUMERATED, 0, 2);
             EnumValues(kOwn, {7, 9});
         },
         0, 0, "", C2_PARAMETER_INVALID},
        {"one readout port", PRM_READOUT_PORT, 0, [] { Ports({}); }, 1, 1, "Normal", 0},
        {"one readout port has one entry", PRM_READOUT_PORT, 1, [] { Ports({}); }, 0, 0, "",
         C2_INDEX_OUT_OF_RANGE},
        {"third of three ports", PRM_READOUT_PORT, 2,
         [] {
             Ports({0, 1, 2});
         },
         1, 3, "High Capacity", 0},
        {"port value the library does not know", PRM_READOUT_PORT, 1,
         [] {
             Ports({0, 5, 2});
         },
         0, 0, "", 0},
        {"exposure resolution by minimum and maximum", PRM_EXP_RES, 2, [] {}, 1, 2,
         "One Second Exposure Resolution", 0},
        {"exposure resolution past the maximum", PRM_EXP_RES, 3, [] {}, 0, 0, "",
         C2_INDEX_OUT_OF_RANGE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the reset drops the case before, arrange describes the new
        // parameters, and only then are the records read.
        RowanixFake_Reset();
        c.arrange();
        // The records and the speed table are read again from the controller.
        ASSERT_EQ(pv_cam_do_reads(kCam), 1);
        core::RwsOf(kCam).speedEntries = -1;
        pv_set_error_code(0);
        i32 value = -1;
        // The longest name has 30 characters and needs 31 bytes with its end. The buffer is filled
        // with x first, so the terminating zero has to come from the call.
        char text[32];
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(pl_get_enum_param(kCam, c.id, c.index, &value, text, sizeof text), c.result);
        EXPECT_EQ(pl_error_code(), c.error);
        // On failure only the result and the error code are compared; value and text are left
        // open.
        if (c.result != 0) {
            EXPECT_EQ(value, c.value);
            EXPECT_EQ(std::string(text), c.text);
        }
    }
}

TEST_F(PluginSettingsSuite, EnumerationStringsAndLengths) {
    DescribeParam(0x500, TYPE_ENUMERATED, 0, 2);
    char text[16] = {};
    // The string is asked for by value, not by index: 4 is no index into the two described entries
    // and still gets its name.
    EXPECT_EQ(pi_get_enum_string(kCam, Id(TYPE_ENUMERATED, 0x500), 4, text, sizeof text), 1);
    EXPECT_STREQ(text, "1280:4");
    // The plug-in refuses a zero length.
    EXPECT_EQ(pi_get_enum_string(kCam, Id(TYPE_ENUMERATED, 0x500), 4, text, 0), 0);
    EXPECT_EQ(pl_error_code(), C2_FAILED_TO_GET_VALUE);
    for (u32 id : {u32{PRM_PMODE}, u32{PRM_EXP_RES}, Id(TYPE_ENUMERATED, 0x500)}) {
        u32 length = 0;
        // The length is the same for all three parameters, and index 3 is not checked against the
        // list: the last one has two entries, and the exposure resolution ends at 2.
        EXPECT_EQ(pl_enum_str_length(kCam, id, 3, &length), 1);
        EXPECT_EQ(length, 255u);
    }
    WithoutController none(kCam);
    i32 value = 0;
    // The null text and zero length do not matter here, as the missing controller decides the
    // result.
    EXPECT_EQ(pl_get_enum_param(kCam, Id(TYPE_ENUMERATED, 0x500), 0, &value, nullptr, 0), 0);
    EXPECT_EQ(pl_error_code(), C2_BAD_CONTROLLER);
    EXPECT_EQ(pi_get_enum_string(kCam, Id(TYPE_ENUMERATED, 0x500), 4, text, sizeof text), 0);
    EXPECT_EQ(pl_error_code(), C2_BAD_CONTROLLER);
}

}  // namespace
}  // namespace orva::emlib::testing

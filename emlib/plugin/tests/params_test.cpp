// Parameters of a plug-in camera through the public read and write against
// the simulated plug-in's controller: the controller's descriptions and
// values, the library's own answers and writes, and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "emlib/core/records.h"
#include "emlib/plugin/plugin_internal.h"
#include "emlib/plugin/tests/open_plugin_suite.h"
#include "emlib/plugin/tests/plugin_host.h"
#include "sim/emplugin/fake_plugin.h"

namespace orva::emlib::testing {
namespace {

// Checks how parameter values are converted, read and written for a plug-in camera, mostly by
// tables of cases. The fixture opens the camera once per test; a table loop then resets the
// simulated plug-in, arranges descriptions, values or statuses, makes one library call and looks
// at what came of it. Reads are judged by the bytes left in a prefilled buffer, writes by the
// calls and integers the simulated plug-in recorded. Because the camera stays open across those
// resets, a case must arrange all the plug-in state it needs, after the reset and before the call.
const auto& kSpace = TestNamespace();
constexpr u8 kUntouched = 0xAA;

// An id of a parameter number with the given type field.
constexpr u32 Id(u32 type, u32 number) { return (type << 24) | (2u << 16) | number; }

// Fixes the count at 1 and the range at -100 to 100 in steps of 1. A case that depends on other
// limits has to call DescribeParam itself, as the -5.5 to 300.75 one does.
void Describe(u32 number, u32 type, double current, u32 access = ACCESS_READ_WRITE) {
    DescribeParam(number, type, current, 1, access, -100, 100, 1);
}

// Compares whole recorded strings, so the arguments must match too. Numbers are recorded in
// decimal: a write of 9 to 0x410 is found as "set 1040 9".
bool Called(const std::string& call) {
    const auto calls = sim::emplugin::Calls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

using PluginParamSuite = OpenPluginSuite;

// Needs no camera or plug-in, since the conversion works only on the destination, the double and
// the type it is given.
TEST(PluginParamConversion, DoubleToTypedValue) {
    struct Case {
        const char* name;
        double x;
        u32 type;
        std::vector<u8> bytes;  // what the first bytes become; the rest untouched
    };
    // Bytes are listed lowest first. 70000 is 0x00011170, so it becomes 70 11 01 00; -2.9 is cut
    // to -2, which is 0xFFFE in 16 bits; -123 is 0x85 in one byte; 4294967297 is 2^32 + 1, whose
    // low 32 bits are 1.
    const Case cases[] = {
        {"UNS16 truncates", 2.9, TYPE_UNS16, {2, 0}},
        {"INT16 truncates toward zero", -2.9, TYPE_INT16, {0xFE, 0xFF}},
        {"FLAG is 16 bits", 1.0, TYPE_FLAG, {1, 0}},
        {"ENUMERATED is 32 bits", 70000.0, TYPE_ENUMERATED, {0x70, 0x11, 0x01, 0x00}},
        {"INT8 is one byte", -123.0, TYPE_INT8, {0x85}},
        {"UNS8 is one byte", 200.0, TYPE_UNS8, {200}},
        {"past 32 bits keeps the low bits", 4294967297.0, TYPE_INT32, {1, 0, 0, 0}},
        {"text writes nothing", 5.0, TYPE_TEXT, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight bytes leave room behind even the 4-byte types, so a conversion that writes wider
        // than its type changes a 0xAA byte and is caught.
        std::vector<u8> out(8, kUntouched);
        pi_convert_double_data(out.data(), c.x, c.type);
        for (std::size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(out[i], i < c.bytes.size() ? c.bytes[i] : kUntouched) << "byte " << i;
    }
    double d = 0;
    pi_convert_double_data(&d, -25.5, TYPE_FLOAT64);
    EXPECT_EQ(d, -25.5);
    // A null destination must be tolerated. There is nothing to compare, so the check is that the
    // call returns.
    pi_convert_double_data(nullptr, 1.0, TYPE_UNS16);
    // Values no integer holds are converted without overflow, in their width.
    for (double odd : {1e300, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
        // The four converted bytes are deliberately not compared for these values; only the byte
        // right behind them is, which shows that the write kept to 32 bits.
        std::vector<u8> out(8, kUntouched);
        pi_convert_double_data(out.data(), odd, TYPE_INT32);
        EXPECT_EQ(out[4], kUntouched);
    }
}

// The type field of the id decides how many bytes the caller receives, even where the controller
// describes the number with another type. Several rows pair an id with a different described type
// to hold the library to that.
TEST_F(PluginParamSuite, ReadsAnswerFromTheControllersDescription) {
    struct Case {
        const char* name;
        u32 id;
        i16 attribute;
        void (*arrange)();
        rs_bool result;
        std::vector<u8> bytes;
        i16 error;
    };
    // A closing kUntouched entry marks where the write must stop. Described as a double, 300.75 is
    // cut to 300, or 0x012C, and read through an INT16 id as 2C 01. The byte -3 read through an
    // INT32 id is sign-extended to FD FF FF FF. Driver version 0x10023 keeps only its low 16 bits,
    // giving 23 00.
    const Case cases[] = {
        {"undescribed number is available as 0",
         Id(TYPE_UNS16, 0x400),
         PA_AVAILABLE,
         [] {},
         1,
         {0, 0, kUntouched},
         0},
        {"described number is available",
         Id(TYPE_UNS16, 0x400),
         PA_AVAILABLE,
         [] { Describe(0x400, TYPE_UNS16, 1); },
         1,
         {1, 0, kUntouched},
         0},
        {"INT8 current by the integer read",
         Id(TYPE_INT8, 0x401),
         PA_CURRENT,
         [] { RowanixFake_SetValue(0x401, -123); },
         1,
         {0x85, kUntouched},
         0},
        {"failing integer read",
         Id(TYPE_INT8, 0x401),
         PA_CURRENT,
         [] { RowanixFake_SetReadStatus(0); },
         0,
         {kUntouched},
         C2_NOT_AVAILABLE},
        {"text current cannot be read",
         Id(TYPE_TEXT, 0x401),
         PA_CURRENT,
         [] {},
         0,
         {kUntouched},
         C2_NOT_AVAILABLE},
        {"undescribed minimum",
         Id(TYPE_UNS16, 0x402),
         PA_MIN,
         [] {},
         0,
         {kUntouched},
         C2_NOT_AVAILABLE},
        {"described UNS16 current 2.9",
         Id(TYPE_UNS16, 0x403),
         PA_CURRENT,
         [] { Describe(0x403, TYPE_UNS16, 2.9); },
         1,
         {2, 0, kUntouched},
         0},
        {"described INT16 current -2.9",
         Id(TYPE_INT16, 0x403),
         PA_CURRENT,
         [] { Describe(0x403, TYPE_INT16, -2.9); },
         1,
         {0xFE, 0xFF, kUntouched},
         0},
        {"described access",
         Id(TYPE_INT16, 0x403),
         PA_ACCESS,
         [] { Describe(0x403, TYPE_INT16, 0, ACCESS_READ_ONLY); },
         1,
         {1, 0, kUntouched},
         0},
        {"attribute out of range",
         Id(TYPE_INT16, 0x403),
         9,
         [] {},
         0,
         {kUntouched},
         C2_ATTRIBUTE_INVALID},
        {"gain enable 2 reads 1",
         PRM_GAIN_MULT_ENABLE,
         PA_CURRENT,
         [] { Describe(317, TYPE_UNS16, 2); },
         1,
         {1, 0, kUntouched},
         0},
        {"gain enable 1 reads 0",
         PRM_GAIN_MULT_ENABLE,
         PA_CURRENT,
         [] { Describe(317, TYPE_UNS16, 1); },
         1,
         {0, 0, kUntouched},
         0},
        {"gain factor from number 319",
         PRM_GAIN_MULT_FACTOR,
         PA_CURRENT,
         [] { Describe(319, TYPE_UNS16, 7); },
         1,
         {7, 0, kUntouched},
         0},
        {"driver version from number 191",
         PRM_DD_VERSION,
         PA_CURRENT,
         [] { RowanixFake_SetValue(191, 0x10023); },
         1,
         {0x23, 0, kUntouched},
         0},
        {"exposure resolution from the settings",
         PRM_EXP_RES,
         PA_COUNT,
         [] {},
         1,
         {3, 0, 0, 0, kUntouched},
         0},
        {"cooling mode 1.0 reads 1, as wide as the id's type",
         PRM_COOLING_MODE,
         PA_CURRENT,
         [] { Describe(214, TYPE_UNS16, 1.0); },
         1,
         {1, 0, 0, 0, kUntouched},
         0},
        {"cooling mode 1.5 reads 0",
         PRM_COOLING_MODE,
         PA_CURRENT,
         [] { Describe(214, TYPE_UNS16, 1.5); },
         1,
         {0, 0, 0, 0, kUntouched},
         0},
        {"a described double is written at the id's width",
         Id(TYPE_INT16, 0x404),
         PA_MAX,
         [] { DescribeParam(0x404, TYPE_FLOAT64, 0, 1, ACCESS_READ_WRITE, -5.5, 300.75); },
         1,
         {0x2C, 0x01, kUntouched},
         0},
        {"a described byte is widened to the id's width",
         Id(TYPE_INT32, 0x404),
         PA_CURRENT,
         [] { DescribeParam(0x404, TYPE_INT8, -3); },
         1,
         {0xFD, 0xFF, 0xFF, 0xFF, kUntouched},
         0},
        {"the gain factor is written as its id's UNS16",
         PRM_GAIN_MULT_FACTOR,
         PA_CURRENT,
         [] { DescribeParam(319, TYPE_FLOAT64, 40.9); },
         1,
         {40, 0, kUntouched},
         0},
        {"I/O bit depth needs the port described",
         PRM_IO_BITDEPTH,
         PA_CURRENT,
         [] { Describe(91, TYPE_UNS16, 0); },
         1,
         {8, 0, kUntouched},
         0},
        {"circular buffer is check-only",
         PRM_CIRC_BUFFER,
         PA_ACCESS,
         [] {},
         1,
         {ACCESS_CHECK_ONLY, 0, kUntouched},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row described or set. Without it, the failing read status or a
        // description of 0x403 would carry over into later rows.
        RowanixFake_Reset();
        c.arrange();
        std::vector<u8> out(8, kUntouched);
        EXPECT_EQ(pl_get_param(kCam, c.id, c.attribute, out.data()), c.result);
        // Compares only the bytes the row lists, unlike the conversion test, which checks all
        // eight. A row that cares about the width must therefore list a kUntouched byte at its
        // end.
        for (std::size_t i = 0; i < c.bytes.size(); ++i) EXPECT_EQ(out[i], c.bytes[i]) << i;
        // The error code is looked at only after a failed read; a row that succeeds carries 0
        // there as a filler.
        if (c.result == 0) EXPECT_EQ(pl_error_code(), c.error);
    }
}

// The I/O state is read as a double, so the described 3.5 arrives with its fraction, where an
// integer type would cut it to 3.
TEST_F(PluginParamSuite, IoStateCarriesTheDescribedDoubles) {
    Describe(91, TYPE_UNS16, 3.5);
    double state = 0;
    ASSERT_EQ(pl_get_param(kCam, PRM_IO_STATE, PA_CURRENT, &state), 1);
    EXPECT_EQ(state, 3.5);
    // Without the port described there is no I/O state; the controller is
    // asked instead and has no such number either.
    RowanixFake_Describe(91, nullptr);
    EXPECT_EQ(pl_get_param(kCam, PRM_IO_STATE, PA_MAX, &state), 0);
}

// No single controller number holds the clear mode; the library works it out from the
// post-sequence switch and the number of clear cycles.
TEST_F(PluginParamSuite, ClearModeFromSwitchAndCycles) {
    struct Case {
        const char* name;
        bool switchDescribed;
        double switchOn;
        bool cyclesDescribed;
        double cycles;
        i32 mode;
    };
    // With the switch set, the cycles choose between 4 (2 cycles) and 3 (0 cycles, or cycles not
    // described). With the switch clear or not described the mode is 2, even though 2 cycles are
    // described.
    const Case cases[] = {
        {"switch set with cycles", true, 1, true, 2, 4},
        {"switch set without cycles", true, 1, true, 0, 3},
        {"switch set, cycles not described", true, 1, false, 0, 3},
        {"switch clear", true, 0, true, 2, 2},
        {"no switch", false, 0, true, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowanixFake_Reset();
        // The controller knows a parameter by the low 16 bits of its id, the same part that Id()
        // fills with the number, so the mask drops the type and class fields.
        if (c.switchDescribed) Describe(PRM_POST_SEQ_CLEAR & 0xFFFF, TYPE_FLAG, c.switchOn);
        if (c.cyclesDescribed) Describe(PRM_CLEAR_CYCLES & 0xFFFF, TYPE_UNS16, c.cycles);
        i32 mode = -1;
        ASSERT_EQ(pl_get_param(kCam, PRM_CLEAR_MODE, PA_CURRENT, &mode), 1);
        EXPECT_EQ(mode, c.mode);
    }
    // Runs with what the last row left behind, where no switch is described, and still expects 6
    // modes.
    u32 count = 0;
    ASSERT_EQ(pl_get_param(kCam, PRM_CLEAR_MODE, PA_COUNT, &count), 1);
    EXPECT_EQ(count, 6);
}

// The steps share one simulated plug-in without a reset, so descriptions and written integers
// build up through the test. Each step uses numbers of its own to stay apart from the others.
TEST_F(PluginParamSuite, WritesGoToTheController) {
    // The id's own type: an UNS16 write through the integer write.
    Describe(0x410, TYPE_UNS16, 0);
    // The variable's width has to match the type in the id, here UNS16, because the library gets
    // only a pointer to the value.
    u16 small = 9;
    EXPECT_EQ(pl_set_param(kCam, Id(TYPE_UNS16, 0x410), &small), 1);
    EXPECT_TRUE(Called("set 1040 9"));

    // The controller takes the number as a double: the second attempt
    // writes by its description.
    Describe(0x411, TYPE_FLOAT64, 0);
    u16 seven = 7;
    EXPECT_EQ(pl_set_param(kCam, Id(TYPE_UNS16, 0x411), &seven), 1);
    EXPECT_TRUE(Called("set double 1041 7.000000"));

    // Readout port 3 is the controller's port 2; 4 is no port.
    u32 port = 3;
    EXPECT_EQ(pl_set_param(kCam, PRM_READOUT_PORT, &port), 1);
    std::intptr_t set = -1;
    // Asserted, not just expected, because set is only meaningful once the plug-in reports that
    // number 247 was written.
    ASSERT_TRUE(RowanixFake_IntegerSet(247, &set));
    EXPECT_EQ(set, 2);
    port = 4;
    EXPECT_EQ(pl_set_param(kCam, PRM_READOUT_PORT, &port), 0);

    // Gain enable goes out as the controller's 2 for on.
    Describe(317, TYPE_UNS16, 1);
    u16 on = 1;
    EXPECT_EQ(pl_set_param(kCam, PRM_GAIN_MULT_ENABLE, &on), 1);
    // set already holds 2 from the port step, so the comparison below would pass on the old value;
    // this assertion is what proves that 317 was written. The mapping mirrors the reads, where 2
    // reads as 1 and 1 reads as 0.
    ASSERT_TRUE(RowanixFake_IntegerSet(317, &set));
    EXPECT_EQ(set, 2);

    // The exposure-resolution index is kept by the library: 3 is ignored.
    u16 index = 2;
    EXPECT_EQ(pl_set_param(kCam, PRM_EXP_RES_INDEX, &index), 1);
    index = 3;
    // An index of 3 is still answered with 1, so a caller can't tell from the result that it was
    // dropped. Only the read that follows, which gives the earlier 2, shows it.
    EXPECT_EQ(pl_set_param(kCam, PRM_EXP_RES_INDEX, &index), 1);
    u16 read = 0;
    ASSERT_EQ(pl_get_param(kCam, PRM_EXP_RES_INDEX, PA_CURRENT, &read), 1);
    EXPECT_EQ(read, 2);
}

// The error depends on the write status together with the description. The first and last rows
// share status 0: with no description the answer is C2_NOT_AVAILABLE, while a text description
// turns it into C2_PARAMETER_INVALID.
TEST_F(PluginParamSuite, WriteFailures) {
    struct Case {
        const char* name;
        void (*arrange)();
        i16 error;
    };
    const Case cases[] = {
        {"not described", [] { RowanixFake_SetWriteStatus(0); }, C2_NOT_AVAILABLE},
        {"read-only",
         [] {
             RowanixFake_SetWriteStatus(3);
             Describe(0x420, TYPE_UNS16, 0, ACCESS_READ_ONLY);
         },
         C2_GAIN_MULT_ENABLE_FIXED},
        {"refused as invalid",
         [] {
             RowanixFake_SetWriteStatus(2);
             Describe(0x420, TYPE_UNS16, 0);
         },
         C2_PARAMETER_INVALID},
        {"described with an unwritable type",
         [] {
             RowanixFake_SetWriteStatus(0);
             Describe(0x420, TYPE_TEXT, 0);
         },
         C2_PARAMETER_INVALID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowanixFake_Reset();
        // Has to come after the reset, which would otherwise wipe out the status and description
        // the row has just set.
        c.arrange();
        u16 value = 1;
        EXPECT_EQ(pl_set_param(kCam, Id(TYPE_UNS16, 0x420), &value), 0);
        EXPECT_EQ(pl_error_code(), c.error);
    }
}

// A parallel mode turns into up to two controller actions: a clocking-kind call through entry 53
// and, when clocking is switchable, a write of number 224.
TEST_F(PluginParamSuite, ParallelModeSetsTheClockingKind) {
    struct Case {
        const char* name;
        double clocking;  // the controller's number 224
        u32 mode;
        rs_bool result;
        const char* kind;       // the clocking-kind call, or null
        std::intptr_t written;  // what number 224 got, -1 nothing
    };
    // With 224 at 1, modes 1 and 3 both ask for kind 2 and differ in what they write, 1 or 2; mode
    // 2 asks for kind 1 and writes 2. With 224 at 0, modes 0 and 8 ask for kinds 1 and 4 and write
    // nothing, while mode 2 is refused. Mode 5 is refused even when clocking is switchable.
    const Case cases[] = {
        {"mode 2 without switchable clocking", 0, 2, 0, nullptr, -1},
        {"mode 8", 0, 8, 1, "entry 53 4", -1},
        {"mode 1 switchable", 1, 1, 1, "entry 53 2", 1},
        {"mode 3 switchable", 1, 3, 1, "entry 53 2", 2},
        {"mode 0 fixed", 0, 0, 1, "entry 53 1", -1},
        {"mode 2 switchable", 1, 2, 1, "entry 53 1", 2},
        {"mode 5", 1, 5, 0, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowanixFake_Reset();
        Describe(224, TYPE_UNS16, c.clocking);
        u32 mode = c.mode;
        // The first attempt's answer (a refused mode is then tried once
        // more with the controller, which describes no such number).
        EXPECT_EQ(pi_set_param_2(kCam, PRM_PMODE, &mode), c.result);
        if (c.result == 0) EXPECT_EQ(pl_error_code(), C2_PARAMETER_INVALID);
        // Refused rows have no kind. For the others the mode must also be kept in the camera's own
        // record, where it is stored as an i16.
        if (c.kind != nullptr) {
            EXPECT_TRUE(Called(c.kind));
            EXPECT_EQ(core::RwsOf(kCam).parallelMode, static_cast<i16>(c.mode));
        }
        // The -1 stands for no write. The result of the next call is ignored on purpose, because a
        // number that was never written leaves set as it is.
        std::intptr_t set = -1;
        RowanixFake_IntegerSet(224, &set);
        EXPECT_EQ(set, c.written);
    }
}

// Takes the controller away from a camera that otherwise counts as open, which puts both public
// calls on their missing-controller path.
TEST_F(PluginParamSuite, WithoutAControllerNothingIsAsked) {
    // Saved so that the last line can put it back before the fixture is torn down. The checks in
    // between are EXPECT, not ASSERT, so a failing one doesn't leave the test before the pointer
    // is restored.
    void* controller = core::Entry(kCam).controller;
    core::Entry(kCam).controller = nullptr;
    u16 value = 0;
    EXPECT_EQ(pl_get_param(kCam, Id(TYPE_UNS16, 0x430), PA_CURRENT, &value), 0);
    EXPECT_EQ(pl_error_code(), C2_BAD_CONTROLLER);
    EXPECT_EQ(pl_set_param(kCam, Id(TYPE_UNS16, 0x430), &value), 0);
    EXPECT_EQ(pl_error_code(), C2_BAD_CONTROLLER);
    core::Entry(kCam).controller = controller;
}

}  // namespace
}  // namespace orva::emlib::testing

// The speed table of a plug-in camera, built from the simulated plug-in's
// controller when the camera's information is read, and the speed-table
// functions that answer from it.
#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "emlib/core/records.h"
#include "emlib/plugin/plugin_internal.h"
#include "emlib/plugin/tests/open_plugin_suite.h"

namespace orva::emlib::testing {
namespace {

// Drives the plug-in speed table through the simulated controller. The suite's helper describes
// speeds to the controller and has the camera's information read again, after which each test asks
// the pl_spdtab functions and compares their answers with the codes it supplied. State passes
// between test and library through the numbered controller parameters, so a description has to be
// in place before the read that builds from it. Writes are checked in the other direction, by
// asking the simulated controller which integer it was last given for a parameter.
const auto& kSpace = TestNamespace();

// The lower bound is fixed at 0 and the upper one defaults to 0, so only the gain checks pass a
// maximum of their own.
void Describe(u32 number, double current, u32 count, u32 access = ACCESS_READ_WRITE,
              double max = 0) {
    DescribeParam(number, TYPE_ENUMERATED, current, count, access, 0, max);
}

class PluginSpeedSuite : public OpenPluginSuite {
protected:
    // Gives the controller speeds with the selector values 10, 11, ... and
    // the given speed and ADC codes, current value `current`, then reads the
    // camera's information again.
    static void Speeds(u32 selector, const std::vector<std::pair<i32, i32>>& codes, double current,
                       u32 access = ACCESS_READ_WRITE) {
        std::vector<i32> values;
        for (std::size_t i = 0; i < codes.size(); ++i) {
            // Selector values start at 10 so that they differ from the entry indexes: entry 2 is
            // selected by writing 12, and a test can tell an index from a selector value.
            values.push_back(10 + static_cast<i32>(i));
            RowanixFake_SetSpeed(values.back(), codes[i].first, codes[i].second);
        }
        Describe(selector, current, static_cast<u32>(values.size()), access);
        RowanixFake_SetEnumValues(selector, values.data(), static_cast<u32>(values.size()));
        // A failed assertion here leaves only this helper, not the test that called it, so the
        // test's later checks would still run.
        ASSERT_EQ(pv_cam_do_reads(kCam), 1);
        // The record's entry count is overwritten after the read, yet the tests expect true counts
        // such as 3, so the speed functions may not simply hand back what this field holds.
        core::RwsOf(kCam).speedEntries = -1;
    }
};

TEST_F(PluginSpeedSuite, TableFromTheSelector) {
    RowanixFake_Reset();
    // The three speeds get the selector values 10, 11 and 12. The current value 11 is therefore
    // entry 1, which is what the selected number must report below.
    Speeds(95, {{11, 4}, {1, 1}, {13, 5}}, 11);
    i16 entries = 0;
    ASSERT_EQ(pl_spdtab_get_entries(kCam, &entries), 1);
    EXPECT_EQ(entries, 3);
    i16 num = -1;
    ASSERT_EQ(pl_spdtab_get_num(kCam, &num), 1);
    EXPECT_EQ(num, 1);
    // The speed selected before the build is selected again.
    std::intptr_t selector = 0;
    // Building the table may move the selector, so the value last written is checked as well as
    // the selected number.
    ASSERT_TRUE(RowanixFake_IntegerSet(95, &selector));
    EXPECT_EQ(selector, 11);

    struct Case {
        i16 entry;
        u16 pixelTime;
        i16 bits;
    };
    // Each row is the answer expected for one code pair given above: speed code 11 reads as 1000
    // and ADC code 4 as 16 bits, and so on in the same order.
    const Case cases[] = {{0, 1000, 16}, {1, 40000, 12}, {2, 200, 18}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ASSERT_EQ(pl_spdtab_set_num(kCam, c.entry), 1);
        u16 time = 0;
        i16 bits = 0;
        ASSERT_EQ(pl_spdtab_get_time(kCam, &time), 1);
        ASSERT_EQ(pl_spdtab_get_bits(kCam, &bits), 1);
        EXPECT_EQ(time, c.pixelTime);
        EXPECT_EQ(bits, c.bits);
        ASSERT_TRUE(RowanixFake_IntegerSet(95, &selector));
        EXPECT_EQ(selector, 10 + c.entry);
    }
    // Three entries have the numbers 0 to 2, so 3 is the first one refused.
    EXPECT_EQ(pl_spdtab_set_num(kCam, 3), 0);
    EXPECT_EQ(pl_error_code(), C2_SPEED_OUT_OF_RANGE);
}

TEST_F(PluginSpeedSuite, BuildChoices) {
    struct Case {
        const char* name;
        // Used only by a row that builds from another number than 95; the rows for 95 take the
        // helper's read-write default.
        u32 access95;
        u32 selector;  // the number the table is built from
        std::size_t speeds;
        double current;
        i16 entries, selected;
    };
    // A current value of 99 matches none of 10, 11 and 12, so the last entry, 2, is expected. With
    // 13 speeds the current value 10 is entry 0, which the limit of 12 entries does not touch.
    const Case cases[] = {
        {"read-only 95 builds from 96", ACCESS_READ_ONLY, 96, 3, 11, 3, 1},
        {"current speed absent selects the last", ACCESS_READ_WRITE, 95, 3, 99, 3, 2},
        {"13 speeds give 12 entries", ACCESS_READ_WRITE, 95, 13, 10, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RowanixFake_Reset();
        // Parameter 95 must be described before the helper runs, because the helper reads the
        // camera's information, and the choice between 95 and 96 depends on this access.
        if (c.selector != 95) Describe(95, 0, 1, c.access95);
        // All speeds share one code pair, since these cases look only at how many entries exist
        // and which one is selected.
        Speeds(c.selector, std::vector<std::pair<i32, i32>>(c.speeds, {1, 1}), c.current);
        i16 entries = 0, num = -1;
        ASSERT_EQ(pl_spdtab_get_entries(kCam, &entries), 1);
        EXPECT_EQ(entries, c.entries);
        ASSERT_EQ(pl_spdtab_get_num(kCam, &num), 1);
        EXPECT_EQ(num, c.selected);
        std::intptr_t selector = 0;
        ASSERT_TRUE(RowanixFake_IntegerSet(c.selector, &selector));
        EXPECT_EQ(selector, 10 + c.selected);
    }
}

TEST_F(PluginSpeedSuite, PortsAndGains) {
    Speeds(95, {{1, 1}, {2, 2}}, 10);
    Describe(247, 0, 3);
    struct Case {
        i32 value;
        rs_bool result;
        i16 port;
    };
    // Port numbers are the controller's value plus one: 0 gives port 1 and 2 gives port 3. With
    // three values described, 3 is out of range, and the caller's -1 must survive the failed call.
    const Case cases[] = {{0, 1, 1}, {2, 1, 3}, {3, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        RowanixFake_SetValue(247, c.value);
        i16 port = -1;
        EXPECT_EQ(pl_spdtab_get_port(kCam, &port), c.result);
        EXPECT_EQ(port, c.port);
        if (c.result == 0) EXPECT_EQ(pl_error_code(), C2_END);
    }
    // The readout port parameter answers from the same functions.
    RowanixFake_SetValue(247, 1);
    u32 port = 0;
    ASSERT_EQ(pl_get_param(kCam, PRM_READOUT_PORT, PA_CURRENT, &port), 1);
    EXPECT_EQ(port, 2u);
    u16 access = 0;
    ASSERT_EQ(pl_get_param(kCam, PRM_READOUT_PORT, PA_ACCESS, &access), 1);
    EXPECT_EQ(access, ACCESS_READ_WRITE);

    // A gain index written lands in the selected entry, which gives it back
    // to the controller when selected again.
    Describe(512, 1, 1, ACCESS_READ_WRITE, 4);
    ASSERT_EQ(pl_spdtab_set_num(kCam, 1), 1);
    i16 gain = 5;
    // The index 5 lies above the maximum of 4 described just before, and it is still expected to
    // be stored and written.
    ASSERT_EQ(pl_set_param(kCam, PRM_GAIN_INDEX, &gain), 1);
    EXPECT_EQ(plugin::SpeedTableOf(kCam).entries[1].gain, 5);
    ASSERT_EQ(pl_spdtab_set_num(kCam, 1), 1);
    std::intptr_t written = 0;
    ASSERT_TRUE(RowanixFake_IntegerSet(512, &written));
    EXPECT_EQ(written, 5);
    i16 max = 0;
    ASSERT_EQ(pl_spdtab_get_max_gain(kCam, &max), 1);
    EXPECT_EQ(max, 4);
    // Gains no 16-bit value holds are held to its range; NaN reads 0.
    struct Odd {
        double described;
        i16 gain;
    };
    // Converting a double to an integer type that cannot hold it is undefined in C++, so the
    // limits have to be applied before the conversion.
    for (const Odd& o :
         {Odd{1e9, 32767}, Odd{-1e9, -32768}, Odd{std::numeric_limits<double>::quiet_NaN(), 0}}) {
        SCOPED_TRACE(o.described);
        // The camera's information is not read again between these rounds, so the maximum has to
        // follow the description as it stands now.
        Describe(512, 1, 1, ACCESS_READ_WRITE, o.described);
        ASSERT_EQ(pl_spdtab_get_max_gain(kCam, &max), 1);
        EXPECT_EQ(max, o.gain);
    }
}

TEST_F(PluginSpeedSuite, WithoutSpeedsTheFunctionsFail) {
    RowanixFake_Reset();
    // After the reset no speed is described, so this read finds nothing to build a table from.
    ASSERT_EQ(pv_cam_do_reads(kCam), 1);
    core::RwsOf(kCam).speedEntries = -1;
    EXPECT_EQ(pl_spdtab_set_gain(kCam, 1), 0);
    EXPECT_EQ(pl_error_code(), C2_SPEED_INVALID);
    i16 bits = -1;
    EXPECT_EQ(pl_spdtab_get_bits(kCam, &bits), 0);
    // A failed query leaves the caller's variable as it was.
    EXPECT_EQ(bits, -1);
}

}  // namespace
}  // namespace orva::emlib::testing

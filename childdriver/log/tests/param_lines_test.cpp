// Parameter and info lines: their formats and when they are written.
#include "childdriver/log/tests/log_fixture.h"

using namespace CV;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace orva::logtest {
namespace {

// A key without a line of its own still produces output, namely this text, so such calls remain
// visible in the log.
constexpr const char* kUnknown32 = "OrvaDebugOutputSetting32() - Unknown parameter";

// One call and the single line expected from it, without the time prefix.
struct LineCase {
    std::uint32_t key;
    std::uint32_t value;
    const char* line;
};

// Adds a table-driven check to the log fixture. The tests start the log themselves, since the
// switches they need differ.
class ParamLinesTest : public LogTest {
protected:
    // Takes the writer as a callable, so the 32-bit settings and the info values can share the
    // loop. The log must already be started with the matching switch on, or the captured list is
    // empty and each case fails.
    template <typename Fn>
    void ExpectLines(const std::vector<LineCase>& cases, Fn write) {
        for (const LineCase& c : cases) {
            // Clearing before each call makes the comparison strict: the call must write exactly
            // one line, and nothing is left over from the previous case.
            debugger.Clear();
            write(c.key, c.value);
            // Key and value are added to the failure text because a table entry has no name of its
            // own.
            EXPECT_THAT(Lines(), ElementsAre(c.line)) << "key " << c.key << " value " << c.value;
        }
    }
};

// Keys 0 to 47 are gone through in order, including the gaps 17, 19, 21 and 42 to 47, which must
// give the unknown-parameter text. The largest 32-bit key checks that a value far beyond the table
// is handled in the same way.
TEST_F(ParamLinesTest, Param32LineOfEveryKey) {
    Start({.enabled = true, .settings = true});
    // Milliseconds are rounded to one decimal: 1234 us gives 1.2 and 50 us, which is 0.05 ms,
    // gives 0.1. The trigger delay is in nanoseconds, so 2500000 gives 2.5. For keys whose values
    // have names, one value past the last name is included to reach the fallback text, such as
    // readout speed 9 giving 0.0 MHz. Offset 4294967295 shows that plain values are printed
    // unsigned.
    ExpectLines(
        {
            {0, 7, "Gain: 7"},
            {1, 4294967295u, "Offset: 4294967295"},
            {2, 1234, "Exposure: 1234 us (1.2 ms)"},
            {2, 0, "Exposure: 0 us (0.0 ms)"},
            {3, 2, "Symmetrical Binning: 2"},
            {4, 3, "Horizontal Binning: 3"},
            {5, 4, "Vertical Binning: 4"},
            {6, 0, "Readout Speed: 20.0 MHz"},
            {6, 3, "Readout Speed: 2.5 MHz"},
            {6, 8, "Readout Speed: 30.0 MHz"},
            {6, 9, "Readout Speed: 0.0 MHz"},
            {7, 5, "Trigger type: 5"},
            {8, 0, "Filter wheel start colour: 0 (Red)"},
            {8, 1, "Filter wheel start colour: 1 (Green)"},
            {8, 2, "Filter wheel start colour: 2 (Black)"},
            {8, 3, "Filter wheel start colour: 3 (Blue)"},
            {8, 4, "Filter wheel start colour: 4 (Unknown)"},
            {9, 1, "Cooler active: 1"},
            {10, 250000, "Red Exposure: 250000 us (250.0 ms)"},
            {11, 50, "Blue Exposure: 50 us (0.1 ms)"},
            {12, 3, "Image Format: 3 (Mono 16-Bit)"},
            {12, 13, "Image Format: 13 (Unknown image format)"},
            {13, 10, "Roi X: 10"},
            {14, 11, "Roi Y: 11"},
            {15, 640, "Roi Width: 640"},
            {16, 480, "Roi Height: 480"},
            {17, 1, kUnknown32},
            {18, 0, "Shutter state: 0"},
            {19, 1, kUnknown32},
            {20, 0, "SyncB: 0 (Trigger Mask)"},
            {20, 1, "SyncB: 1 (Expose)"},
            {20, 2, "SyncB: 2 (Unknown)"},
            {21, 1, kUnknown32},
            {22, 100, "Intensifier Gain: 100"},
            {23, 2500000, "Trigger Delay: 2500000 ns (2.5 ms)"},
            {24, 0, "Camera Mode: 0 (Standard Mode)"},
            {24, 1, "Camera Mode: 1 (RTV Mode)"},
            {24, 2, "Camera Mode: 2 (Oversample Mode)"},
            {24, 3, "Camera Mode: 3 (Unknown Mode)"},
            {25, 1000000, "Normalized Gain: 1000000"},
            {26, 6, "Normalized Intensifier Gain dB: 6"},
            {27, 1, "Post Processing: 1"},
            {28, 1000, "Post Processing Red Gain: 1000"},
            {29, 1001, "Post Processing Green Gain: 1001"},
            {30, 1002, "Post Processing Blue Gain: 1002"},
            {31, 0, "Post Processing Bayer Algorithm: 0 (Unknown)"},
            {31, 1, "Post Processing Bayer Algorithm: 1 (Average)"},
            {31, 2, "Post Processing Bayer Algorithm: 2 (Fast)"},
            {31, 3, "Post Processing Bayer Algorithm: 3 (Bicubic)"},
            {31, 4, "Post Processing Bayer Algorithm: 4 (Bicubic - Faster)"},
            {31, 5, "Post Processing Bayer Algorithm: 5 (Unknown)"},
            {32, 12, "Post Processing Image Format: 12 (RGB24)"},
            {33, 0, "Fan Speed: 0 (Unknown)"},
            {33, 1, "Fan Speed: 1 (Low)"},
            {33, 2, "Fan Speed: 2 (Medium)"},
            {33, 3, "Fan Speed: 3 (High)"},
            {33, 4, "Fan Speed: 4 (Full)"},
            {33, 5, "Fan Speed: 5 (Unknown)"},
            {34, 1, "Blackout Mode: 1"},
            {35, 0, "High Sensitivity Mode: 0"},
            {36, 2, "Readout Port: 2"},
            {37, 200, "EM Gain: 200"},
            {38, 3, "Open Delay: 3"},
            {39, 4, "Close Delay: 4"},
            {40, 1, "CCD Clearing Mode: 1"},
            {41, 1, "Over Sample Mode: 1"},
            {42, 1, kUnknown32},
            {43, 1, kUnknown32},
            {44, 1, kUnknown32},
            {45, 1, kUnknown32},
            {46, 1, kUnknown32},
            {47, 1, kUnknown32},
            {0xFFFFFFFF, 1, kUnknown32},
        },
        [](std::uint32_t key, std::uint32_t value) { OrvaDebugOutputSetting32(key, value); });
}

// Signed and 64-bit settings are numbered from 0 in key ranges of their own, so key 0 means a
// different setting in each of the two functions here.
TEST_F(ParamLinesTest, SignedAnd64BitLines) {
    Start({.enabled = true, .settings = true});
    const struct {
        // A plain function pointer is enough because the lambdas capture nothing. It lets one
        // table mix two writers whose value types differ, which the shared key and value table
        // cannot hold.
        void (*write)();
        const char* line;
    } cases[] = {
        {[] { OrvaDebugOutputSettingS32(0, -3000000); }, "Normalized Gain dB: -3000000"},
        {[] { OrvaDebugOutputSettingS32(1, 12); }, "Absolute Offset: 12"},
        {[] { OrvaDebugOutputSettingS32(2, -20); }, "Regulated Cooling Temp: -20 C"},
        {[] { OrvaDebugOutputSettingS32(3, 1); },
         "OrvaDebugOutputSettingS32() - Unknown parameter"},
        {[] { OrvaDebugOutputSetting64(0, 1234000); }, "Exposure (64-bit): 1234000 ns (1.2 ms)"},
        {[] { OrvaDebugOutputSetting64(1, 60000000000ull); },
         "Red Exposure (64-bit): 60000000000 ns (60000.0 ms)"},
        {[] { OrvaDebugOutputSetting64(2, 18446744073709551615ull); },
         "Blue Exposure (64-bit): 18446744073709551615 ns (18446744073709.6 ms)"},
        {[] { OrvaDebugOutputSetting64(3, 5000000000ull); },
         "Normalized Intesifier Gain (64-bit): 5000000000"},
        {[] { OrvaDebugOutputSetting64(4, 1); }, "OrvaDebugOutputSetting64() - Unknown parameter"},
    };
    // The largest 64-bit value must stay unsigned and keep all its digits. Divided by a million it
    // is 18446744073709.55, shown as 18446744073709.6 ms.
    for (const auto& c : cases) {
        debugger.Clear();
        c.write();
        EXPECT_THAT(Lines(), ElementsAre(c.line));
    }
}

// The settings switch stays off, so these lines depend on the info switch alone. Keys 7, 27, 28,
// 35 and 41 have no line and must give the fallback text.
TEST_F(ParamLinesTest, InfoLineOfEveryKey) {
    Start({.enabled = true, .getInfo = true});
    // The fallback text names the function that was called, so it differs from the one for 32-bit
    // settings.
    constexpr const char* kUnknown = "OrvaDebugOutputGetInfo() - Unknown parameter";
    // Camera types 16 and 1001 check that a number without a name is still printed, followed by
    // Unknown. The two resolution keys 18 and 19 carry the unit ns, while the dB resolutions are
    // bare numbers.
    ExpectLines(
        {
            {0, 5, "Camera Type: 5 (Aldren Ka)"},
            {0, 18, "Camera Type: 18 (Aldren Kdv)"},
            {0, 16, "Camera Type: 16 (Unknown)"},
            {0, 1001, "Camera Type: 1001 (Unknown)"},
            {1, 123456, "Serial Number: 123456"},
            {2, 2, "Hardware Version: 2"},
            {3, 3, "Firmware Version: 3"},
            {4, 4, "CCD Model: 4"},
            {5, 12, "Maximum Bit Depth: 12"},
            {6, 1, "Cooled: 1"},
            {7, 1, kUnknown},
            {8, 1392, "Image Width: 1392"},
            {9, 1040, "Image Height: 1040"},
            {10, 2895360, "Image Size: 2895360"},
            {11, 0, "CCD Type: 0 (Monochrome)"},
            {11, 1, "CCD Type: 1 (Bayer)"},
            {11, 2, "CCD Type: 2 (Unknown)"},
            {12, 1400, "CCD Width: 1400"},
            {13, 1050, "CCD Height: 1050"},
            {14, 77, "Firmware Build: 77"},
            {15, 99, "Unique ID: 99"},
            {16, 1, "ModelB: 1"},
            {17, 0, "Intensifier Model: 0"},
            {18, 1000, "Exposure Resolution: 1000 ns"},
            {19, 20, "Trigger Delay Resolution: 20 ns"},
            {20, 2, "Streaming Version: 2"},
            {21, 3, "Normalized Gain Significant Figures: 3"},
            {22, 100, "Normalized Gain dB Resolution: 100"},
            {23, 4, "Normalized Intensifier Gain Significant Figures: 4"},
            {24, 101, "Normalized Intensifier Gain dB Resolution: 101"},
            {25, 1, "Regulated Cooling Available: 1"},
            {26, 0, "Regulated Cooling Lock: 0"},
            {27, 1, kUnknown},
            {28, 1, kUnknown},
            {29, 1, "Fan Control Available: 1"},
            {30, 1, "High Sensitivity Mode Available: 1"},
            {31, 1, "Blackout Mode Available: 1"},
            {32, 4000000, "Post Processing Image Size: 4000000"},
            {33, 1, "Asymmetrical Binning Available: 1"},
            {34, 0, "EM Gain Available: 0"},
            {35, 1, kUnknown},
            {36, 5, "Close Delay: 5"},
            {37, 1, "RGB Filter Wheel Available: 1"},
            {38, 1, "Dither Control Available: 1"},
            {39, 0, "High Gain Mode Available: 0"},
            {40, 1, "VClock Control Available: 1"},
            {41, 1, kUnknown},
        },
        [](std::uint32_t key, std::uint32_t value) { OrvaDebugOutputGetInfo(key, value); });
}

// Writes one line of each kind at the given depth of nested calls.
void WriteEachLineAtDepth(int depth) {
    // Opens the calls first, so that the four lines are written at the wanted depth. With depth 0
    // neither loop runs and no trace lines appear.
    for (int i = 0; i < depth; ++i) CvLogTraceStart("Call");
    // The values 1 to 4 differ, so a line in the result can be traced to the function that wrote
    // it.
    OrvaDebugOutputSetting32(cvprmGain, 1);
    OrvaDebugOutputSettingS32(cvprmS32AbsoluteOffset, 2);
    OrvaDebugOutputSetting64(cvprm64NormIntensGain, 3);
    OrvaDebugOutputGetInfo(cvinfSerialNumber, 4);
    // Closes as many calls as were opened. Otherwise the depth would carry over and change the
    // outcome of the next case.
    for (int i = 0; i < depth; ++i) CvLogTraceEnd("Call", cverrSuccess);
}

// The three kinds of settings lines share one switch and the nesting rule, while the info line has
// its own switch and ignores the depth. All of them need the master switch.
TEST_F(ParamLinesTest, SwitchesAndDepthDecideWhichLinesAreWritten) {
    const std::string gain = "Gain: 1", offset = "Absolute Offset: 2",
                      gain64 = "Normalized Intesifier Gain (64-bit): 3",
                      serial = "Serial Number: 4";
    // Depths 0 and 1 both count as not nested. Depth 2 is the first at which the settings lines
    // disappear, unless nested calls are switched on.
    const struct {
        const char* what;
        Switches switches;
        int depth;
        std::vector<std::string> lines;
    } cases[] = {
        {"settings only, outside any call",
         {.enabled = true, .settings = true},
         0,
         {gain, offset, gain64}},
        {"settings only, depth 1", {.enabled = true, .settings = true}, 1, {gain, offset, gain64}},
        {"settings, nested call, nesting off", {.enabled = true, .settings = true}, 2, {}},
        {"settings, nested call, nesting on",
         {.enabled = true, .settings = true, .nestedCalls = true},
         2,
         {gain, offset, gain64}},
        {"info ignores the depth", {.enabled = true, .getInfo = true}, 3, {serial}},
        {"master switch off", {.settings = true, .getInfo = true, .nestedCalls = true}, 0, {}},
    };
    for (const auto& c : cases) {
        // Restarting loads the switches of this case and drops the messages of the one before.
        Start(c.switches);
        WriteEachLineAtDepth(c.depth);
        std::vector<std::string> lines;
        for (const std::string& line : Lines()) {
            // Trace lines begin with the call's name and a space, so testing for position 0
            // removes just those.
            if (line.find("Call ") != 0) lines.push_back(line);  // drop trace lines
        }
        // The vectors are compared whole, so order counts as well: 32-bit, signed, 64-bit, then
        // info.
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

}  // namespace
}  // namespace orva::logtest

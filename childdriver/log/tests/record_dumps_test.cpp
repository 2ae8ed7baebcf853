// Dumps of settings records, changed settings, frame records and sparse lists.
#include "childdriver/log/tests/log_fixture.h"

using namespace CV;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace orva::logtest {
namespace {

// A record with a distinct value in every word: word k holds 100 + k, and
// the signed and 64-bit words hold values of their own kind.
Orva_Settings NumberedSettings() {
    Orva_Settings s{};
    s.size = Orva_SettingsSize;
    // A number in a dump line leads back to its word: "Roi X: 113" came from word 13. The words
    // set below are overwritten afterwards, so this loop has to run first.
    for (std::uint32_t k = 0; k < Orva_SettingsWordCount; ++k) s.data[k] = 100 + k;
    s.data[cvprmReadoutSpeed] = 9;
    s.data[cvprmColorWheel] = 2;
    s.data[cvprmExposure] = 1234;
    s.data[cvprmTriggerDelay] = 2500000;
    // Negative values are kept in unsigned words. -5 is stored as 4294967291 and must be read back
    // as signed to print as -5.
    s.data[Orva_SettingsSignedWord + 0] = static_cast<std::uint32_t>(-5);
    s.data[Orva_SettingsSignedWord + 1] = 7;
    s.data[Orva_SettingsSignedWord + 2] = static_cast<std::uint32_t>(-40);
    // The first and last values need more than 32 bits, so losing the upper half would show. The
    // last has halves 1 and 2; swapped, it would print as 8589934593 and not 4294967298.
    const std::uint64_t wide[4] = {5000000000ull, 1500000ull, 0, 0x100000002ull};
    for (int k = 0; k < 4; ++k) {
        // Each 64-bit value takes two neighbouring words, the low half first.
        s.data[Orva_Settings64Word + 2 * k] = static_cast<std::uint32_t>(wide[k]);
        s.data[Orva_Settings64Word + 2 * k + 1] = static_cast<std::uint32_t>(wide[k] >> 32);
    }
    return s;
}

// The full dump of the record above. Words 17, 19 and 21 have no line and are left out silently,
// so "Roi Height: 116" is followed by "Shutter state: 118". The signed values follow the 32-bit
// ones, and the 64-bit values come last.
const std::vector<std::string> kSettingsDump = {
    "Orva_Settings structure:",
    "Gain: 100",
    "Offset: 101",
    "Exposure: 1234 us (1.2 ms)",
    "Symmetrical Binning: 103",
    "Horizontal Binning: 104",
    "Vertical Binning: 105",
    "Readout Speed: 0.0 MHz",
    "Trigger type: 107",
    "Filter wheel start colour: 2 (Black)",
    "Cooler active: 109",
    "Red Exposure: 110 us (0.1 ms)",
    "Blue Exposure: 111 us (0.1 ms)",
    "Image Format: 112 (Unknown image format)",
    "Roi X: 113",
    "Roi Y: 114",
    "Roi Width: 115",
    "Roi Height: 116",
    "Shutter state: 118",
    "SyncB: 120 (Unknown)",
    "Intensifier Gain: 122",
    "Trigger Delay: 2500000 ns (2.5 ms)",
    "Camera Mode: 124 (Unknown Mode)",
    "Normalized Gain: 125",
    "Normalized Intensifier Gain dB: 126",
    "Post Processing: 127",
    "Post Processing Red Gain: 128",
    "Post Processing Green Gain: 129",
    "Post Processing Blue Gain: 130",
    "Post Processing Bayer Algorithm: 131 (Unknown)",
    "Post Processing Image Format: 132 (Unknown image format)",
    "Fan Speed: 133 (Unknown)",
    "Blackout Mode: 134",
    "High Sensitivity Mode: 135",
    "Readout Port: 136",
    "EM Gain: 137",
    "Open Delay: 138",
    "Close Delay: 139",
    "CCD Clearing Mode: 140",
    "Over Sample Mode: 141",
    "Normalized Gain dB: -5",
    "Absolute Offset: 7",
    "Regulated Cooling Temp: -40 C",
    "Exposure (64-bit): 5000000000 ns (5000.0 ms)",
    "Red Exposure (64-bit): 1500000 ns (1.5 ms)",
    "Blue Exposure (64-bit): 0 ns (0.0 ms)",
    "Normalized Intesifier Gain (64-bit): 4294967298",
};

using RecordDumpsTest = LogTest;

TEST_F(RecordDumpsTest, SettingsDumpListsEveryNamedWordInKeyOrder) {
    Start({.enabled = true, .settings = true});
    const Orva_Settings s = NumberedSettings();
    // The caller's name passed here does not show up in the dump.
    OrvaDebugOutputSettings("Orva_ReadSettingsFromCam", &s);
    EXPECT_EQ(Lines(), kSettingsDump);
}

// With nesting off, the header is written at depth 2 but the value lines are held back, which
// leaves one line. With nesting on, the whole dump appears.
TEST_F(RecordDumpsTest, SettingsDumpHeaderStaysInNestedCallsButItsLinesFollowTheNestingRule) {
    const Orva_Settings s = NumberedSettings();
    const struct {
        bool nested;
        std::size_t lines;
    } cases[] = {{false, 1}, {true, kSettingsDump.size()}};
    for (const auto& c : cases) {
        Start({.enabled = true, .settings = true, .nestedCalls = c.nested});
        CvLogTraceStart("Outer");
        CvLogTraceStart("Orva_ReadDefaultSettings");
        OrvaDebugOutputSettings("Orva_ReadDefaultSettings", &s);
        CvLogTraceEnd("Orva_ReadDefaultSettings", cverrSuccess);
        CvLogTraceEnd("Outer", cverrSuccess);
        std::vector<std::string> dump;
        for (const std::string& line : Lines()) {
            // Drops the trace lines of both calls by their names, leaving the dump alone.
            if (line.find("Outer") != 0 && line.find("Orva_ReadDefaultSettings") != 0) {
                dump.push_back(line);
            }
        }
        // Must stop the test on a mismatch, because an empty dump would make the access to the
        // first element invalid.
        ASSERT_EQ(dump.size(), c.lines) << "nested " << c.nested;
        EXPECT_EQ(dump[0], "Orva_Settings structure:");
    }
}

// Unlike the full dump, this one does not skip words without a line: a change in word 17 is
// reported with the unknown-parameter text. The second case lists the width before the gain, so
// the sorted output cannot come from the order of the changes.
TEST_F(RecordDumpsTest, ChangedSettingsListsTheDifferingWordsOrNothing) {
    Start({.enabled = true, .settings = true});
    const Orva_Settings before = NumberedSettings();
    const struct {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> changes;  // word, new value
        std::vector<std::string> lines;
    } cases[] = {
        {"equal records", {}, {"Settings that changed:", "Nothing"}},
        {"two words, listed in key order",
         {{cvprmRoiWidth, 320}, {cvprmGain, 9}},
         {"Settings that changed:", "Gain: 9", "Roi Width: 320"}},
        {"words without a line still count",
         {{17, 1}, {cvprmTweakRegister, 0x10000005}},
         {"Settings that changed:", "OrvaDebugOutputSetting32() - Unknown parameter",
          "OrvaDebugOutputSetting32() - Unknown parameter"}},
        {"signed, 64-bit and other words are not compared",
         {{Orva_SettingsSignedWord, 1}, {Orva_Settings64Word + 1, 1}, {Orva_SettingsHandleWord, 1}},
         {"Settings that changed:", "Nothing"}},
    };
    for (const auto& c : cases) {
        // Starts as a copy, so the two records differ in just the words listed for the case.
        Orva_Settings after = before;
        for (const auto& [word, value] : c.changes) after.data[word] = value;
        debugger.Clear();
        OrvaDebugOutputChangedSettings("Orva_SendSettingsToCam", &before, &after);
        EXPECT_EQ(Lines(), c.lines) << c.what;
    }
}

TEST_F(RecordDumpsTest, FrameDumpListsTheRecordsFields) {
    Start({.enabled = true, .frame = true});
    Orva_Frame f{};
    // An arbitrary address that is printed and not read. The expected text is lower-case
    // hexadecimal without a 0x prefix.
    f.pBuffer = reinterpret_cast<void*>(std::uintptr_t{0x7f12ab00});
    f.bufferSize = 614400;
    // The frame dump prints the bare number 3, without the format name that the settings line
    // adds.
    f.format = cvfmtMono16;
    f.width = 640;
    f.height = 480;
    f.size = 614400;
    f.bitDepth = 12;
    f.frameNumber = 65535;
    f.bayerPattern = 2;
    f.errorCode = cverrDamagedFrameBlackFill;
    // Lies above 2147483647, so it would come out negative if printed as a signed 32-bit number.
    f.timeStamp = 4000000000u;
    OrvaDebugOutputFrame("Orva_GrabFrame", &f);
    EXPECT_THAT(Lines(),
                ElementsAre("Orva_Frame structure:", "pBuffer: 7f12ab00", "Buffer size: 614400",
                            "Format: 3", "Width: 640", "Height: 480", "Size: 614400",
                            "Bit Depth: 12", "Frame Number: 65535", "Bayer Pattern: 2",
                            "Error Code: 26", "Time Stamp: 4000000000"));
}

// A count of 0, a negative count and a null list each leave the header alone, with no entries
// below it.
TEST_F(RecordDumpsTest, SparseDumpNamesTheKeyAndListsEachEntry) {
    Start({.enabled = true, .sparseTable = true});
    const std::uint32_t binnings[] = {1, 2, 4, 8};
    OrvaDebugOutputSparseTable("Orva_GetParamSparseTable", cvprmBinning, binnings, 4);
    // This key has no name, so the header carries the fallback text of the name lookup and the
    // dump still goes on.
    OrvaDebugOutputSparseTable("Orva_GetParamSparseTable", cvprmDitherMode, binnings, 0);
    OrvaDebugOutputSparseTable("Orva_GetParamSparseTable", cvprmImageFormat, binnings, -1);
    OrvaDebugOutputSparseTable("Orva_GetParamSparseTable", cvprmBinning, nullptr, 4);
    EXPECT_THAT(
        Lines(),
        ElementsAre("Sparse Table for cvprmBinning:", "1", "2", "4", "8",
                    "Sparse Table for InternalParam32KeyAsString() - Unknown parameter:",
                    "Sparse Table for cvprmImageFormat:", "Sparse Table for cvprmBinning:"));
}

TEST_F(RecordDumpsTest, EachDumpHasItsOwnSwitchAndTheSparseDumpFollowsTheNestingRule) {
    const Orva_Settings s = NumberedSettings();
    const Orva_Frame f{};
    const std::uint32_t values[] = {3};
    // Makes each dump once at depth 2, so that one run shows both its switch and its handling of
    // nested calls.
    auto dumpAll = [&] {
        CvLogTraceStart("Outer");
        CvLogTraceStart("Inner");
        OrvaDebugOutputSettings("c", &s);
        // Comparing the record with itself yields the header and "Nothing", which is enough
        // because only headers are collected.
        OrvaDebugOutputChangedSettings("c", &s, &s);
        OrvaDebugOutputFrame("c", &f);
        OrvaDebugOutputSparseTable("c", cvprmGain, values, 1);
        CvLogTraceEnd("Inner", cverrSuccess);
        CvLogTraceEnd("Outer", cverrSuccess);
    };
    // The settings and frame headers appear in a nested call even with nesting off. The sparse
    // header needs nesting switched on.
    const struct {
        const char* what;
        Switches switches;
        std::vector<std::string> headers;
    } cases[] = {
        {"master off", {.settings = true, .frame = true, .sparseTable = true}, {}},
        {"frame only, nested call", {.enabled = true, .frame = true}, {"Orva_Frame structure:"}},
        {"sparse only, nested call, nesting off", {.enabled = true, .sparseTable = true}, {}},
        {"sparse only, nested call, nesting on",
         {.enabled = true, .sparseTable = true, .nestedCalls = true},
         {"Sparse Table for cvprmGain:"}},
        {"settings only, nested call",
         {.enabled = true, .settings = true},
         {"Orva_Settings structure:", "Settings that changed:"}},
    };
    for (const auto& c : cases) {
        Start(c.switches);
        dumpAll();
        std::vector<std::string> headers;
        for (const std::string& line : Lines()) {
            // A closing colon marks a header. Value lines have text after the colon, and trace
            // lines and "Nothing" do not end in one.
            if (line.ends_with(":")) headers.push_back(line);
        }
        EXPECT_EQ(headers, c.headers) << c.what;
    }
}

// The switches are on, so the silence comes from the null pointers. Not even a header is written,
// and one null record of the pair is enough to suppress the comparison.
TEST_F(RecordDumpsTest, MissingRecordsAreIgnored) {
    Start({.enabled = true, .settings = true, .frame = true});
    const Orva_Settings s{};
    OrvaDebugOutputSettings("c", nullptr);
    OrvaDebugOutputChangedSettings("c", nullptr, &s);
    OrvaDebugOutputChangedSettings("c", &s, nullptr);
    OrvaDebugOutputFrame("c", nullptr);
    EXPECT_THAT(Messages(), IsEmpty());
}

}  // namespace
}  // namespace orva::logtest

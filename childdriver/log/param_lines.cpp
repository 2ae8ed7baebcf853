// One log line per parameter or info value, with the value's label, unit and
// a bracketed text where the value has a readable meaning.
#include <array>
#include <cinttypes>
#include <cstdio>
#include <span>

#include "childdriver/log/cv_log.h"
#include "childdriver/log/keys_text.h"
#include "childdriver/log/log_state.h"

namespace CV {
namespace {

// Names of the values first, first + 1, ...; `other` for every other value.
struct NamedValues {
    std::uint32_t first;
    std::span<const char* const> names;
    const char* other;

    // The test against first comes before the subtraction, which is unsigned and would wrap for
    // smaller values. With kBayerAlgorithms (first 1, four names) value 4 gives index 3, "Bicubic
    // - Faster"; 0 fails the first test and 5 gives index 4, so both return other.
    const char* For(std::uint32_t value) const {
        return value >= first && value - first < names.size() ? names[value - first] : other;
    }
};

// The position in each of these arrays is the value minus the table's first, so a name inserted in
// the middle renames the values after it.
constexpr const char* kColourNames[] = {"Red", "Green", "Black", "Blue"};
constexpr const char* kSyncBNames[] = {"Trigger Mask", "Expose"};
constexpr const char* kCameraModeNames[] = {"Standard Mode", "RTV Mode", "Oversample Mode"};
constexpr const char* kBayerNames[] = {"Average", "Fast", "Bicubic", "Bicubic - Faster"};
constexpr const char* kFanNames[] = {"Low", "Medium", "High", "Full"};
constexpr const char* kCcdTypeNames[] = {"Monochrome", "Bayer"};

constexpr NamedValues kColours{0, kColourNames, "Unknown"};
constexpr NamedValues kSyncB{0, kSyncBNames, "Unknown"};
constexpr NamedValues kCameraModes{0, kCameraModeNames, "Unknown Mode"};
// Bayer algorithms and fan speeds count from 1, so 0 is "Unknown" for them, while it has a name in
// the other tables.
constexpr NamedValues kBayerAlgorithms{1, kBayerNames, "Unknown"};
constexpr NamedValues kFanSpeeds{1, kFanNames, "Unknown"};
constexpr NamedValues kCcdTypes{0, kCcdTypeNames, "Unknown"};

// Chooses the text in brackets and the shape of the line. BracketText and WriteUnsignedLine both
// switch on it: a new kind gets the "value unit (text)" shape from the second one's default
// branch, but needs its own case in the first, which has no default and would leave the buffer
// unset.
enum class Bracket {
    None,          // "Label: value unit"
    MsOfMicros,    // value / 1000 as "%.1f ms"
    MsOfNanos,     // value / 1,000,000 as "%.1f ms"
    Named,         // the value's name from `named`
    ImageFormat,   // the format's label
    CameraType,    // the log's camera-type name
    ReadoutSpeed,  // "Label: %.1f MHz" of the code's frequency, without the value
};

// How one key is printed. The defaults let a plain row give just its label, with no unit and no
// bracket. A row with Bracket::Named must also set named, because BracketText follows that pointer
// without a check.
struct LineFormat {
    const char* label;  // null: the key has no line
    // Holds its own leading space, as in " us", since the line puts it straight after the number.
    const char* unit = "";
    Bracket bracket = Bracket::None;
    const NamedValues* named = nullptr;
};

// The row number is the key, so the rows must stay in the order of the Orva_Param numbers. Rows
// with a null label hold the place of keys without a line; dropping one would shift the later
// labels to the wrong keys. The array size comes from cvprmParam32Count: surplus rows do not
// compile, and rows missing at the end get a null label.
constexpr std::array<LineFormat, cvprmParam32Count> kParam32Lines = {{
    {"Gain"},                                                                    // 0
    {"Offset"},                                                                  // 1
    {"Exposure", " us", Bracket::MsOfMicros},                                    // 2
    {"Symmetrical Binning"},                                                     // 3
    {"Horizontal Binning"},                                                      // 4
    {"Vertical Binning"},                                                        // 5
    {"Readout Speed", "", Bracket::ReadoutSpeed},                                // 6
    {"Trigger type"},                                                            // 7
    {"Filter wheel start colour", "", Bracket::Named, &kColours},                // 8
    {"Cooler active"},                                                           // 9
    {"Red Exposure", " us", Bracket::MsOfMicros},                                // 10
    {"Blue Exposure", " us", Bracket::MsOfMicros},                               // 11
    {"Image Format", "", Bracket::ImageFormat},                                  // 12
    {"Roi X"},                                                                   // 13
    {"Roi Y"},                                                                   // 14
    {"Roi Width"},                                                               // 15
    {"Roi Height"},                                                              // 16
    {nullptr},                                                                   // 17
    {"Shutter state"},                                                           // 18
    {nullptr},                                                                   // 19
    {"SyncB", "", Bracket::Named, &kSyncB},                                      // 20
    {nullptr},                                                                   // 21
    {"Intensifier Gain"},                                                        // 22
    {"Trigger Delay", " ns", Bracket::MsOfNanos},                                // 23
    {"Camera Mode", "", Bracket::Named, &kCameraModes},                          // 24
    {"Normalized Gain"},                                                         // 25
    {"Normalized Intensifier Gain dB"},                                          // 26
    {"Post Processing"},                                                         // 27
    {"Post Processing Red Gain"},                                                // 28
    {"Post Processing Green Gain"},                                              // 29
    {"Post Processing Blue Gain"},                                               // 30
    {"Post Processing Bayer Algorithm", "", Bracket::Named, &kBayerAlgorithms},  // 31
    {"Post Processing Image Format", "", Bracket::ImageFormat},                  // 32
    {"Fan Speed", "", Bracket::Named, &kFanSpeeds},                              // 33
    {"Blackout Mode"},                                                           // 34
    {"High Sensitivity Mode"},                                                   // 35
    {"Readout Port"},                                                            // 36
    {"EM Gain"},                                                                 // 37
    {"Open Delay"},                                                              // 38
    {"Close Delay"},                                                             // 39
    {"CCD Clearing Mode"},                                                       // 40
    {"Over Sample Mode"},                                                        // 41
    {nullptr},                                                                   // 42
    {nullptr},                                                                   // 43
    {nullptr},                                                                   // 44
    {nullptr},                                                                   // 45
    {nullptr},                                                                   // 46
}};

// Of these rows OrvaDebugOutputSettingS32 uses the label and the unit; a bracket set here would
// have no effect.
constexpr std::array<LineFormat, cvprmS32Count> kParamS32Lines = {{
    {"Normalized Gain dB"},
    {"Absolute Offset"},
    {"Regulated Cooling Temp", " C"},
}};

// The exposures here are in nanoseconds, those of the 32-bit table in microseconds. An exposure of
// 1.5 ms is 1500 there and 1,500,000 here, and both lines end in "(1.5 ms)".
constexpr std::array<LineFormat, cvprm64Count> kParam64Lines = {{
    {"Exposure (64-bit)", " ns", Bracket::MsOfNanos},
    {"Red Exposure (64-bit)", " ns", Bracket::MsOfNanos},
    {"Blue Exposure (64-bit)", " ns", Bracket::MsOfNanos},
    {"Normalized Intesifier Gain (64-bit)"},
}};

// Indexed by the Orva_Info number; null rows keep the later labels on their keys.
constexpr std::array<LineFormat, cvinfCount> kInfoLines = {{
    {"Camera Type", "", Bracket::CameraType},             // 0
    {"Serial Number"},                                    // 1
    {"Hardware Version"},                                 // 2
    {"Firmware Version"},                                 // 3
    {"CCD Model"},                                        // 4
    {"Maximum Bit Depth"},                                // 5
    {"Cooled"},                                           // 6
    {nullptr},                                            // 7
    {"Image Width"},                                      // 8
    {"Image Height"},                                     // 9
    {"Image Size"},                                       // 10
    {"CCD Type", "", Bracket::Named, &kCcdTypes},         // 11
    {"CCD Width"},                                        // 12
    {"CCD Height"},                                       // 13
    {"Firmware Build"},                                   // 14
    {"Unique ID"},                                        // 15
    {"ModelB"},                                           // 16
    {"Intensifier Model"},                                // 17
    {"Exposure Resolution", " ns"},                       // 18
    {"Trigger Delay Resolution", " ns"},                  // 19
    {"Streaming Version"},                                // 20
    {"Normalized Gain Significant Figures"},              // 21
    {"Normalized Gain dB Resolution"},                    // 22
    {"Normalized Intensifier Gain Significant Figures"},  // 23
    {"Normalized Intensifier Gain dB Resolution"},        // 24
    {"Regulated Cooling Available"},                      // 25
    {"Regulated Cooling Lock"},                           // 26
    {nullptr},                                            // 27
    {nullptr},                                            // 28
    {"Fan Control Available"},                            // 29
    {"High Sensitivity Mode Available"},                  // 30
    {"Blackout Mode Available"},                          // 31
    {"Post Processing Image Size"},                       // 32
    {"Asymmetrical Binning Available"},                   // 33
    {"EM Gain Available"},                                // 34
    {nullptr},                                            // 35
    {"Close Delay"},                                      // 36
    {"RGB Filter Wheel Available"},                       // 37
    {"Dither Control Available"},                         // 38
    {"High Gain Mode Available"},                         // 39
    {"VClock Control Available"},                         // 40
}};

// Null both for a key past the table's end and for a row without a label, so callers need one
// test. The range is checked first, which keeps table[key] inside the array for keys such as
// 0xFFFFFFFF. The pointer refers to the constant table itself and stays valid.
template <std::size_t N>
const LineFormat* FindLine(const std::array<LineFormat, N>& table, std::uint32_t key) {
    return key < N && table[key].label != nullptr ? &table[key] : nullptr;
}

// The bracketed text of an unsigned value, formatted into its own buffer.
void BracketText(const LineFormat& line, std::uint64_t value, char* text, std::size_t size) {
    // Each kind fills text, Bracket::None with an empty string. The casts to 32 bits lose nothing,
    // as the kinds that use them occur in the 32-bit parameter and info tables, whose values
    // arrive as 32-bit numbers.
    switch (line.bracket) {
        case Bracket::MsOfMicros:
            // 1500 gives "1.5 ms". One decimal is kept, so 40 us shows as "0.0 ms"; the exact
            // number stands before the bracket on the same line.
            std::snprintf(text, size, "%.1f ms", static_cast<double>(value) / 1000.0);
            break;
        case Bracket::MsOfNanos:
            // 2,500,000 gives "2.5 ms". The division is done in double; an integer one would drop
            // the fraction.
            std::snprintf(text, size, "%.1f ms", static_cast<double>(value) / 1000000.0);
            break;
        case Bracket::Named:
            std::snprintf(text, size, "%s", line.named->For(static_cast<std::uint32_t>(value)));
            break;
        case Bracket::ImageFormat:
            InternalImageFormatAsString(static_cast<std::uint32_t>(value), text, size);
            break;
        case Bracket::CameraType:
            std::snprintf(text, size, "%s", LogCameraTypeName(static_cast<std::uint32_t>(value)));
            break;
        case Bracket::ReadoutSpeed:
            // The code is looked up, not scaled: code 3 gives "2.5 MHz", and a code without a
            // speed gives "0.0 MHz".
            std::snprintf(text, size, "%.1f MHz",
                          ReadoutSpeedMHz(static_cast<std::uint32_t>(value)));
            break;
        case Bracket::None:
            text[0] = '\0';
            break;
    }
}

// The bracket text is made first and the line's shape chosen afterwards. Gain 10 prints "Gain:
// 10", exposure 1500 prints "Exposure: 1500 us (1.5 ms)" and SyncB 1 prints "SyncB: 1 (Expose)",
// its unit being empty.
void WriteUnsignedLine(const LineFormat& line, std::uint64_t value) {
    char bracket[256];
    BracketText(line, value, bracket, sizeof bracket);
    switch (line.bracket) {
        case Bracket::None:
            CvLogLine("%s: %" PRIu64 "%s", line.label, value, line.unit);
            break;
        case Bracket::ReadoutSpeed:
            CvLogLine("%s: %s", line.label, bracket);
            break;
        default:
            CvLogLine("%s: %" PRIu64 "%s (%s)", line.label, value, line.unit, bracket);
            break;
    }
}

// The line of an unsigned value under its key, or the table's text for a key without one.
template <std::size_t N>
void WriteKeyLine(const std::array<LineFormat, N>& table, std::uint32_t key, std::uint64_t value,
                  const char* unknown) {
    // One line is written whether or not the key is known, so a stray key shows up in the log
    // instead of vanishing.
    if (const LineFormat* line = FindLine(table, key)) {
        WriteUnsignedLine(*line, value);
    } else {
        CvLogLine("%s", unknown);
    }
}

// Parameter lines: settings switch on, and not inside a nested call unless
// nested calls are traced.
bool ParamLinesWanted() {
    // Depth 1 is the outermost traced call and 0 is outside any, so both pass; from depth 2 on,
    // outputNestedCalls has to be on. The depth is this thread's own, and the trace start
    // functions raise it even while output is off.
    const logstate::LogState& state = logstate::State();
    return logstate::On(state.outputEnabled) && logstate::On(state.outputSettings) &&
           (logstate::On(state.outputNestedCalls) || logstate::TraceDepth() <= 1);
}

}  // namespace

// Accepts any number as key: 17, which has no label, and 47, which is past the table, both print
// the unknown-parameter text.
void OrvaDebugOutputSetting32(Orva_Param key, std::uint32_t value) {
    if (ParamLinesWanted()) {
        WriteKeyLine(kParam32Lines, key, value, "OrvaDebugOutputSetting32() - Unknown parameter");
    }
}

// Signed values need their own path: passed through WriteKeyLine, -10 would widen to
// 18446744073709551606. Here it prints "Regulated Cooling Temp: -10 C".
void OrvaDebugOutputSettingS32(Orva_ParamS32 key, std::int32_t value) {
    if (!ParamLinesWanted()) return;
    if (const LineFormat* line = FindLine(kParamS32Lines, key)) {
        CvLogLine("%s: %" PRId32 "%s", line->label, value, line->unit);
    } else {
        CvLogLine("%s", "OrvaDebugOutputSettingS32() - Unknown parameter");
    }
}

void OrvaDebugOutputSetting64(Orva_Param64 key, std::uint64_t value) {
    if (ParamLinesWanted()) {
        WriteKeyLine(kParam64Lines, key, value, "OrvaDebugOutputSetting64() - Unknown parameter");
    }
}

// Info lines depend on outputGetInfo and, unlike parameter lines, not on the call depth, so they
// are written in nested calls even with outputNestedCalls off.
void OrvaDebugOutputGetInfo(Orva_Info key, std::uint32_t value) {
    const logstate::LogState& state = logstate::State();
    if (logstate::On(state.outputEnabled) && logstate::On(state.outputGetInfo)) {
        WriteKeyLine(kInfoLines, key, value, "OrvaDebugOutputGetInfo() - Unknown parameter");
    }
}

}  // namespace CV

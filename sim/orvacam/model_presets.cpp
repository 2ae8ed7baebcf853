/*
 * Holds the table of simulated camera descriptions and finds entries by name. The table is built
 * on first use into one static vector; ModelPresets hands out a view of it, and FindModelPreset
 * searches that view and returns a pointer into it. Nothing changes the vector afterwards, so
 * views and pointers stay good until the program's static objects are destroyed. Small helpers
 * pack register values into pairs of quadlet index and word for the rows that need them.
 */
#include "sim/orvacam/model_presets.h"

#include <algorithm>
#include <vector>

namespace orva::sim::orvacam {

namespace {

using Q = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

// Gain and offset registers of direct-register boards, bits 0-7 (gain default,
// minimum, maximum in configuration quadlets 178-180) and bits 2-15 (offset
// default, minimum, maximum in 186-188).
Q DirectGainRegisters() {
    // Each pair is a quadlet index and its word. The gain values sit at bit 0 and are stored as
    // they are, while the offsets start at bit 2: 100 becomes 400 and 1000 becomes 4000. The frame
    // streamer takes its direct gain default from quadlet 178 and divides by it, so the 64 here is
    // the code that means a gain of 1.0.
    return {{178, 64}, {179, 16}, {180, 255}, {186, 100u << 2}, {187, 0u << 2}, {188, 1000u << 2}};
}

// The Vantrel's RTV registers: maximum RTV region 2048 x 384 (configuration
// quadlet 5) and the RTV-supported bit (quadlet 29 bit 1).
Q VantrelRtvRegisters() { return {{5, (2048u << 16) | 384u}, {29, 1u << 1}}; }

// Intensifier DAC code range 256-3840 (configuration quadlet 34).
Q IntensifierRange() { return {{34, (256u << 20) | (3840u << 4)}}; }

// A field not named in a row keeps its default from CameraDescription, and the named ones must
// follow the order of their declaration or the row does not compile. In each row serialIndex
// repeats the model code, and the digits of the serial text match it; keep this when adding a row.
// The directGain flag belongs together with DirectGainRegisters, as it makes the streamer look for
// its gain default in those quadlets. Packed words combine two values: (2048u << 16) | 384u gives
// 0x08000180.
std::vector<ModelPreset> BuildPresets() {
    using S = SensorKind;
    // clang-format off
    return {
        {"AldrenKa", {.model = 5, .serialIndex = 5, .serial = "KA-0005", .firmwareVersion = 103,
                      .width = 1392, .height = 1040, .ccdModel = 4}},
        {"AldrenKb", {.model = 6, .serialIndex = 6, .serial = "KB-0006", .firmwareVersion = 5,
                      .width = 1300, .height = 1030, .ccdModel = 4, .binning8 = true}},
        {"SabrelB", {.model = 7, .serialIndex = 7, .serial = "SB-0007", .firmwareVersion = 99,
                     .width = 1392, .height = 1040, .sensorKind = S::Bayer, .ccdModel = 7}},
        {"Vantrel", {.model = 8, .serialIndex = 8, .serial = "VT-0008", .firmwareVersion = 101,
                     .config = {2, 3}, .width = 2048, .height = 1536, .sensorKind = S::Bayer,
                     .ccdModel = 12, .interlaced = true, .configQuadlets = VantrelRtvRegisters()}},
        {"AldrenIntensified", {.model = 9, .serialIndex = 9, .serial = "AI-0009", .firmwareVersion = 103,
                               .width = 1392, .height = 1040, .ccdModel = 6, .binning8 = true,
                               .configQuadlets = IntensifierRange()}},
        {"SabrelIR", {.model = 10, .serialIndex = 10, .serial = "IR-0010", .firmwareVersion = 103,
                      .width = 640, .height = 480, .maxBitDepth = 14, .ccdModel = 15}},
        {"AldrenKd", {.model = 12, .serialIndex = 12, .serial = "KD-0012", .firmwareVersion = 99,
                      .width = 1392, .height = 1040, .ccdModel = 6}},
        {"AldrenKc", {.model = 13, .serialIndex = 13, .serial = "KC-0013", .firmwareVersion = 103,
                      .width = 1600, .height = 1200, .ccdModel = 46}},
        {"BrevikRa", {.model = 14, .serialIndex = 14, .serial = "RA-0014", .firmwareVersion = 101,
                      .width = 1392, .height = 1040, .ccdModel = 6}},
        {"AldrenKf", {.model = 15, .serialIndex = 15, .serial = "KF-0015", .firmwareVersion = 103,
                      .width = 1392, .height = 1040, .ccdModel = 6, .streamingVersion = 2}},
        {"AldrenKe", {.model = 16, .serialIndex = 16, .serial = "KE-0016", .firmwareVersion = 103,
                      .width = 1392, .height = 1040, .ccdModel = 6}},
        {"AldrenKdv", {.model = 18, .serialIndex = 18, .serial = "KDV-0018", .firmwareVersion = 103,
                       .width = 1392, .height = 1040, .ccdModel = 6}},
        {"AldrenKcv", {.model = 19, .serialIndex = 19, .serial = "KCV-0019", .firmwareVersion = 103,
                       .width = 1600, .height = 1200, .ccdModel = 46}},
        {"BrevikRb", {.model = 25, .serialIndex = 25, .serial = "RB-0025", .firmwareVersion = 103,
                      .hardwareProfile = 1, .speed = fw1394::Speed::S800, .width = 1392, .height = 1040,
                      .maxBitDepth = 14, .ccdModel = 6, .directGain = true,
                      .configQuadlets = DirectGainRegisters()}},
        {"AldrenKgl", {.model = 26, .serialIndex = 26, .serial = "KGL-0026", .firmwareVersion = 103,
                       .width = 2048, .height = 2048, .ccdModel = 21}},
        {"BrevikRal", {.model = 27, .serialIndex = 27, .serial = "RAL-0027", .firmwareVersion = 103,
                       .width = 1392, .height = 1040, .ccdModel = 6}},
        {"AldrenKfl", {.model = 28, .serialIndex = 28, .serial = "KFL-0028", .firmwareVersion = 103,
                       .width = 1392, .height = 1040, .ccdModel = 6}},
        {"AldrenOEM1", {.model = 1001, .serialIndex = 1001, .serial = "Q-1001", .firmwareVersion = 102,
                        .width = 1392, .height = 1040, .ccdModel = 6, .binning8 = true}},
        {"AldrenOEM2", {.model = 1002, .serialIndex = 1002, .serial = "H-1002", .firmwareVersion = 102,
                        .width = 1392, .height = 1040, .ccdModel = 6}},
        {"Unknown", {.model = 11, .serialIndex = 11, .serial = "UN-0011", .firmwareVersion = 103,
                     .width = 1392, .height = 1040, .ccdModel = 6}},
    };
    // clang-format on
}

}  // namespace

std::span<const ModelPreset> ModelPresets() {
    // A local static is initialised once, even when several threads make the first call. Building
    // the table anew per call would leave earlier pointers dangling, and a FrameStreamer keeps a
    // reference to its description for its whole life.
    static const std::vector<ModelPreset> presets = BuildPresets();
    return presets;
}

// The name must match exactly, including case: "AldrenKa" is found, "aldrenka" gives nullptr. The
// result belongs to the table and must not be deleted; a caller who wants a variant has to change
// a copy.
const CameraDescription* FindModelPreset(std::string_view name) {
    const auto presets = ModelPresets();
    // A linear search comparing the name member of each preset. If two rows had the same name, the
    // earlier one would be returned and the later one could not be reached by name.
    const auto found = std::ranges::find(presets, name, &ModelPreset::name);
    return found != presets.end() ? &found->description : nullptr;
}

}  // namespace orva::sim::orvacam

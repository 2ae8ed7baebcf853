/*
 * Reads and changes bit fields in memory copies of register blocks, and translates stored codes to
 * and from physical values. A ControlField selects a quadlet and its bits. Nothing here reaches
 * the camera, so a caller must send a changed quadlet itself.
 */
#include "childdriver/fwcamera/control_fields.h"

#include <algorithm>
#include <cstddef>

namespace CV::regmap {

namespace {

// Readout-frequency codes 0 to 7.
constexpr float kReadoutFrequencies[] = {20.0f, 10.0f, 5.0f, 2.5f, 25.0f, 30.0f, 35.0f, 40.0f};

// Binning codes 0 to 3; code 2 is replaced by 8 on cameras with 8x8 binning.
constexpr std::uint32_t kBinnings[] = {1, 2, 3, 4};
constexpr std::uint32_t kEightByEightCode = 2;

}  // namespace

std::uint32_t ReadShadowField(std::span<const std::uint32_t> shadow, ControlField field) {
    if (field.quadlet >= shadow.size()) return 0;
    return field.bits.Extract(shadow[field.quadlet]);
}

bool WriteShadowField(std::span<std::uint32_t> shadow, ControlField field, std::uint32_t value) {
    if (field.quadlet >= shadow.size()) return false;
    shadow[field.quadlet] = field.bits.Insert(shadow[field.quadlet], value);
    return true;
}

bool IsCoolingLocked(std::uint32_t statusVersionQuadlet, std::span<const std::uint32_t> status) {
    const std::uint32_t length = CalculateRegisterLength(kStatusLengths, statusVersionQuadlet);
    // The block's version, not the buffer size, decides how many quadlets count; the min keeps
    // first() within the span.
    const auto usable = status.first(std::min<std::size_t>(status.size(), length));
    // Extracting from all ones gives the field with every bit set, so one set bit is not enough,
    // and the 0 of an absent quadlet never matches.
    return ReadShadowField(usable, kStatusCoolingLock) == kStatusCoolingLock.bits.Extract(~0u);
}

float ReadoutFrequencyFromCode(std::uint32_t code) {
    return code < std::size(kReadoutFrequencies) ? kReadoutFrequencies[code] : 0.0f;
}

std::optional<std::uint32_t> ReadoutCodeFromFrequency(float mhz) {
    for (std::uint32_t code = 0; code < std::size(kReadoutFrequencies); ++code) {
        // Exact comparison, with no rounding to the nearest entry: 2.5 gives code 3, 2.4 gives
        // nothing.
        if (kReadoutFrequencies[code] == mhz) return code;
    }
    return std::nullopt;
}

std::uint32_t BinningFromCode(std::uint32_t code, bool eightByEight) {
    // Keeps the index inside the four-entry table: code 6 becomes 2, giving 3, or 8 with
    // eightByEight.
    code &= 3u;
    if (code == kEightByEightCode && eightByEight) return 8;
    return kBinnings[code];
}

}  // namespace CV::regmap

/*
 * Decodes the raw control quadlets into the settings a frame is streamed with. Binning is decoded
 * first, because it sets the limits for the image size. The camera description supplies what the
 * registers alone cannot tell: sensor size, highest bit depth and the block versions that change a
 * field's meaning.
 */
#include "sim/orvacam/stream_settings.h"

#include <algorithm>

namespace orva::sim::orvacam {

std::uint32_t BinningOfCode(std::uint32_t code, bool binning8) {
    static constexpr std::uint32_t kFactors[] = {1, 2, 3, 4};
    // Codes 0 to 3 give 1, 2, 3 and 4, and higher bits are ignored. With binning8, code 2 means 8
    // instead of 3.
    const std::uint32_t factor = kFactors[code & 3];
    return factor == 3 && binning8 ? 8 : factor;
}

namespace {

std::uint32_t BitDepthOfCode(std::uint32_t code, std::uint32_t maxBitDepth) {
    const std::uint32_t depths[] = {8, maxBitDepth, 12, 14};
    return std::clamp<std::uint32_t>(depths[code & 3], 8, 16);
}

constexpr std::uint32_t kFixedPacketBytes = 0xFF0;
// Version 2.3 in the form BlockVersion::Quadlet() returns, major in the upper half, so a plain >=
// orders versions correctly.
constexpr std::uint32_t kPacketSizeControlVersion = 0x20003;

}  // namespace

StreamSettings SettingsFromControl(const CameraDescription& d, std::span<const std::uint32_t> k) {
    // Older control blocks are shorter than the highest quadlet read here; a quadlet past the end
    // counts as 0 instead of being read out of bounds.
    auto at = [&k](std::uint32_t i) { return i < k.size() ? k[i] : 0u; };
    StreamSettings s;
    const bool binning8 = d.config.AtLeast(2, 2) && d.binning8;
    s.binning = BinningOfCode(at(control::kBinning), binning8);
    // The division truncates: a height of 1040 at binning 3 allows 346 lines.
    const std::uint32_t maxWidth = d.width / s.binning;
    const std::uint32_t maxHeight = d.height / s.binning;
    s.width = std::min((at(control::kRoiSize) >> 16) & 0xFFF, maxWidth);
    s.height = std::min(at(control::kRoiSize) & 0xFFF, maxHeight);
    s.x0 = (at(control::kRoiOrigin) >> 16) & 0xFFF;
    s.y0 = at(control::kRoiOrigin) & 0xFFF;
    const std::uint32_t format = at(control::kFormat);
    // For example, format 0x05000008 has depth code 1 (maxBitDepth), bit 2 clear for high byte
    // first, and PSN 5.
    s.bitDepth = BitDepthOfCode(format >> 3, d.maxBitDepth);
    s.littleEndian = (format >> 2) & 1;
    s.psn = static_cast<std::uint8_t>(format >> 24);
    s.gainCode = at(control::kGainOffset) >> 20;
    // Control major 1 keeps microseconds in one quadlet; later versions split
    // nanoseconds into an upper and a lower quadlet.
    auto exposure = [&](std::uint32_t high, std::uint32_t low) {
        // With major 1, 10000 in the high quadlet is 10,000,000 ns and the low one is ignored.
        // Later, high 1 and low 0 mean 2^32 ns.
        if (d.control.major == 1) return std::uint64_t{at(high)} * 1000;
        return (std::uint64_t{at(high)} << 32) | at(low);
    };
    s.exposureNs = exposure(control::kExposureHigh, control::kExposureLow);
    s.redExposureNs = exposure(control::kRedExposureHigh, control::kRedExposureLow);
    s.blueExposureNs = exposure(control::kBlueExposureHigh, control::kBlueExposureLow);
    s.directGainCode = at(control::kDirectGain) & 0xFF;
    s.wheelCycling = at(control::kColourWheel) & 1;
    s.wheelStartColour = static_cast<std::uint8_t>((at(control::kColourWheel) >> 8) & 3);
    s.triggerKind = static_cast<std::uint8_t>(at(control::kTrigger) & 0xF);
    const std::uint32_t packet = at(control::kMaxPacketSize) & 0xFFFF;
    // A register left at 0 also falls back to the fixed size, so packetBytes is never 0.
    s.packetBytes = d.control.Quadlet() >= kPacketSizeControlVersion && packet != 0 ? packet : kFixedPacketBytes;
    return s;
}

}  // namespace orva::sim::orvacam

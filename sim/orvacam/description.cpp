/*
 * Derives what a simulated camera serves from its description: block versions, block lengths and
 * the contents of the configuration block. BuildConfigBlock sizes the block from its version
 * first, then places fields by index and drops those past the end, so a short block needs no
 * separate code. The raw configQuadlets can replace even the version quadlet.
 */
#include "sim/orvacam/description.h"

#include <algorithm>

namespace orva::sim::orvacam {

BlockVersion CameraDescription::VersionOf(Block block) const {
    switch (block) {
        case Block::Root: return root;
        case Block::Config: return config;
        case Block::Control: return control;
        case Block::Command: return command;
        case Block::Status: return status;
        case Block::Stream: return stream;
    }
    return {};
}

// The minimum of 1 lets BuildConfigBlock write q[0] without checking the size.
std::uint32_t ServedLength(Block block, BlockVersion version) {
    return std::max<std::uint32_t>(1, BlockLength(block, version));
}

namespace {

// Pair16(1392, 1040) gives 0x05700410.
std::uint32_t Pair16(std::uint32_t high, std::uint32_t low) { return ((high & 0xFFFF) << 16) | (low & 0xFFFF); }
// The values land in bits 31-20 and 15-4, with zeros between and below: Pair12(1024, 100) gives
// 0x40000640.
std::uint32_t Pair12(std::uint32_t high, std::uint32_t low) { return ((high & 0xFFF) << 20) | ((low & 0xFFF) << 4); }

// Writes an exposure limit: major 1 keeps microseconds in one quadlet,
// later versions split nanoseconds into an upper and a lower quadlet.
void PutExposure(std::vector<std::uint32_t>& q, const CameraDescription& d, std::uint32_t highIndex,
                 std::uint32_t lowIndex, std::uint64_t ns) {
    // 10,000 ns is stored as 10 here, and a value too large for the quadlet is capped instead of
    // wrapping. In the other branch 3,600,000,000,000 ns splits into 838 and 0x30B8A000. The
    // caller must make sure that highIndex exists.
    if (d.config.major == 1) {
        q[highIndex] = static_cast<std::uint32_t>(std::min<std::uint64_t>(ns / 1000, 0xFFFFFFFFu));
    } else {
        q[highIndex] = static_cast<std::uint32_t>(ns >> 32);
        if (lowIndex < q.size()) q[lowIndex] = static_cast<std::uint32_t>(ns);
    }
}

// The division drops the remainder: 1040 lines binned by 3 give 346.
std::uint32_t BinnedMax(std::uint32_t width, std::uint32_t height, std::uint32_t factor) {
    return Pair16(width / factor, height / factor);
}

}  // namespace

std::vector<std::uint32_t> BuildConfigBlock(const CameraDescription& d) {
    std::vector<std::uint32_t> q(ServedLength(Block::Config, d.config), 0);
    // Fields beyond the block's length are dropped: the block has no room.
    auto put = [&q](std::uint32_t index, std::uint32_t value) {
        if (index < q.size()) q[index] = value;
    };
    q[0] = d.config.Quadlet();
    if (q.size() > 1) {
        put(2, Pair12(d.gainDefault, d.offsetDefault));
        if (q.size() > 3) PutExposure(q, d, 3, 39, d.minExposureNs);
        put(4, Pair16(d.width, d.height));
        put(5, BinnedMax(d.width, d.height, 2));
        put(6, BinnedMax(d.width, d.height, d.binning8 ? 8 : 3));
        put(7, BinnedMax(d.width, d.height, 4));
        // Stored as depth minus one, so 12 bits become 11 and 16 still fits the four bits.
        put(8, (d.maxBitDepth - 1u) & 0xF);
        put(10, d.cooler ? 0x80000000u : 0);
        put(12, static_cast<std::uint32_t>(d.Guid() >> 32));
        put(13, static_cast<std::uint32_t>(d.Guid()));
        put(kModelQuadlet, d.ModelQuadlet());
        put(15, d.hardwareVersion);
        put(16, Pair16(d.firmwareBuild, d.firmwareVersion));
        put(17, (std::uint32_t{d.ccdModel} << 16) | (static_cast<std::uint32_t>(d.sensorKind) << 8));
        // Serial text: 28 bytes, each quadlet holding four characters most
        // significant first, so the text reads in order on the bus.
        for (std::uint32_t i = 0; i < 7; ++i) {
            std::uint32_t v = 0;
            for (std::uint32_t b = 0; b < 4; ++b) {
                const std::size_t at = 4 * i + b;
                const std::uint8_t c = at < d.serial.size() ? static_cast<std::uint8_t>(d.serial[at]) : 0;
                // "SIM0001" gives 0x53494D30 and then 0x30303100; places past the end of the text
                // are zero.
                v |= std::uint32_t{c} << (24 - 8 * b);
            }
            put(18 + i, v);
        }
        if (q.size() > 26) PutExposure(q, d, 26, 40, d.maxExposureNs);
        put(29, (d.doubleShot ? 1u : 0u));
        if (d.config.major >= 2) {
            put(30, Pair12(d.gainMin, d.gainMax));
            put(31, Pair12(d.offsetMin, d.offsetMax));
            put(35, d.exposureResolution);
        }
        if (d.config.Quadlet() > 0x20000) put(41, d.streamingVersion);
        put(42, d.binning8 ? 1u : 0u);
        put(66, d.gainRangeFactor);
        // The maximum takes the upper half here, unlike the gain and offset limits above.
        put(167, Pair16(d.coolingRawMax, d.coolingRawMin));
        put(169, d.capabilities);
        put(201, d.hardwareProfile);
    }
    for (const auto& [index, value] : d.configQuadlets) put(index, value);
    return q;
}

}  // namespace orva::sim::orvacam

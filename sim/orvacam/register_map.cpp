/*
 * Constant tables behind the register map, with lookups that index them by enum value. A block's
 * version picks its length by exact match, and a layout picks the five block addresses together.
 * The lookups do not check their index, so kBlocks and kLayouts must keep the order of the Block
 * and Layout enums.
 */
#include "sim/orvacam/register_map.h"

#include <array>

namespace orva::sim::orvacam {

namespace {

constexpr VersionLength kRootLengths[] = {{{1, 1}, 11}};
// At 210 quadlets, 840 bytes or 0x348, the longest version ends at 0xE0001448 in the alternative
// layout, below the control block at 0xE0001800.
constexpr VersionLength kConfigLengths[] = {
    {{1, 1}, 29},  {{1, 2}, 30},  {{2, 1}, 42},  {{2, 2}, 44},  {{2, 3}, 62},  {{2, 4}, 67},  {{2, 5}, 68},
    {{2, 6}, 79},  {{2, 7}, 176}, {{2, 8}, 178}, {{2, 9}, 202}, {{2, 10}, 209}, {{2, 11}, 210},
};
// The length decides which quadlets exist: version 2.3 with 21 is the first to include quadlet 20
// (kMaxPacketSize), and 2.7 with 34 the first to include quadlet 26 (kDirectGain).
constexpr VersionLength kControlLengths[] = {
    {{1, 1}, 15}, {{1, 2}, 16}, {{2, 1}, 20}, {{2, 2}, 20}, {{2, 3}, 21},
    {{2, 4}, 21}, {{2, 5}, 24}, {{2, 6}, 26}, {{2, 7}, 34}, {{2, 8}, 43},
};
constexpr VersionLength kStreamLengths[] = {{{1, 2}, 4}};
constexpr VersionLength kCommandLengths[] = {{{1, 1}, 3}, {{1, 2}, 4}};
constexpr VersionLength kStatusLengths[] = {{{1, 1}, 2}, {{1, 2}, 2}, {{1, 3}, 4}};

struct BlockInfo {
    const char* name;
    std::span<const VersionLength> lengths;
};

// Indexed by Block.
constexpr std::array<BlockInfo, kBlockCount> kBlocks = {{
    {"root directory", kRootLengths},
    {"configuration", kConfigLengths},
    {"control", kControlLengths},
    {"command", kCommandLengths},
    {"status", kStatusLengths},
    {"stream", kStreamLengths},
}};

// Indexed by Layout. The configuration block sits where its quadlet 14 lands
// on the model address; the other blocks follow with room for their longest
// version.
constexpr std::array<BlockAddresses, 2> kLayouts = {{
    {0xE0010000, 0xE0020000, 0xE0030000, 0xE0040000, 0xE0050000},
    {0xE0001100, 0xE0001800, 0xE0001900, 0xE0001A00, 0xE0001B00},
}};

}  // namespace

const char* BlockName(Block block) { return kBlocks[static_cast<std::size_t>(block)].name; }

std::span<const VersionLength> LengthTable(Block block) { return kBlocks[static_cast<std::size_t>(block)].lengths; }

std::uint32_t BlockLength(Block block, BlockVersion version) {
    for (const VersionLength& e : LengthTable(block))
        if (e.version == version) return e.quadlets;
    // A version is not matched to its neighbour: configuration 2.12 gives 0, not the 210 of 2.11.
    return 0;
}

BlockAddresses AddressesFor(Layout layout) { return kLayouts[static_cast<std::size_t>(layout)]; }

}  // namespace orva::sim::orvacam

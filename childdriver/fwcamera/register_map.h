// Register map of the FireWire cameras: fixed addresses, the root directory,
// block versions and the version-to-length tables of every block.
//
// A camera address is a 32-bit offset into the camera's register space; every
// block is a run of 32-bit quadlets that starts with its version quadlet
// (major version in bits 16-31, minor version in bits 0-15). Each block's
// length depends on its version and is looked up in a table of
// {major, minor, length} entries; a version without an entry has length 0.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>

namespace CV {

// One entry of a block-length table: a block version and its length in quadlets.
struct regVersionEntry {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t length;
};

}  // namespace CV

namespace CV::regmap {

// ---- Fixed addresses ------------------------------------------------------

// Root directory of the register space.
inline constexpr std::uint32_t kRegistersAddress = 0xD0000000u;
// Model quadlet, read during enumeration at the first address and at the
// second when the first read fails.
inline constexpr std::uint32_t kCameraModelAddress = 0xE0010038u;
inline constexpr std::uint32_t kCameraModelAddressAlt = 0xE0001138u;
// The model code is the upper half of the model quadlet.
inline constexpr unsigned kCameraModelShift = 16;
// Host window the camera writes into: up to four quadlets at this address.
inline constexpr std::uint32_t kAsyncWriteAddressLow = 0xFA000000u;
inline constexpr std::uint32_t kAsyncWriteAddressLength = 4;

// Byte offsets inside the command and stream blocks.
inline constexpr std::uint32_t kCommandApplyOffset = 4;  // write 1: apply control registers
inline constexpr std::uint32_t kCommandSoftwareTriggerOffset = 8;  // write 1: software trigger
inline constexpr std::uint32_t kBulkDataControlOffset = 4;         // stream start and stop register
// Value written to a command register.
inline constexpr std::uint32_t kCommandGo = 1;

// Quadlets of the root directory that hold the camera addresses of the blocks.
enum class RootEntry : std::uint32_t {
    Configuration = 2,
    Control = 4,
    Command = 6,
    Status = 8,
    Stream = 10,
};

// Camera address of quadlet `index` of a block at `blockAddress`.
constexpr std::uint32_t QuadletAddress(std::uint32_t blockAddress, std::uint32_t index) {
    return blockAddress + 4u * index;
}

// ---- Factory register window --------------------------------------------------
//
// The factory register access (SetReserved0) reads and rewrites the
// configuration block: its window starts at the block's address (root
// directory quadlet 2) with the version quadlet and is as long as the block's
// version makes it. A write is taken only with the check word of its data
// words: starting from kFactoryCheckSeed, each word in order turns the check
// left by 5 bits and is XORed into it.
inline constexpr RootEntry kFactoryWindowBlock = RootEntry::Configuration;
inline constexpr std::uint32_t kFactoryRead = 2;
inline constexpr std::uint32_t kFactoryWrite = 3;
inline constexpr std::uint32_t kFactoryCheckSeed = 0x4F525641u;  // "ORVA"

constexpr std::uint32_t FactoryCheckWord(std::span<const std::uint32_t> words) {
    std::uint32_t check = kFactoryCheckSeed;
    for (const std::uint32_t word : words) check = std::rotl(check, 5) ^ word;
    return check;
}

// ---- Versions ---------------------------------------------------------------

struct BlockVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;

    static constexpr BlockVersion FromQuadlet(std::uint32_t quadlet) {
        return BlockVersion{static_cast<std::uint16_t>(quadlet >> 16),
                            static_cast<std::uint16_t>(quadlet & 0xFFFFu)};
    }
    constexpr std::uint32_t Quadlet() const {
        return (static_cast<std::uint32_t>(major) << 16) | minor;
    }
    friend constexpr bool operator==(BlockVersion, BlockVersion) = default;
};

// True when version major.minor is at least a.b.
constexpr bool CheckVersionAtLeast(std::uint32_t major, std::uint32_t minor, std::uint32_t a,
                                   std::uint32_t b) {
    return major > a || (major == a && minor >= b);
}
constexpr bool CheckVersionAtLeast(BlockVersion v, std::uint32_t a, std::uint32_t b) {
    return CheckVersionAtLeast(v.major, v.minor, a, b);
}

// ---- Block-length tables ----------------------------------------------------

using LengthTable = std::span<const regVersionEntry>;

inline constexpr regVersionEntry kRootDirectoryLengths[] = {{1, 1, 11}};

inline constexpr regVersionEntry kConfigurationLengths[] = {
    {1, 1, 29}, {1, 2, 30},  {2, 1, 42},  {2, 2, 44},  {2, 3, 62},   {2, 4, 67},   {2, 5, 68},
    {2, 6, 79}, {2, 7, 176}, {2, 8, 178}, {2, 9, 202}, {2, 10, 209}, {2, 11, 210},
};

inline constexpr regVersionEntry kControlLengths[] = {
    {1, 1, 15}, {1, 2, 16}, {2, 1, 20}, {2, 2, 20}, {2, 3, 21},
    {2, 4, 21}, {2, 5, 24}, {2, 6, 26}, {2, 7, 34}, {2, 8, 43},
};

inline constexpr regVersionEntry kStreamLengths[] = {{1, 2, 4}};

inline constexpr regVersionEntry kCommandLengths[] = {{1, 1, 3}, {1, 2, 4}};

inline constexpr regVersionEntry kStatusLengths[] = {{1, 1, 2}, {1, 2, 2}, {1, 3, 4}};

// The longest block any table allows; a block copy never needs more.
inline constexpr std::uint32_t kMaxBlockLength = 210;

constexpr bool LengthsFit(LengthTable table) {
    for (const regVersionEntry& e : table) {
        if (e.length > kMaxBlockLength) return false;
    }
    return true;
}
static_assert(LengthsFit(kRootDirectoryLengths) && LengthsFit(kConfigurationLengths) &&
              LengthsFit(kControlLengths) && LengthsFit(kStreamLengths) &&
              LengthsFit(kCommandLengths) && LengthsFit(kStatusLengths));

// Length in quadlets of the block whose version quadlet is `versionQuadlet`:
// the first entry with the same major and minor version. The table ends at its
// last entry or at an entry whose major or minor is 0. 0 when nothing matches.
constexpr std::uint32_t CalculateRegisterLength(LengthTable table, std::uint32_t versionQuadlet) {
    const BlockVersion v = BlockVersion::FromQuadlet(versionQuadlet);
    for (const regVersionEntry& e : table) {
        if (e.major == 0 || e.minor == 0) break;
        if (e.major == v.major && e.minor == v.minor) return e.length;
    }
    return 0;
}

}  // namespace CV::regmap

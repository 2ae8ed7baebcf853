// The register map of the maker's FireWire cameras as the simulated camera
// serves it: the root directory, the versioned blocks, their lengths per
// version and where each layout puts them.
#pragma once

#include <cstdint>
#include <span>

namespace orva::sim::orvacam {

inline constexpr std::uint32_t kRootAddress = 0xD0000000;
// The model quadlet is configuration quadlet 14; the driver looks for it at
// the primary address first, then at the alternative one.
inline constexpr std::uint32_t kModelAddressPrimary = 0xE0010038;
inline constexpr std::uint32_t kModelAddressAlternative = 0xE0001138;
inline constexpr std::uint32_t kModelQuadlet = 14;

// Offsets inside the command and stream blocks.
inline constexpr std::uint32_t kCommitOffset = 4;
inline constexpr std::uint32_t kSoftwareTriggerOffset = 8;
inline constexpr std::uint32_t kStreamControlOffset = 4;

enum class Block : std::uint8_t { Root, Config, Control, Command, Status, Stream };
inline constexpr std::size_t kBlockCount = 6;
const char* BlockName(Block block);

struct BlockVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    constexpr std::uint32_t Quadlet() const { return (std::uint32_t{major} << 16) | minor; }
    constexpr bool AtLeast(std::uint16_t a, std::uint16_t b) const {
        return major > a || (major == a && minor >= b);
    }
    bool operator==(const BlockVersion&) const = default;
};

struct VersionLength {
    BlockVersion version;
    std::uint16_t quadlets;
};

// The {version, length} table of a block.
std::span<const VersionLength> LengthTable(Block block);
// Length in quadlets of a block of that version; 0 when the table has no entry.
std::uint32_t BlockLength(Block block, BlockVersion version);

// Where the model quadlet (and with it the whole block layout) sits.
enum class Layout : std::uint8_t { Primary, Alternative };

struct BlockAddresses {
    std::uint32_t config;
    std::uint32_t control;
    std::uint32_t command;
    std::uint32_t status;
    std::uint32_t stream;
};
BlockAddresses AddressesFor(Layout layout);

// Root directory quadlets that hold the block addresses.
inline constexpr std::uint32_t kRootConfigEntry = 2;
inline constexpr std::uint32_t kRootControlEntry = 4;
inline constexpr std::uint32_t kRootCommandEntry = 6;
inline constexpr std::uint32_t kRootStatusEntry = 8;
inline constexpr std::uint32_t kRootStreamEntry = 10;

// Control quadlets the camera itself acts on.
namespace control {
inline constexpr std::uint32_t kFormat = 1;       // byte order, bit depth, readout, compression, PSN (24-31)
inline constexpr std::uint32_t kBinning = 2;
inline constexpr std::uint32_t kRoiSize = 3;      // height 0-11, width 16-27
inline constexpr std::uint32_t kRoiOrigin = 4;    // y 0-11, x 16-27
inline constexpr std::uint32_t kGainOffset = 5;
inline constexpr std::uint32_t kExposureHigh = 6;
inline constexpr std::uint32_t kRedExposureHigh = 7;   // colour wheel: red exposure, as kExposureHigh
inline constexpr std::uint32_t kBlueExposureHigh = 8;  // colour wheel: blue exposure
inline constexpr std::uint32_t kTrigger = 11;     // kind 0-3, variant 8
inline constexpr std::uint32_t kColourWheel = 12; // cycling on 0, active 4, start colour 8-9
inline constexpr std::uint32_t kCooling = 14;     // cooler on 0, set-point 16-31
inline constexpr std::uint32_t kExposureLow = 15;
inline constexpr std::uint32_t kRedExposureLow = 16;
inline constexpr std::uint32_t kBlueExposureLow = 17;
inline constexpr std::uint32_t kMaxPacketSize = 20;
inline constexpr std::uint32_t kDirectGain = 26;  // cameras with a direct gain register: bits 0-7
}  // namespace control

// Status quadlet 1: bits 0-1 both set while the regulated cooling is locked.
inline constexpr std::uint32_t kStatusCoolingQuadlet = 1;
inline constexpr std::uint32_t kStatusCoolingLocked = 0x3;

}  // namespace orva::sim::orvacam

// Configuration ROM of a node: the bus information block and a root
// directory, as quadlets at 0xFFFF F0000400.
//
//   0x400  info length 4 | CRC length | CRC-16 of the covered quadlets
//   0x404  "1394"
//   0x408  bus options (link speed, maximum record)
//   0x40C  node vendor id (24 bits) | chip id high (8 bits)   } the 64-bit
//   0x410  chip id low (32 bits)                              } unique id
//   0x414  root directory header: entry count | CRC-16
//   0x418  0x03 | module vendor id (the company id)
//   0x41C  0x0C | node capabilities
//   ...    further root entries given by the builder
//   ...    with a unit directory: root entry 0xD1 pointing at it, then after
//          the root directory the unit directory (its entries, and entry 0xD4
//          pointing at the unit-dependent directory when there is one), then
//          the unit-dependent directory; each directory is a header quadlet
//          (entry count | CRC-16) followed by its entries (IEEE 1212). A
//          directory entry's 24-bit value is the distance, in quadlets, from
//          the entry to what it refers to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "sim/fw1394/types.h"

namespace orva::sim::fw1394 {

inline constexpr std::uint64_t kConfigRomBase = 0xFFFFF0000400ull;
inline constexpr std::uint64_t kGuidOffset = 0xFFFFF000040Cull;
inline constexpr std::uint64_t kRootDirectoryFirstEntry = 0xFFFFF0000418ull;

// Directory keys of the ROM builder.
inline constexpr std::uint8_t kUnitDirectoryKey = 0xD1;
inline constexpr std::uint8_t kUnitDependentDirectoryKey = 0xD4;
inline constexpr std::uint8_t kUnitSpecIdKey = 0x12;
inline constexpr std::uint8_t kUnitSwVersionKey = 0x13;

// One directory entry: key in the upper 8 bits, 24-bit value.
constexpr std::uint32_t RomEntry(std::uint8_t key, std::uint32_t value) {
    return (std::uint32_t{key} << 24) | (value & 0xFFFFFF);
}

// A unit directory: its own entries (unit spec id, software version, ...)
// and, when present, the entries of its unit-dependent directory.
struct UnitDirectory {
    std::vector<std::uint32_t> entries;
    std::optional<std::vector<std::uint32_t>> dependent;
};

// CRC-16 of IEEE 1212 over host-order quadlets.
std::uint16_t Crc16(std::span<const std::uint32_t> quadlets);

class ConfigRom {
public:
    ConfigRom() = default;

    // A ROM whose root directory starts with the module vendor id companyId
    // (24 bits) and whose unique id is guid; extraRootEntries follow the
    // vendor id and capability entries.
    static ConfigRom Make(std::uint32_t companyId, std::uint64_t guid, Speed linkSpeed,
                          std::span<const std::uint32_t> extraRootEntries = {});
    // The same ROM with a unit directory (root entry 0xD1, last in the root).
    static ConfigRom Make(std::uint32_t companyId, std::uint64_t guid, Speed linkSpeed,
                          std::span<const std::uint32_t> extraRootEntries,
                          const UnitDirectory& unit);

    // Host-order quadlets, the first at kConfigRomBase.
    const std::vector<std::uint32_t>& Quadlets() const { return quadlets_; }
    std::uint64_t Guid() const { return guid_; }
    std::uint32_t CompanyId() const { return companyId_; }

    // Copies [offset, offset + out.size()) in bus order; false when the range
    // is not inside the ROM or not quadlet aligned.
    bool Read(std::uint64_t offset, std::span<std::uint8_t> out) const;

private:
    static ConfigRom Make(std::uint32_t companyId, std::uint64_t guid, Speed linkSpeed,
                          std::span<const std::uint32_t> extraRootEntries,
                          const UnitDirectory* unit);

    std::vector<std::uint32_t> quadlets_;
    std::uint64_t guid_ = 0;
    std::uint32_t companyId_ = 0;
};

}  // namespace orva::sim::fw1394

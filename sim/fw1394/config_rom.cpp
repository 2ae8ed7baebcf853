#include "sim/fw1394/config_rom.h"

namespace orva::sim::fw1394 {

std::uint16_t Crc16(std::span<const std::uint32_t> quadlets) {
    std::uint32_t crc = 0;
    for (std::uint32_t data : quadlets) {
        for (int shift = 28; shift >= 0; shift -= 4) {
            const std::uint32_t sum = ((crc >> 12) ^ (data >> shift)) & 0xF;
            crc = ((crc << 4) ^ (sum << 12) ^ (sum << 5) ^ sum) & 0xFFFF;
        }
    }
    return static_cast<std::uint16_t>(crc);
}

namespace {

constexpr std::uint32_t kBusName = 0x31333934;  // "1394"
constexpr std::uint32_t kModuleVendorKey = 0x03;
constexpr std::uint32_t kNodeCapabilitiesKey = 0x0C;
constexpr std::uint32_t kNodeCapabilities = 0x0083C0;

std::uint32_t BusOptions(Speed speed) {
    // cmc and isc set, cycle clock accuracy 100 ppm, maximum record size
    // 2^(max_rec + 1) bytes matching the asynchronous payload of the speed.
    const std::uint32_t maxRec = 8 + static_cast<std::uint32_t>(speed);
    return 0x60000000u | (100u << 16) | (maxRec << 12) | static_cast<std::uint32_t>(speed);
}

// Appends a directory: header (entry count | CRC) and its entries.
void AppendDirectory(std::vector<std::uint32_t>& q, const std::vector<std::uint32_t>& entries) {
    q.push_back((static_cast<std::uint32_t>(entries.size()) << 16) | Crc16(entries));
    q.insert(q.end(), entries.begin(), entries.end());
}

}  // namespace

ConfigRom ConfigRom::Make(std::uint32_t companyId, std::uint64_t guid, Speed linkSpeed,
                          std::span<const std::uint32_t> extraRootEntries) {
    return Make(companyId, guid, linkSpeed, extraRootEntries, nullptr);
}

ConfigRom ConfigRom::Make(std::uint32_t companyId, std::uint64_t guid, Speed linkSpeed,
                          std::span<const std::uint32_t> extraRootEntries,
                          const UnitDirectory& unit) {
    return Make(companyId, guid, linkSpeed, extraRootEntries, &unit);
}

ConfigRom ConfigRom::Make(std::uint32_t companyId, std::uint64_t guid, Speed linkSpeed,
                          std::span<const std::uint32_t> extraRootEntries,
                          const UnitDirectory* unit) {
    ConfigRom rom;
    rom.guid_ = guid;
    rom.companyId_ = companyId & 0xFFFFFF;

    std::vector<std::uint32_t> root;
    root.push_back((kModuleVendorKey << 24) | rom.companyId_);
    root.push_back((kNodeCapabilitiesKey << 24) | kNodeCapabilities);
    root.insert(root.end(), extraRootEntries.begin(), extraRootEntries.end());
    std::vector<std::uint32_t> unitEntries;
    if (unit) {
        // The unit directory follows the root directory at once: its header
        // is one quadlet past the root's last entry, which is this one.
        root.push_back(RomEntry(kUnitDirectoryKey, 1));
        unitEntries = unit->entries;
        if (unit->dependent) {
            // The dependent directory follows the unit directory; this entry
            // is the unit directory's last.
            unitEntries.push_back(RomEntry(kUnitDependentDirectoryKey, 1));
        }
    }

    std::vector<std::uint32_t>& q = rom.quadlets_;
    q.push_back(0);  // bus info header, filled below
    q.push_back(kBusName);
    q.push_back(BusOptions(linkSpeed));
    q.push_back(static_cast<std::uint32_t>(guid >> 32));
    q.push_back(static_cast<std::uint32_t>(guid));
    AppendDirectory(q, root);
    if (unit) {
        AppendDirectory(q, unitEntries);
        if (unit->dependent) AppendDirectory(q, *unit->dependent);
    }

    const std::span<const std::uint32_t> covered(q.data() + 1, q.size() - 1);
    q[0] = (4u << 24) | (static_cast<std::uint32_t>(covered.size()) << 16) | Crc16(covered);
    return rom;
}

bool ConfigRom::Read(std::uint64_t offset, std::span<std::uint8_t> out) const {
    if (offset < kConfigRomBase || offset % 4 != 0 || out.size() % 4 != 0) return false;
    const std::uint64_t first = (offset - kConfigRomBase) / 4;
    const std::uint64_t count = out.size() / 4;
    if (first > quadlets_.size() || count > quadlets_.size() - first) return false;
    for (std::uint64_t i = 0; i < count; ++i) StoreBe32(out.data() + 4 * i, quadlets_[first + i]);
    return true;
}

}  // namespace orva::sim::fw1394

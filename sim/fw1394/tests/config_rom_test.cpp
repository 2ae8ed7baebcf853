/*
 * Checks the ROM image that ConfigRom::Make builds, both as quadlets and as bytes read at bus
 * offsets. CrcByBits confirms Crc16 by a separate method, which lets the layout tests use Crc16
 * for their expected checksums. FindEntry moves an offset from one directory to the next, so
 * successive calls follow the tree down from the root.
 */
#include "sim/fw1394/config_rom.h"

#include <gtest/gtest.h>

#include <array>

namespace orva::sim::fw1394 {
namespace {

// CRC-16/CCITT (polynomial 0x1021, initial 0), bit by bit over the bytes of
// the quadlets, most significant first: the same CRC as IEEE 1212's nibble
// formulation, computed another way.
std::uint16_t CrcByBits(std::span<const std::uint32_t> quadlets) {
    std::uint16_t crc = 0;
    for (std::uint32_t q : quadlets) {
        for (int byte = 3; byte >= 0; --byte) {
            // Each byte enters at the top of the register, and the eight shifts below then work it
            // through.
            crc ^= static_cast<std::uint16_t>(((q >> (8 * byte)) & 0xFF) << 8);
            // When a one leaves bit 15, the polynomial is mixed in: 0x8000 becomes 0x1021, as the
            // cast drops the bit shifted out.
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        }
    }
    return crc;
}

TEST(Crc16, MatchesBitwiseCcitt) {
    const std::vector<std::vector<std::uint32_t>> cases = {
        {0x31333934},
        {0x31333934, 0xE0FF8112, 0x0800280A, 0x12345678},
        {0x00000000, 0xFFFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(Crc16(c), CrcByBits(c));
}

TEST(ConfigRom, LayoutOfInfoBlockAndRootDirectory) {
    const std::array<std::uint32_t, 1> extra = {0x8D000010};
    const ConfigRom rom = ConfigRom::Make(0xABCDEF, 0x0011223344556677ull, Speed::S400, extra);
    const auto& q = rom.Quadlets();
    // Five quadlets of bus information block, the root directory's header, and three entries:
    // vendor, capabilities and the extra one.
    ASSERT_EQ(q.size(), 9u);
    EXPECT_EQ(q[0] >> 24, 4u);
    EXPECT_EQ((q[0] >> 16) & 0xFF, q.size() - 1);
    // This checksum covers all that follows the first quadlet, the root directory included.
    EXPECT_EQ(q[0] & 0xFFFF, Crc16(std::span(q).subspan(1)));
    EXPECT_EQ(q[1], 0x31333934u);
    EXPECT_EQ(q[2] & 7, 2u);  // link speed S400
    EXPECT_EQ(q[3], 0x00112233u);
    EXPECT_EQ(q[4], 0x44556677u);
    EXPECT_EQ(q[5] >> 16, 3u);  // three root entries
    EXPECT_EQ(q[5] & 0xFFFF, Crc16(std::span(q).subspan(6)));
    // An entry holds its key in the top byte and a 24-bit value below it: key 0x03 with vendor
    // 0xABCDEF.
    EXPECT_EQ(q[6], 0x03ABCDEFu);
    EXPECT_EQ(q[8], 0x8D000010u);
}

TEST(ConfigRom, ReadsInBusOrderAndRefusesOutsideRanges) {
    const ConfigRom rom = ConfigRom::Make(0x00A0B0, 0x0102030405060708ull, Speed::S800);
    std::array<std::uint8_t, 8> guid{};
    ASSERT_TRUE(rom.Read(kGuidOffset, guid));
    EXPECT_EQ(guid, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));

    std::array<std::uint8_t, 4> q{};
    ASSERT_TRUE(rom.Read(kRootDirectoryFirstEntry, q));
    EXPECT_EQ(LoadBe32(q.data()) & 0xFFFFFF, 0x00A0B0u);

    // The first offset after the ROM. The quadlet just before it is the last readable one, and
    // eight bytes from there run over; the other refusals are an unaligned offset and one below
    // the start.
    const std::uint64_t end = kConfigRomBase + 4 * rom.Quadlets().size();
    EXPECT_TRUE(rom.Read(end - 4, q));
    EXPECT_FALSE(rom.Read(end, q));
    EXPECT_FALSE(rom.Read(end - 4, guid));  // runs past the end
    EXPECT_FALSE(rom.Read(kConfigRomBase + 2, q));
    EXPECT_FALSE(rom.Read(kConfigRomBase - 4, q));
}

// Walks a directory as a driver does: from the header at offset, the entry
// with key; the offset then points where the entry refers (IEEE 1212).
bool FindEntry(const ConfigRom& rom, std::uint64_t& offset, std::uint8_t key,
               std::uint32_t& entry) {
    std::array<std::uint8_t, 4> q{};
    if (!rom.Read(offset, q)) return false;
    // A directory header holds the number of entries in its upper half and the checksum in its
    // lower.
    const std::uint32_t count = LoadBe32(q.data()) >> 16;
    for (std::uint32_t i = 0; i < count; ++i) {
        offset += 4;
        if (!rom.Read(offset, q)) return false;
        entry = LoadBe32(q.data());
        if ((entry >> 24) == key) {
            // A reference counts quadlets from the entry itself. Value 1 leads to the quadlet
            // right after the entry, which is the next directory's header when the entry is the
            // last of its directory. For an entry that holds a plain value the resulting offset
            // means nothing.
            offset += 4 * (entry & 0xFFFFFF);
            return true;
        }
    }
    return false;
}

TEST(ConfigRom, UnitAndUnitDependentDirectoriesFollowTheRoot) {
    UnitDirectory unit;
    unit.entries = {0x1200A02D, 0x13000100};
    unit.dependent = std::vector<std::uint32_t>{0x4000F100};
    const ConfigRom rom = ConfigRom::Make(0xABCDEF, 0x0011223344556677ull, Speed::S400, {}, unit);
    const auto& q = rom.Quadlets();
    // 5 for the information block, 4 for the root, 4 for the unit directory and 2 for the
    // dependent one, headers included.
    ASSERT_EQ(q.size(), 15u);
    // Written out by hand: root (vendor, capabilities, unit directory 1 on),
    // unit directory (spec id, version, dependent directory 1 on), dependent.
    EXPECT_EQ(q[5] >> 16, 3u);
    EXPECT_EQ(q[8], 0xD1000001u);
    EXPECT_EQ(q[9] >> 16, 3u);
    EXPECT_EQ(q[10], 0x1200A02Du);
    EXPECT_EQ(q[11], 0x13000100u);
    EXPECT_EQ(q[12], 0xD4000001u);
    EXPECT_EQ(q[13] >> 16, 1u);
    EXPECT_EQ(q[14], 0x4000F100u);
    for (std::size_t header : {std::size_t{5}, std::size_t{9}, std::size_t{13}}) {
        const std::size_t count = q[header] >> 16;
        // A directory's checksum covers just its own entries, so the span stops after count
        // quadlets, before the next directory.
        EXPECT_EQ(q[header] & 0xFFFF, Crc16(std::span(q).subspan(header + 1, count))) << header;
    }
    EXPECT_EQ(q[0] & 0xFFFF, Crc16(std::span(q).subspan(1)));

    // The root directory's header: 0x14 bytes into the ROM is quadlet 5.
    std::uint64_t offset = 0xFFFFF0000414ull;
    std::uint32_t entry = 0;
    ASSERT_TRUE(FindEntry(rom, offset, 0xD1, entry));
    // Starts where the previous call left offset, at the unit directory's header in quadlet 9; the
    // next call starts at quadlet 13 in the same way.
    ASSERT_TRUE(FindEntry(rom, offset, 0xD4, entry));
    ASSERT_TRUE(FindEntry(rom, offset, 0x40, entry));
    EXPECT_EQ(entry & 0xFFFFFF, 0xF100u);
}

TEST(ConfigRom, UnitDirectoryWithoutDependentDirectory) {
    UnitDirectory unit;
    unit.entries = {0x1200A02D};
    const ConfigRom rom = ConfigRom::Make(0xABCDEF, 1, Speed::S400, {}, unit);
    ASSERT_EQ(rom.Quadlets().size(), 11u);
    std::uint64_t offset = 0xFFFFF0000414ull;
    std::uint32_t entry = 0;
    ASSERT_TRUE(FindEntry(rom, offset, 0xD1, entry));
    // The unit directory has a single entry with another key, so the search ends without a match.
    EXPECT_FALSE(FindEntry(rom, offset, 0xD4, entry));
}

}  // namespace
}  // namespace orva::sim::fw1394

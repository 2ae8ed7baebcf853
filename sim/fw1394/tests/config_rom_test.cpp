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
            crc ^= static_cast<std::uint16_t>(((q >> (8 * byte)) & 0xFF) << 8);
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
    ASSERT_EQ(q.size(), 9u);
    EXPECT_EQ(q[0] >> 24, 4u);
    EXPECT_EQ((q[0] >> 16) & 0xFF, q.size() - 1);
    EXPECT_EQ(q[0] & 0xFFFF, Crc16(std::span(q).subspan(1)));
    EXPECT_EQ(q[1], 0x31333934u);
    EXPECT_EQ(q[2] & 7, 2u);  // link speed S400
    EXPECT_EQ(q[3], 0x00112233u);
    EXPECT_EQ(q[4], 0x44556677u);
    EXPECT_EQ(q[5] >> 16, 3u);  // three root entries
    EXPECT_EQ(q[5] & 0xFFFF, Crc16(std::span(q).subspan(6)));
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

    const std::uint64_t end = kConfigRomBase + 4 * rom.Quadlets().size();
    EXPECT_TRUE(rom.Read(end - 4, q));
    EXPECT_FALSE(rom.Read(end, q));
    EXPECT_FALSE(rom.Read(end - 4, guid));  // runs past the end
    EXPECT_FALSE(rom.Read(kConfigRomBase + 2, q));
    EXPECT_FALSE(rom.Read(kConfigRomBase - 4, q));
}

}  // namespace
}  // namespace orva::sim::fw1394

// Writes the seed corpus of the screen picture's fuzz target: the layouts
// servers use (32 bits a pixel in either byte order, packed 24 bits, 16-bit
// 5-6-5, 30-bit colour) and a colour-mapped one, each with a few rows.
#include <cstdint>
#include <string>
#include <vector>

#include "common/testing/fuzz_seeds.h"

namespace {

// The fields as the target reads them: choices as 16-bit indexes, then the
// masks, then the rows.
std::vector<std::uint8_t> Seed(int bppIndex, int depthBelow, int padIndex, bool msb, int width,
                               int height, std::uint32_t red, std::uint32_t green,
                               std::uint32_t blue, int rowBytes) {
    std::vector<std::uint8_t> s;
    const auto u16 = [&s](int v) {
        s.push_back(static_cast<std::uint8_t>(v));
        s.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto u32 = [&u16](std::uint32_t v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>(v >> 16));
    };
    u16(bppIndex);
    u16(depthBelow);
    u16(padIndex);
    s.push_back(msb ? 1 : 0);
    u16(width - 1);
    u16(height - 1);
    u32(red);
    u32(green);
    u32(blue);
    for (int i = 0; i < rowBytes * height; ++i) s.push_back(static_cast<std::uint8_t>(i * 37 + 11));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    // bits a pixel: 0:1 1:4 2:8 3:16 4:24 5:32; pads: 0:8 1:16 2:32
    orva::testing::WriteSeed(folder, "rgb32_lsb",
                             Seed(5, 23, 2, false, 8, 4, 0xFF0000, 0xFF00, 0xFF, 32));
    orva::testing::WriteSeed(folder, "rgb32_msb",
                             Seed(5, 23, 2, true, 8, 4, 0xFF0000, 0xFF00, 0xFF, 32));
    orva::testing::WriteSeed(folder, "rgb24_packed",
                             Seed(4, 23, 2, false, 7, 3, 0xFF0000, 0xFF00, 0xFF, 24));
    orva::testing::WriteSeed(folder, "rgb565",
                             Seed(3, 15, 2, false, 9, 3, 0xF800, 0x07E0, 0x1F, 20));
    orva::testing::WriteSeed(folder, "rgb30",
                             Seed(5, 29, 2, false, 4, 2, 0x3FF00000, 0xFFC00, 0x3FF, 16));
    orva::testing::WriteSeed(folder, "colour_mapped", Seed(2, 7, 0, false, 5, 2, 0, 0, 0, 5));
    return 0;
}

// Seeds for the readings of the controller's acquisition answers: the
// 101 x 101 frame on a limited interface, a small frame with a running
// word, error words, hand-out flags, and answers too large to multiply.
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/testing/fuzz_seeds.h"

namespace {

std::vector<std::uint8_t> Seed(std::int32_t width, std::int32_t height, std::int32_t bytesPerPixel,
                               std::int32_t kind, std::uint64_t request, std::uint32_t word,
                               std::uint32_t flags) {
    std::vector<std::uint8_t> out(32);
    std::uint8_t* p = out.data();
    for (std::int32_t v : {width, height, bytesPerPixel, kind}) {
        std::memcpy(p, &v, 4);
        p += 4;
    }
    std::memcpy(p, &request, 8);
    p += 8;
    std::memcpy(p, &word, 4);
    std::memcpy(p + 4, &flags, 4);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    orva::testing::WriteSeed(folder, "limited_interface",
                             Seed(101, 101, 2, 11, 4194305, 0x10, 0x100));
    orva::testing::WriteSeed(folder, "small_frame_running", Seed(10, 8, 2, 0, 500, 0x1, 0));
    orva::testing::WriteSeed(folder, "error_words", Seed(3, 3, 1, 20, 5000000, 0x8 | 0x100, 0x80));
    orva::testing::WriteSeed(folder, "unknown_bits", Seed(1, 1, 4, 0, 7, 0x4002, 0x180));
    orva::testing::WriteSeed(folder, "too_large",
                             Seed(0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0, ~0ull, ~0u, ~0u));
    orva::testing::WriteSeed(folder, "negative_answers", Seed(-5, 8, -2, -1, 100, 0x2, 0));
    return 0;
}

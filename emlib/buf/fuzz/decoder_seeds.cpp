// Seeds for the decoder: a group that fits its images, one wider than its
// image, one with a region the buffer lacks, and a one-byte buffer.
#include <vector>

#include "common/testing/fuzz_seeds.h"

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    using Bytes = std::vector<std::uint8_t>;
    auto withStream = [](Bytes head, std::size_t pixels) {
        for (std::size_t i = 0; i < pixels; ++i) {
            head.push_back(static_cast<std::uint8_t>(i));
            head.push_back(static_cast<std::uint8_t>(i >> 8));
        }
        return head;
    };
    // Two images of 3 x 4 and 3 x 2, one group of repeat 3 with widths 4 and 2.
    const Bytes fits = {2, 1, 1, 3, 4, 3, 2, 3, 2, 0, 4, 1, 2};
    orva::testing::WriteSeed(folder, "group_fits", withStream(fits, 18));
    orva::testing::WriteSeed(folder, "image_too_narrow",
                             withStream({2, 1, 1, 3, 3, 3, 2, 3, 2, 0, 4, 1, 2}, 18));
    orva::testing::WriteSeed(folder, "region_missing",
                             withStream({2, 0, 1, 3, 4, 3, 2, 0, 4, 1, 2}, 18));
    orva::testing::WriteSeed(folder, "one_byte_pixels",
                             withStream({0, 1, 1, 3, 4, 3, 2, 3, 2, 0, 4, 1, 2}, 18));
    // Two bands of one image: 2 rows, then 1.
    orva::testing::WriteSeed(folder, "two_bands",
                             withStream({3, 0, 2, 3, 5, 2, 1, 0, 5, 1, 1, 0, 5}, 15));
    orva::testing::WriteSeed(folder, "short_stream", Bytes{2, 0, 1, 2, 2, 2, 1, 0, 2, 1});
    return 0;
}

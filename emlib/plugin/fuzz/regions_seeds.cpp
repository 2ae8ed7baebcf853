// Seeds for the plug-in's region copy: regions that fit, one past the frame's
// last column, one larger than its destination, a zero binning and an empty
// frame.
#include <vector>

#include "common/testing/fuzz_seeds.h"

int main(int argc, char** argv) {
    const auto folder = orva::testing::SeedFolder(argc, argv);
    using Bytes = std::vector<std::uint8_t>;
    orva::testing::WriteSeed(folder, "two_regions_fit",
                             Bytes{10, 8, 2, 1, 1, 4, 10, 1, 1, 40, 0, 5, 3, 8, 6, 2, 2, 4, 0});
    orva::testing::WriteSeed(folder, "past_last_column", Bytes{10, 8, 1, 1, 2, 2, 11, 1, 1, 20, 0});
    orva::testing::WriteSeed(folder, "larger_than_destination",
                             Bytes{10, 8, 1, 1, 1, 8, 10, 1, 1, 79, 0});
    orva::testing::WriteSeed(folder, "zero_binning", Bytes{10, 8, 1, 1, 1, 2, 2, 0, 1, 4, 0});
    orva::testing::WriteSeed(folder, "empty_frame", Bytes{0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0});
    orva::testing::WriteSeed(folder, "binned_whole_frame",
                             Bytes{255, 255, 1, 1, 1, 127, 127, 2, 3, 0xFF, 0x0F});
    return 0;
}

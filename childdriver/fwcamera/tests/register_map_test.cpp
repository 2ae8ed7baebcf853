#include "childdriver/fwcamera/register_map.h"

#include <gtest/gtest.h>

#include "childdriver/fwcamera/tests/block_builder.h"

namespace CV::regmap {
namespace {

using testblocks::V;

struct LengthCase {
    const char* block;
    LengthTable table;
    std::uint32_t version;
    std::uint32_t length;
};

const LengthCase kLengthCases[] = {
    {"root 1.1", kRootDirectoryLengths, V(1, 1), 11},
    {"root 1.2 unknown", kRootDirectoryLengths, V(1, 2), 0},
    {"config 1.1", kConfigurationLengths, V(1, 1), 29},
    {"config 1.2", kConfigurationLengths, V(1, 2), 30},
    {"config 2.1", kConfigurationLengths, V(2, 1), 42},
    {"config 2.2", kConfigurationLengths, V(2, 2), 44},
    {"config 2.3", kConfigurationLengths, V(2, 3), 62},
    {"config 2.4", kConfigurationLengths, V(2, 4), 67},
    {"config 2.5", kConfigurationLengths, V(2, 5), 68},
    {"config 2.6", kConfigurationLengths, V(2, 6), 79},
    {"config 2.7", kConfigurationLengths, V(2, 7), 176},
    {"config 2.8", kConfigurationLengths, V(2, 8), 178},
    {"config 2.9", kConfigurationLengths, V(2, 9), 202},
    {"config 2.10", kConfigurationLengths, V(2, 10), 209},
    {"config 2.11", kConfigurationLengths, V(2, 11), 210},
    {"config 2.0 unknown", kConfigurationLengths, V(2, 0), 0},
    {"config 2.12 unknown", kConfigurationLengths, V(2, 12), 0},
    {"config 1.3 unknown", kConfigurationLengths, V(1, 3), 0},
    {"config 3.1 unknown", kConfigurationLengths, V(3, 1), 0},
    {"config 0.0 unknown", kConfigurationLengths, V(0, 0), 0},
    {"config all ones", kConfigurationLengths, 0xFFFFFFFFu, 0},
    {"control 1.1", kControlLengths, V(1, 1), 15},
    {"control 1.2", kControlLengths, V(1, 2), 16},
    {"control 2.1", kControlLengths, V(2, 1), 20},
    {"control 2.2", kControlLengths, V(2, 2), 20},
    {"control 2.3", kControlLengths, V(2, 3), 21},
    {"control 2.4", kControlLengths, V(2, 4), 21},
    {"control 2.5", kControlLengths, V(2, 5), 24},
    {"control 2.6", kControlLengths, V(2, 6), 26},
    {"control 2.7", kControlLengths, V(2, 7), 34},
    {"control 2.8", kControlLengths, V(2, 8), 43},
    {"control 2.9 unknown", kControlLengths, V(2, 9), 0},
    {"stream 1.2", kStreamLengths, V(1, 2), 4},
    {"stream 1.1 unknown", kStreamLengths, V(1, 1), 0},
    {"command 1.1", kCommandLengths, V(1, 1), 3},
    {"command 1.2", kCommandLengths, V(1, 2), 4},
    {"command 1.3 unknown", kCommandLengths, V(1, 3), 0},
    {"status 1.1", kStatusLengths, V(1, 1), 2},
    {"status 1.2", kStatusLengths, V(1, 2), 2},
    {"status 1.3", kStatusLengths, V(1, 3), 4},
    {"status 2.1 unknown", kStatusLengths, V(2, 1), 0},
};

TEST(RegisterLength, EveryBlockVersionHasItsLength) {
    for (const LengthCase& c : kLengthCases) {
        EXPECT_EQ(CalculateRegisterLength(c.table, c.version), c.length) << c.block;
    }
}

TEST(RegisterLength, TableEndsAtAnEntryWithAZeroVersionPart) {
    const regVersionEntry endsAtZeroMinor[] = {{1, 1, 5}, {2, 0, 9}, {2, 1, 7}};
    EXPECT_EQ(CalculateRegisterLength(endsAtZeroMinor, V(1, 1)), 5u);
    EXPECT_EQ(CalculateRegisterLength(endsAtZeroMinor, V(2, 1)), 0u);

    const regVersionEntry endsAtZeroMajor[] = {{1, 1, 5}, {0, 3, 9}, {1, 2, 7}};
    EXPECT_EQ(CalculateRegisterLength(endsAtZeroMajor, V(1, 2)), 0u);

    const regVersionEntry emptyTable[] = {{0, 0, 0}, {1, 1, 4}};
    EXPECT_EQ(CalculateRegisterLength(emptyTable, V(1, 1)), 0u);
    EXPECT_EQ(CalculateRegisterLength(LengthTable{}, V(1, 1)), 0u);
}

TEST(RegisterLength, FirstMatchingEntryWins) {
    const regVersionEntry twice[] = {{1, 1, 5}, {1, 1, 9}};
    EXPECT_EQ(CalculateRegisterLength(twice, V(1, 1)), 5u);
}

struct VersionCase {
    std::uint32_t major, minor, a, b;
    bool atLeast;
};

TEST(BlockVersion, AtLeastComparesMajorThenMinor) {
    const VersionCase cases[] = {
        {2, 0, 1, 9, true},  {1, 9, 2, 0, false}, {2, 3, 2, 3, true},   {2, 2, 2, 3, false},
        {3, 0, 2, 10, true}, {2, 10, 2, 9, true}, {2, 9, 2, 10, false}, {0, 0, 0, 0, true},
    };
    for (const VersionCase& c : cases) {
        EXPECT_EQ(CheckVersionAtLeast(c.major, c.minor, c.a, c.b), c.atLeast)
            << c.major << "." << c.minor << " >= " << c.a << "." << c.b;
    }
}

TEST(BlockVersion, SplitsTheVersionQuadlet) {
    const BlockVersion v = BlockVersion::FromQuadlet(0x0002000Bu);
    EXPECT_EQ(v.major, 2);
    EXPECT_EQ(v.minor, 11);
    EXPECT_EQ(v.Quadlet(), 0x0002000Bu);
}

}  // namespace
}  // namespace CV::regmap

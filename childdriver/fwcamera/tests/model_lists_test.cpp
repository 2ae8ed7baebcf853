// The lists and the formulas of the model classes, apart from any camera.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "childdriver/fwcamera/aldren_kf.h"
#include "childdriver/fwcamera/brevik_rb.h"
#include "childdriver/fwcamera/model_lists.h"
#include "childdriver/fwcamera/vantrel.h"

namespace CV {
namespace {

TEST(ModelLists, ReadoutListsAppendTheirFrequenciesInOrder) {
    const struct {
        ReadoutList list;
        std::vector<float> mhz;
    } cases[] = {
        {ReadoutList::Base, {}},  // left to the FireWire camera
        {ReadoutList::R1, {10, 20, 30}},
        {ReadoutList::R2, {40, 10, 20}},        {ReadoutList::R3, {5, 10, 20}},
        {ReadoutList::R4, {10, 20}},
    };
    for (const auto& c : cases) {
        std::vector<float> mhz{1};
        AppendReadoutFrequencies(c.list, mhz);
        std::vector<float> expected{1};
        expected.insert(expected.end(), c.mhz.begin(), c.mhz.end());
        EXPECT_EQ(mhz, expected) << static_cast<int>(c.list);
    }
}

TEST(ModelLists, TriggerListsShrinkToFreeRunAndExternalWhileFiltersCycle) {
    using Modes = std::vector<std::uint32_t>;
    const struct {
        TriggerList list;
        bool cycling;
        Modes modes;
    } cases[] = {
        {TriggerList::Base, false, {}},  // left to the FireWire camera
        {TriggerList::T, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        {TriggerList::T, true, {0, 5}},
        {TriggerList::Fixed, false, {0, 5}},
    };
    for (const auto& c : cases) {
        Modes modes;
        AppendTriggerModes(c.list, c.cycling, modes);
        EXPECT_EQ(modes, c.modes) << static_cast<int>(c.list) << " " << c.cycling;
    }
}

TEST(ModelLists, BrevikRbPacketSizeFollowsSpeedLargestPacketAndBinning) {
    const struct {
        const char* name;
        BrevikRbPacketInputs in;
        bool fit;
        std::uint16_t bytes;
    } cases[] = {
        {"S400, 8 bits, 20 MHz", {400, 4096, 8, 20.0f, 1}, true, 2068},
        {"S800 below 8192 uses 8152", {800, 4096, 8, 20.0f, 1}, false, 4116},
        {"fit limits to the largest packet", {800, 4096, 8, 20.0f, 1}, true, 4096},
        {"12 bits take two bytes, k 70", {800, 8192, 12, 40.0f, 1}, false, 9356},
        {"2.5 MHz counts as 3", {400, 4096, 8, 2.5f, 1}, true, 344},
        {"binning 2 halves, rounded up to 4", {400, 4096, 8, 20.0f, 2}, true, 1056},
        {"k 78 for the largest packets", {800, 9000, 16, 10.0f, 1}, false, 2340},
        {"binning 0 counts as 1", {400, 4096, 8, 20.0f, 0}, true, 2068},
        {"largest packet below the overhead", {400, 16, 8, 20.0f, 1}, false, 40},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrevikRbPacketBytes(c.in, c.fit), c.bytes) << c.name;
    }
}

TEST(ModelLists, VantrelBinningBitsExistForItsFiveFactors) {
    const struct {
        std::uint32_t factor;
        std::optional<std::uint32_t> bits;
    } cases[] = {{1, 0},       {2, 0x10101},       {3, 0x20202},       {4, 0x30303},
                 {8, 0x70702}, {0, std::nullopt}, {5, std::nullopt}, {16, std::nullopt}};
    for (const auto& c : cases) {
        EXPECT_EQ(VantrelBinningBits(c.factor), c.bits) << c.factor;
        if (c.bits) {
            EXPECT_EQ(*c.bits & ~kVantrelBinningMask, 0u);
        }
    }
}

TEST(ModelLists, MirroredOriginTurnsARegionAcrossTheSensor) {
    EXPECT_EQ(MirroredOrigin(1392, 100, 200), 1092u);
    EXPECT_EQ(MirroredOrigin(1040, 50, 100), 890u);
    EXPECT_EQ(MirroredOrigin(1392, 1092, 200), 100u);  // turning twice gives it back
    EXPECT_EQ(MirroredOrigin(1392, 0, 1392), 0u);
    EXPECT_EQ(MirroredOrigin(1392, 100, 0), 0u);     // empty region
    EXPECT_EQ(MirroredOrigin(1392, 1300, 200), 0u);  // does not fit: never wraps
    EXPECT_EQ(MirroredOrigin(1392, 1400, 1), 0u);
}

}  // namespace
}  // namespace CV

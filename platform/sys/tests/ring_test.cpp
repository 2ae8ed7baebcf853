// The first-in first-out ring: order across wrap-around and growth, and
// taking out one element anywhere in it.
#include <gtest/gtest.h>

#include <vector>

#include "platform/sys/ring.h"

namespace orva::sys {
namespace {

std::vector<int> Contents(Ring<int>& ring) {
    std::vector<int> out;
    for (std::size_t i = 0; i < ring.size(); ++i) out.push_back(ring[i]);
    return out;
}

TEST(RingTest, KeepsOrderAcrossWrapAroundAndGrowth) {
    Ring<int> ring;
    ring.reserve(4);
    int next = 0, expected = 0;
    // Fill, drain half, refill past the end of the array, then grow while
    // wrapped.
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 3 + round; ++i) ring.push_back(next++);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(ring.take_front(), expected++);
    }
    while (!ring.empty()) EXPECT_EQ(ring.take_front(), expected++);
    EXPECT_EQ(expected, next);
}

TEST(RingTest, EraseFirstTakesOutOneMatch) {
    struct Case {
        const char* name;
        int value;
        bool found;
        std::vector<int> left;
    };
    const Case cases[] = {
        {"head", 10, true, {11, 12, 11, 13}},
        {"middle, first of two", 11, true, {10, 12, 11, 13}},
        {"tail", 13, true, {10, 11, 12, 11}},
        {"missing", 99, false, {10, 11, 12, 11, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ring<int> ring;
        ring.reserve(4);
        // Wrapped: the first two slots are used and freed first.
        ring.push_back(0);
        ring.push_back(0);
        ring.pop_front();
        ring.pop_front();
        for (int v : {10, 11, 12, 11, 13}) ring.push_back(v);
        EXPECT_EQ(ring.erase_first([&](int v) { return v == c.value; }), c.found);
        EXPECT_EQ(Contents(ring), c.left);
    }
}

}  // namespace
}  // namespace orva::sys

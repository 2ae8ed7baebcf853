// The ring arithmetic of continuous acquisition: slots a buffer holds, the
// slot of the newest and the oldest frame, overruns and passes.
#include <gtest/gtest.h>

#include <string>

#include "emlib/exp/ring.h"

namespace orva::emlib::exp {
namespace {

// Only whole frames count: 3500 bytes at 1000 a frame give 3 slots, and the 500 left over are
// ignored. A frame size of zero must give 0 slots, not a division by zero.
TEST(FrameRingTest, SlotCount) {
    struct Case {
        std::string name;
        u32 size, frameBytes, slots;
    };
    const Case cases[] = {
        {"three and a half frames", 3500, 1000, 3},
        {"two and a half frames", 2500, 1000, 2},
        {"exactly one frame", 1000, 1000, 1},
        {"smaller than a frame", 999, 1000, 0},
        {"no frame size", 1000, 0, 0},
        {"largest buffer", 0xFFFFFFFFu, 2, 0x7FFFFFFFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameRing::SlotCount(c.size, c.frameBytes), c.slots) << c.name;
}

TEST(FrameRingTest, SlotsOfFrames) {
    struct Case {
        std::string name;
        u32 arrived, read, slots;
        u32 newest, oldest;
        bool overrun;
        u32 passes;
        bool unread;
    };
    // Five frames in 3 slots put the newest in slot (5 - 1) % 3 = 1. With one read, the oldest
    // unread is frame 2, also in slot 1, and 4 unread frames exceed 3 slots, so it is an overrun.
    // Exactly 8 unread in 8 slots still fit. With everything read, oldest is the slot the next
    // frame will take.
    const Case cases[] = {
        {"five frames, one read", 5, 1, 3, 1, 1, true, 1, true},
        {"five frames, two read", 5, 2, 3, 1, 2, false, 1, true},
        {"five frames, all read", 5, 5, 3, 1, 2, false, 1, false},
        {"oldest after four read", 5, 4, 3, 1, 1, false, 1, true},
        {"seven frames", 7, 7, 3, 0, 1, false, 2, false},
        {"first frame", 1, 0, 3, 0, 0, false, 0, true},
        {"one full ring ahead is no overrun", 8, 0, 8, 7, 0, false, 1, true},
        {"no slots", 4, 0, 0, 0, 0, true, 0, true},
        {"counts near their limit", 0xFFFFFFFFu, 0xFFFFFFF0u, 16, 14, 0, false, 268435455, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FrameRing::NewestSlot(c.arrived, c.slots), c.newest);
        EXPECT_EQ(FrameRing::OldestSlot(c.read, c.slots), c.oldest);
        EXPECT_EQ(FrameRing::Overrun(c.read, c.arrived, c.slots), c.overrun);
        EXPECT_EQ(FrameRing::Passes(c.arrived, c.slots), c.passes);
        EXPECT_EQ(FrameRing::Unread(c.read, c.arrived), c.unread);
    }
}

TEST(FrameRingTest, FrameNOfARingLiesInSlotNMinusOneModN) {
    // Frames are numbered from 1, so frame 1 lies in slot 0 and frame 7 returns there.
    for (u32 n = 1; n <= 20; ++n) EXPECT_EQ(FrameRing::SlotOf(n, 6), (n - 1) % 6) << n;
    // The product needs 33 bits; 32-bit arithmetic would give 0x80000000.
    EXPECT_EQ(FrameRing::Offset(3, 0x80000000u), 0x180000000ull);
}

}  // namespace
}  // namespace orva::emlib::exp

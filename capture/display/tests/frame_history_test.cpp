// The tick timer and the frame history on the virtual clock.
#include <gtest/gtest.h>

#include "capture/display/frame_history.h"
#include "platform/sys/clock.h"

namespace {

using namespace orva::capture;
using orva::sys::ScopedClock;
using orva::sys::VirtualClock;

// One tick here is 1000 clock units: the clock starts at 5000, which gives start tick 5, and 3000
// more gives 8.
TEST(TickTimer, StartsOnceUntilReset) {
    VirtualClock clock(5000);
    ScopedClock installed(clock);
    CTickTimer timer;
    EXPECT_FALSE(timer.IsStarted());
    EXPECT_EQ(timer.TicksPerSecond(), 1000u);
    timer.Start();
    EXPECT_EQ(timer.StartTick(), 5u);
    clock.Advance(3000);
    // A second Start must leave the start tick at 5 although the clock now stands at tick 8. Only
    // after Reset does Start read the clock again.
    timer.Start();  // already started
    EXPECT_EQ(timer.StartTick(), 5u);
    timer.AddCount();
    EXPECT_EQ(timer.Count(), 1u);
    timer.Reset();
    EXPECT_FALSE(timer.IsStarted());
    EXPECT_EQ(timer.Count(), 0u);
    timer.Start();
    EXPECT_EQ(timer.StartTick(), 8u);
}

TEST(FrameHistory, RingOverwritesTheOldest) {
    VirtualClock clock;
    ScopedClock installed(clock);
    CFrameHistory history;
    ASSERT_TRUE(history.SetCapacity(10));
    Orva_Frame frame{};
    EXPECT_FALSE(history.Record(&frame)) << "not recording yet";
    history.StartRecording();
    EXPECT_TRUE(history.IsStarted());
    // Eleven frames go into ten slots, one tick apart, so frame n is stamped with tick n. Only
    // frame 11 carries an error code, which lets the checks tell its entry from the older ones.
    for (std::uint16_t n = 1; n <= 11; ++n) {
        clock.Advance(1000);
        frame.frameNumber = n;
        frame.errorCode = n == 11 ? 26 : 0;
        ASSERT_TRUE(history.Record(&frame));
    }
    const auto newest = history.Back(0);
    EXPECT_TRUE(newest.filled);
    EXPECT_EQ(newest.frame.frameNumber, 11);
    EXPECT_TRUE(newest.error);
    EXPECT_EQ(newest.tick, 11u);
    // The tenth entry back is the second frame: the first was overwritten.
    EXPECT_EQ(history.Back(9).frame.frameNumber, 2);
    EXPECT_FALSE(history.Back(9).error);
    // Asking for an entry beyond the capacity yields an unfilled one, not a wrap back to the
    // newest.
    EXPECT_FALSE(history.Back(10).filled);
    EXPECT_FALSE(history.Record(nullptr));

    history.StopAndClear();
    EXPECT_FALSE(history.IsRecording());
    EXPECT_FALSE(history.IsStarted());
    EXPECT_FALSE(history.Back(0).filled);
    EXPECT_FALSE(history.Record(&frame));
}

TEST(FrameHistory, WithoutRingNothingIsRecorded) {
    CFrameHistory history;
    // Recording is switched on but SetCapacity was never called, so Record has no slot to write
    // and must return false.
    history.StartRecording();
    Orva_Frame frame{};
    EXPECT_FALSE(history.Record(&frame));
    EXPECT_EQ(history.Capacity(), 0u);
}

}  // namespace

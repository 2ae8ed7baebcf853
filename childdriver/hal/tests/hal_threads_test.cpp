/*
 * Tests how HAL threads are created, cleaned up and terminated, above all who owns the thread
 * record at each point. The test threads run RunWork, which stops at an event until the test
 * releases it, so a test decides whether the thread is still running when the HAL is asked to
 * clean it up. Time-outs run on a virtual clock and messages are captured, so both the time waited
 * and the texts written can be checked.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "childdriver/hal/hal.h"
#include "childdriver/hal/tests/diagnostics_capture.h"
#include "common/testing/virtual_time.h"
#include "platform/sys/clock.h"
#include "platform/sys/sync.h"

using orva::sys::Event;
using orva::sys::WaitResult;
using orva::testing::AdvanceUntil;

namespace {

// What a test thread does: runs until released, then notes that it ended.
struct Work {
    // Both events are manual-reset: once set they stay set, so it does not matter whether the
    // thread or the test arrives first, and "ended" can be waited on more than once.
    Event release{Event::Mode::ManualReset, false};
    Event ended{Event::Mode::ManualReset, false};
    std::atomic<void*> seenArgument{nullptr};
};

// Setting "ended" is its last use of the work, but the thread itself still has to return after
// that. A test that has seen "ended" therefore knows that the work is done, not that the thread is
// gone.
int RunWork(void* argument) {
    auto* work = static_cast<Work*>(argument);
    work->seenArgument = argument;
    work->release.Wait();
    work->ended.Set();
    return 1234;  // ignored
}

}  // namespace

class HalThreadsTest : public ::testing::Test {
protected:
    orva::sys::VirtualClock clock;
    orva::sys::ScopedClock scope{clock};
    hal::testing::DiagnosticsCapture diagnostics;
    Work work;
};

TEST_F(HalThreadsTest, CleanupOfAnEndedThreadReturnsAtOnceAndFreesTheRecord) {
    HALThread* thread = nullptr;
    ASSERT_EQ(HAL_ThreadCreate(&RunWork, &work, &thread), HAL_OK);
    ASSERT_NE(thread, nullptr);
    work.release.Set();
    ASSERT_EQ(work.ended.Wait(), WaitResult::Signalled);
    EXPECT_EQ(work.seenArgument.load(), &work);
    EXPECT_EQ(HAL_ThreadCleanup(thread, 5000), HAL_OK);
    // The 5000 ms are only an upper limit; the clock has not moved, so no time-out was used up.
    EXPECT_EQ(clock.NowMicros(), 0u);
    EXPECT_TRUE(diagnostics.Taken().empty());
}

TEST_F(HalThreadsTest, CleanupThatTimesOutLeavesTheRecordWithTheRunningThread) {
    // Nobody joins this thread, so its work is never destroyed: the thread may
    // still be leaving Set() when the test ends.
    static Work& orphan = *std::make_unique<Work>().release();
    HALThread* thread = nullptr;
    ASSERT_EQ(HAL_ThreadCreate(&RunWork, &orphan, &thread), HAL_OK);
    std::atomic<bool> done{false};
    HALStatus status = HAL_ERR_THREAD_TERMINATE;
    std::thread cleaner([&] {
        status = HAL_ThreadCleanup(thread, 5000);
        done = true;
    });
    // The cleanup blocks in its own thread while the clock moves on by one second at a time, so
    // five steps reach the 5000 ms.
    AdvanceUntil(clock, 1'000'000, [&] { return done.load(); });
    cleaner.join();
    // Running out of time still counts as success for the caller; only the captured message tells
    // of it.
    EXPECT_EQ(status, HAL_OK);
    EXPECT_GE(clock.NowMicros(), 5'000'000u);
    ASSERT_EQ(diagnostics.Taken().size(), 1u);
    EXPECT_NE(diagnostics.Taken()[0].find("still runs after 5000 ms"), std::string::npos);
    // The thread goes on and ends on its own; its record goes with it.
    EXPECT_EQ(orphan.ended.Wait(0), WaitResult::TimedOut);
    orphan.release.Set();
    EXPECT_EQ(orphan.ended.Wait(), WaitResult::Signalled);
}

TEST_F(HalThreadsTest, CleanupWithoutTimeOutWaitsForTheEnd) {
    HALThread* thread = nullptr;
    ASSERT_EQ(HAL_ThreadCreate(&RunWork, &work, &thread), HAL_OK);
    std::atomic<bool> done{false};
    std::thread cleaner([&] {
        EXPECT_EQ(HAL_ThreadCleanup(thread, HAL_INFINITE), HAL_OK);
        done = true;
    });
    // A whole hour passes on the clock, which would end any finite wait of that length or less.
    clock.Advance(3'600'000'000ull);
    orva::testing::LetOthersRun();
    EXPECT_FALSE(done.load());
    work.release.Set();
    cleaner.join();
    EXPECT_EQ(work.ended.Wait(0), WaitResult::Signalled);
}

TEST_F(HalThreadsTest, TerminateRefusesARunningThreadAndKeepsItsRecord) {
    HALThread* thread = nullptr;
    ASSERT_EQ(HAL_ThreadCreate(&RunWork, &work, &thread), HAL_OK);
    EXPECT_EQ(HAL_ThreadTerminate(thread), HAL_ERR_THREAD_TERMINATE);
    // The record is still the caller's: it can try again once the thread ended.
    work.release.Set();
    ASSERT_EQ(work.ended.Wait(), WaitResult::Signalled);
    HALStatus status = HAL_ERR_THREAD_TERMINATE;
    // "ended" is set shortly before the thread returns, so the first tries may still be refused.
    // The number of tries is bounded so that a fault fails the test instead of hanging it.
    for (int i = 0; i < 1000 && status != HAL_OK; ++i) {
        status = HAL_ThreadTerminate(thread);  // the thread may still be on its way out
        if (status != HAL_OK) std::this_thread::yield();
    }
    EXPECT_EQ(status, HAL_OK);
}

TEST_F(HalThreadsTest, UnknownAndMissingRecordsAreAnswered) {
    // Without a place for the record, creation still reports success.
    EXPECT_EQ(HAL_ThreadCreate(&RunWork, &work, nullptr), HAL_OK);
    EXPECT_EQ(HAL_ThreadCleanup(nullptr, 0), HAL_OK);
    EXPECT_EQ(HAL_ThreadTerminate(nullptr), HAL_ERR_THREAD_TERMINATE);
    HALThread* released = nullptr;
    // Set before the thread is created, so it runs straight through and the endless cleanup below
    // returns.
    work.release.Set();
    ASSERT_EQ(HAL_ThreadCreate(&RunWork, &work, &released), HAL_OK);
    ASSERT_EQ(HAL_ThreadCleanup(released, HAL_INFINITE), HAL_OK);
    // A record already given back is not touched again.
    EXPECT_EQ(HAL_ThreadCleanup(released, 0), HAL_OK);
    // The two calls answer differently for a record that is gone: cleanup reports success, while
    // terminate reports an error, just as for null.
    EXPECT_EQ(HAL_ThreadTerminate(released), HAL_ERR_THREAD_TERMINATE);
}

// A null thread function still yields a record, which the caller has to give back like any other.
TEST_F(HalThreadsTest, ARecordWithoutAThreadIsCleanedUpAtOnce) {
    HALThread* thread = nullptr;
    ASSERT_EQ(HAL_ThreadCreate(nullptr, &work, &thread), HAL_OK);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(HAL_ThreadCleanup(thread, 5000), HAL_OK);
    EXPECT_EQ(clock.NowMicros(), 0u);
}

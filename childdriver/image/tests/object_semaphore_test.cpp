/*
 * Checks two small helpers that do not depend on each other: emptying a vector without giving up
 * its storage, and a semaphore that admits one holder. The semaphore tests use real threads, once
 * to show that a second take by the same thread blocks and once to show that no update is lost
 * under contention.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "childdriver/image/cv_object.h"
#include "childdriver/image/cv_semaphore.h"
#include "common/testing/virtual_time.h"

namespace CV {
namespace {

using orva::testing::LetOthersRun;

template <typename T>
class EraseVectorTest : public ::testing::Test {};
using ErasedTypes = ::testing::Types<std::uint16_t, std::uint32_t, float>;
TYPED_TEST_SUITE(EraseVectorTest, ErasedTypes);

// Keeping the capacity lets a vector be refilled to the same length without allocating.
TYPED_TEST(EraseVectorTest, EmptiesTheVectorAndKeepsItsCapacity) {
    std::vector<TypeParam> values(40, TypeParam{7});
    const std::size_t capacity = values.capacity();
    CvObject::EraseVector(values);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(values.capacity(), capacity);
}

TEST(CvSemaphore, IsNotRecursive) {
    CvSemaphore semaphore;
    std::atomic<int> taken{0};
    std::thread holder([&] {
        semaphore.Wait();
        ++taken;
        semaphore.Wait();  // blocks until another thread signals
        ++taken;
    });
    // Once the holder has its first take, its second must block.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (taken.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Gives the holder time to get past its second wait if that wait wrongly let it through.
    LetOthersRun();
    EXPECT_EQ(taken.load(), 1);
    // Signalled from this thread although the holder did the waiting: a semaphore has no owner.
    // Without this call the join would hang.
    semaphore.Signal();
    holder.join();
    EXPECT_EQ(taken.load(), 2);
    // Balances the holder's second take.
    semaphore.Signal();
}

TEST(CvSemaphore, LetsOneHolderInAtATime) {
    CvSemaphore semaphore;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    int counter = 0;  // guarded by the semaphore only
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                CvSemaphoreLock lock(semaphore);
                // The read and the write are separate steps on a plain int, so two threads inside
                // at once could lose an update and end below 4 x 2000 = 8000.
                counter = counter + 1;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, kThreads * kRounds);
}

}  // namespace
}  // namespace CV

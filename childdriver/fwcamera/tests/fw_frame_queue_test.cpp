// The descriptor queue between the assembler's callbacks and the streaming
// thread.
#include <gtest/gtest.h>

#include "childdriver/fwcamera/fw_frame_queue.h"
#include "childdriver/image/cv_image_pool.h"

namespace CV {
namespace {

// The pool the descriptors' images come from.
CvImagePool& Pool() {
    static const std::shared_ptr<CvImagePool> pool = CvImagePool::Create();
    return *pool;
}

// A frame start as the camera makes it: room, then a new descriptor.
tStFrameInfo* StartFrame(FrameQueue& queue, std::uint32_t tag) {
    queue.MakeRoomForNewFrame();
    auto slot = queue.NewSlot();
    EXPECT_TRUE(slot->TakeImage(Pool(), 16));
    slot->info.bufferSize = 16;
    slot->info.tag = tag;
    return queue.Append(std::move(slot));
}

TEST(FrameQueue, TheAssemblerFillsTheDescriptorItWasJustHanded) {
    FrameQueue queue;
    tStFrameInfo* first = StartFrame(queue, 1);
    EXPECT_EQ(queue.HandToFill(), first);
    EXPECT_EQ(queue.HandToFill(), nullptr);  // handed to fill once
    queue.MarkFilledFinished();
    tStFrameInfo* second = StartFrame(queue, 1);
    EXPECT_EQ(queue.HandToFill(), second);  // not the older, finished one
}

TEST(FrameQueue, OnlyFinishedDescriptorsAreTakenNewestFirst) {
    FrameQueue queue;
    EXPECT_EQ(queue.TakeNewestFinished(), nullptr);
    tStFrameInfo* a = StartFrame(queue, 1);
    queue.HandToFill();
    EXPECT_EQ(queue.TakeNewestFinished(), nullptr);  // still being filled
    queue.MarkFilledFinished();
    tStFrameInfo* b = StartFrame(queue, 1);
    queue.HandToFill();
    queue.MarkFilledFinished();
    StartFrame(queue, 1);  // a third frame starts: the oldest goes
    EXPECT_EQ(queue.Size(), 2u);
    auto taken = queue.TakeNewestFinished();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(&taken->info, b);
    EXPECT_NE(&taken->info, a);
    EXPECT_EQ(queue.Size(), 1u);  // the started frame stays
    EXPECT_EQ(queue.TakeNewestFinished(), nullptr);
}

TEST(FrameQueue, ADescriptorNeverFilledIsDroppedAtTheNextFrameStart) {
    FrameQueue queue;
    StartFrame(queue, 1);
    queue.HandToFill();
    queue.MarkFilledFinished();
    // A stale frame: the assembler marks its descriptor and never fills it.
    tStFrameInfo* stale = StartFrame(queue, 2);
    stale->status = 5;
    tStFrameInfo* next = StartFrame(queue, 2);
    EXPECT_EQ(queue.Size(), 2u);  // the finished frame and the new one
    EXPECT_EQ(queue.HandToFill(), next);
    queue.MarkFilledFinished();
    auto taken = queue.TakeNewestFinished();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(&taken->info, next);
    EXPECT_TRUE(queue.Empty());
}

TEST(FrameQueue, SlotsAreReusedClearedWithoutTheirBuffers) {
    FrameQueue queue;
    tStFrameInfo* first = StartFrame(queue, 7);
    queue.HandToFill();
    queue.MarkFilledFinished();
    auto taken = queue.TakeNewestFinished();
    ASSERT_NE(taken, nullptr);
    const FrameSlot* kept = taken.get();
    EXPECT_EQ(&taken->info, first);
    queue.Recycle(std::move(taken));
    auto reused = queue.NewSlot();
    EXPECT_EQ(reused.get(), kept);
    EXPECT_EQ(reused->info.pBuffer, nullptr);
    EXPECT_EQ(reused->info.tag, 0u);
    EXPECT_EQ(reused->state, FrameSlot::State::Handed);
    // Dropped descriptors come back too: a third start reuses the oldest.
    queue.Recycle(std::move(reused));
    StartFrame(queue, 1);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_NE(queue.NewSlot(), nullptr);
}

TEST(FrameQueue, TheReleasedImageTakesTheDescriptorsBufferAndAResetSlotGivesItsImageBack) {
    const std::shared_ptr<CvImagePool> pool = CvImagePool::Create();
    FrameSlot slot;
    ASSERT_TRUE(slot.TakeImage(*pool, 8));
    std::uint8_t* const buffer = slot.info.pBuffer;
    ASSERT_NE(buffer, nullptr);
    CvPooledImageHandle image = slot.ReleaseImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetImageData(), buffer);
    EXPECT_EQ(slot.info.pBuffer, nullptr);
    image.reset();
    EXPECT_EQ(pool->GetCounts().kept, 1u);

    // A slot recycled with its image still in it gives the image back too.
    ASSERT_TRUE(slot.TakeImage(*pool, 8));
    EXPECT_EQ(slot.info.pBuffer, buffer);  // the kept image, buffer and all
    EXPECT_EQ(pool->GetCounts().kept, 0u);
    slot.Reset();
    EXPECT_EQ(slot.info.pBuffer, nullptr);
    EXPECT_EQ(pool->GetCounts().kept, 1u);
    EXPECT_EQ(pool->GetCounts().imagesMade, 1u);
}

}  // namespace
}  // namespace CV

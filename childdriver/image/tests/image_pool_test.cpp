// The image pool: images come back with their buffers, buffers are re-sized
// only for another frame size, images out keep the pool alive, and images
// that never came from a pool are deleted.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "childdriver/image/cv_image_pool.h"

namespace CV {
namespace {

// Ending a handle puts the image back in the pool together with its buffer, and the next take of
// the same frame size hands out that same image. The counters separate running totals (images
// made, buffers allocated) from the present state (images that exist, images kept for reuse).
TEST(CvImagePool, AnImageGivenBackIsTakenAgainWithItsBuffer) {
    const auto pool = CvImagePool::Create();
    CvPooledImageHandle first = pool->Take(64);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->GetImageData(), nullptr);
    EXPECT_EQ(first->GetImageSize(), 64u);
    EXPECT_TRUE(first->OwnsBuffer());
    // Remembered for comparing addresses. The handle is about to give the image up, so nothing is
    // read through this pointer.
    const CvExImage* const image = first.get();
    void* const buffer = first->GetImageData();
    first.reset();
    EXPECT_EQ(pool->GetCounts().kept, 1u);

    CvPooledImageHandle again = pool->Take(64);
    EXPECT_EQ(again.get(), image);
    EXPECT_EQ(again->GetImageData(), buffer);
    const CvImagePool::Counts counts = pool->GetCounts();
    EXPECT_EQ(counts.imagesMade, 1u);
    EXPECT_EQ(counts.buffersAllocated, 1u);
    // The image count includes images that are handed out, while the kept count drops to 0 as soon
    // as the image is taken.
    EXPECT_EQ(counts.images, 1u);
    EXPECT_EQ(counts.kept, 0u);
}

TEST(CvImagePool, BuffersAreResizedOnlyForAnotherFrameSize) {
    const auto pool = CvImagePool::Create();
    // Each handle ends with its loop pass, so one image serves all seven takes. Its buffer is made
    // for 32, remade for 48, then for 16, then for 32 again, which gives four allocations. Going
    // from 48 to 16 also counts: a larger buffer is not reused for a smaller frame size.
    struct Step {
        std::uint32_t frameBytes;
        std::uint64_t buffersAllocated;  // after the take
    } steps[] = {{32, 1}, {32, 1}, {48, 2}, {48, 2}, {16, 3}, {16, 3}, {32, 4}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.frameBytes);
        CvPooledImageHandle image = pool->Take(step.frameBytes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->GetBufferCapacity(), step.frameBytes);
        EXPECT_EQ(pool->GetCounts().buffersAllocated, step.buffersAllocated);
    }
}

TEST(CvImagePool, RoomTheImageGainedIsKeptForTheSameFrameSize) {
    // The pipeline grows a frame's buffer (a colour frame from a Bayer one);
    // the next frame of that image grows in place.
    const auto pool = CvImagePool::Create();
    // A 4 x 4 frame at one byte per pixel is 16 bytes, and 48 bytes is the same frame at three
    // bytes per pixel.
    CvImageFacts facts;
    facts.width = 4;
    facts.height = 4;
    {
        CvPooledImageHandle image = pool->Take(16);
        image->DescribeFrame(16, facts);
        // The image goes back to the pool at the end of this block with its capacity still at 48.
        image->ResizeBuffer(48);
        EXPECT_EQ(image->GetBufferCapacity(), 48u);
    }
    // The pool goes by the frame size asked for, not by the capacity. The size is 16 both times,
    // so the image keeps its 48 bytes.
    CvPooledImageHandle image = pool->Take(16);
    void* const buffer = image->GetImageData();
    // Fills the whole capacity, which relies on the room gained earlier. The sevens make leftovers
    // visible: byte 16 must turn from 7 to 0 when the frame grows.
    std::memset(buffer, 7, 48);
    image->DescribeFrame(16, facts);
    EXPECT_EQ(image->GetImageSize(), 16u);
    image->ResizeBuffer(48);
    // The same address shows that the second growth found room in the buffer and did not allocate.
    EXPECT_EQ(image->GetImageData(), buffer);
    // The one allocation counted is that of the first take. Growth through the image itself does
    // not add to the pool's counter.
    EXPECT_EQ(pool->GetCounts().buffersAllocated, 1u);
    // The frame stays, the new room is zero.
    const auto* bytes = static_cast<const std::uint8_t*>(image->GetImageData());
    EXPECT_EQ(bytes[15], 7);
    EXPECT_EQ(bytes[16], 0);
    EXPECT_EQ(bytes[47], 0);
}

TEST(CvImagePool, DescribeFrameSetsEveryFactOfTheNewFrame) {
    const auto pool = CvImagePool::Create();
    // 24 bytes match the frame described below: 6 x 2 pixels at two bytes each.
    CvPooledImageHandle image = pool->Take(24);
    int camera = 0;
    CvImageFacts f;
    f.width = 6;
    f.height = 2;
    f.bitDepth = 12;
    f.exposure = 123456789;
    f.gain = 2.5;
    f.imageFormat = cvfmtMono16;
    f.cameraImageFormat = cvCameraImageFormatBayer;
    f.colourPattern = cvColourPatternBayerGB;
    f.rgbFilterStartColour = 3;
    f.bigEndian = true;
    f.cameraModel = 13;
    f.cameraNumber = 2;
    f.symmetricalBinningMode = 4;
    f.rtv = true;
    f.rollingFrameNumber = 65535;
    f.errorCode = 18;
    f.camera = &camera;
    // The size is passed apart from the facts, and every other getter below must answer from the
    // facts record.
    image->DescribeFrame(24, f);
    EXPECT_EQ(image->GetImageSize(), 24u);
    EXPECT_EQ(image->GetWidth(), 6u);
    EXPECT_EQ(image->GetHeight(), 2u);
    EXPECT_EQ(image->GetBitDepth(), 12);
    EXPECT_EQ(image->GetExposure(), 123456789u);
    EXPECT_EQ(image->GetGain(), 2.5);
    EXPECT_EQ(image->GetImageFormat(), cvfmtMono16);
    EXPECT_EQ(image->GetCameraImageFormat(), cvCameraImageFormatBayer);
    EXPECT_EQ(image->GetColourPattern(), cvColourPatternBayerGB);
    EXPECT_EQ(image->GetRGBFilterStartColour(), 3);
    EXPECT_TRUE(image->IsBigEndian());
    EXPECT_EQ(image->GetCameraModel(), 13);
    EXPECT_EQ(image->GetCameraNumber(), 2);
    EXPECT_EQ(image->GetSymmetricalBinningMode(), 4);
    EXPECT_TRUE(image->IsRTV());
    EXPECT_EQ(image->GetRollingFrameNumber(), 65535);
    EXPECT_EQ(image->GetErrorCode(), 18);
    EXPECT_EQ(image->GetCamera(), &camera);
}

TEST(CvImagePool, ImagesHeldOutGrowThePoolAndAllComeBack) {
    const auto pool = CvImagePool::Create();
    pool->Prepare(3, 8);
    EXPECT_EQ(pool->GetCounts().kept, 3u);
    std::vector<CvExImage*> held;
    // Releasing the handle leaves the image out with no owner, so each pointer has to be given
    // back by hand. The first three takes use the prepared images and the other two make new ones.
    for (int i = 0; i < 5; ++i) held.push_back(pool->Take(8).release());
    EXPECT_EQ(pool->GetCounts().images, 5u);
    for (CvExImage* image : held) CvImagePool::Release(image);
    CvImagePool::Counts counts = pool->GetCounts();
    EXPECT_EQ(counts.kept, 5u);
    EXPECT_EQ(counts.imagesMade, 5u);
    // Prepared again for the same size: nothing new.
    pool->Prepare(3, 8);
    EXPECT_EQ(pool->GetCounts().imagesMade, 5u);
    // Five images with one buffer each. Preparing three adds nothing, because five are already
    // kept at that size.
    EXPECT_EQ(pool->GetCounts().buffersAllocated, 5u);
}

TEST(CvImagePool, ImagesOutKeepThePoolAliveAndGoWithIt) {
    auto pool = CvImagePool::Create();
    CvExImage* a = pool->Take(16).release();
    CvExImage* b = pool->Take(16).release();
    CvExImage* c = pool->Take(16).release();
    // A weak pointer observes the pool without keeping it alive, so what holds it after the reset
    // is the images still out.
    const std::weak_ptr<CvImagePool> watch = pool;
    pool.reset();
    ASSERT_FALSE(watch.expired());
    std::memset(a->GetImageData(), 1, 16);
    CvImagePool::Release(a);  // kept by a pool nobody takes from any more
    delete b;                  // deleted outright: its buffer goes with it
    // One image is kept and one is still out. The deleted image has left the count, so deleting
    // directly keeps the pool's books right. The temporary lock ends with this statement and does
    // not prolong the pool's life.
    EXPECT_EQ(watch.lock()->GetCounts().images, 2u);
    CvImagePool::Release(c);  // the last one out ends the pool
    EXPECT_TRUE(watch.expired());
}

TEST(CvImagePool, WithoutKeepingImagesGivenBackAreFreed) {
    const auto pool = CvImagePool::Create();
    pool->Prepare(2, 8);
    CvExImage* out = pool->Take(8).release();
    // Switching keeping off frees what is kept at once: of the two prepared images one is out, and
    // the other goes here.
    pool->SetKeeping(false);
    CvImagePool::Counts counts = pool->GetCounts();
    EXPECT_EQ(counts.kept, 0u);
    EXPECT_EQ(counts.images, 1u);
    // An image taken while keeping was on is still freed, because the setting is looked at when
    // the image comes back.
    CvImagePool::Release(out);
    counts = pool->GetCounts();
    EXPECT_EQ(counts.kept, 0u);
    EXPECT_EQ(counts.images, 0u);
    // Keeping again: images are recycled again.
    pool->SetKeeping(true);
    // The pool is empty at this point, so the take makes a new image and ending its handle stores
    // it.
    pool->Take(8).reset();
    EXPECT_EQ(pool->GetCounts().kept, 1u);
}

TEST(CvImagePool, ImagesThatCameFromNoPoolAreDeleted) {
    // AddressSanitizer reports the record or its buffer if either leaked.
    auto owning = std::make_unique<CvExImage>(CvExImage::AllocateBuffer(8), 8, 2, 4, 8, 0, 1.0, cvfmtMono8,
                                              cvCameraImageFormatMonochrome, cvColourPatternRed, 0, false, 0,
                                              0, 1, false, 0, 0, nullptr, true);
    CvImagePool::Release(owning.release());
    // Null is accepted and does nothing.
    CvImagePool::Release(nullptr);
    // A pooled image that no pool handed out is just an image.
    CvImagePool::Release(std::make_unique<CvPooledImage>().release());
    std::vector<std::uint8_t> callers(8, 5);
    {
        // The last constructor argument is false, so the end of the handle deletes the record but
        // must leave the caller's vector intact.
        const CvImageHandle borrowing(std::make_unique<CvExImage>(
            callers.data(), 8, 2, 4, 8, 0, 1.0, cvfmtMono8, cvCameraImageFormatMonochrome, cvColourPatternRed, 0,
            false, 0, 0, 1, false, 0, 0, nullptr, false).release());
    }
    EXPECT_EQ(callers, std::vector<std::uint8_t>(8, 5));
}

}  // namespace
}  // namespace CV

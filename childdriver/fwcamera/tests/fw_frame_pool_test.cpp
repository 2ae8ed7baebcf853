// The frame images of a streaming camera come from its image pool and go
// back there: a stream in steady state allocates nothing (this program
// replaces the global operator new to count the allocations of the camera's
// and the transport's threads), images the application holds grow the pool
// once, and images given back after the camera closed or went are freed
// safely.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "childdriver/fwcamera/tests/fw_stream_fixture.h"
#include "common/testing/allocation_counter.h"

namespace CV::testing {
namespace {

// The test's own thread (it runs the simulated camera) and the test's own
// bookkeeping inside the image callback leave their allocations uncounted.
using orva::testing::AllocationCount;
using orva::testing::NotCounted;

constexpr std::size_t kInFlight = FrameQueue::kSpareSlots;

// The images an image callback keeps, up to a limit.
class HeldImages {
public:
    void SetLimit(std::size_t limit) {
        std::lock_guard lock(m_mutex);
        m_limit = limit;
    }
    // True when the image is kept.
    bool Offer(CvExImage* image) {
        std::lock_guard lock(m_mutex);
        if (image == nullptr || m_images.size() >= m_limit) return false;
        m_images.push_back(image);
        return true;
    }
    // Hands every kept image over.
    std::vector<CvExImage*> TakeAll() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_images, {});
    }

private:
    std::mutex m_mutex;
    std::vector<CvExImage*> m_images;
    std::size_t m_limit = 0;
};

class FwFramePoolTest : public FwStreamTest {
protected:
    void TearDown() override {
        // Images still held go back before the camera closes (as FreeImage
        // gives them back: a test may have let the camera go).
        for (CvExImage* image : s_held.TakeAll()) CvImagePool::Release(image);
        FwStreamTest::TearDown();
    }

    // Image callback: notes the frame and gives the image back (before the
    // note, so that a test that saw the note finds the image in the pool).
    static void* FreeAtOnce(CvImageReceivedCallbackStruct* record) {
        ImageSink::Seen seen;
        {
            const NotCounted bookkeeping;
            seen = ImageSink::Describe(*record);
        }
        s_camera->FreeImage(record->image);
        const NotCounted bookkeeping;
        static_cast<ImageSink*>(record->userData)->Add(std::move(seen));
        return nullptr;
    }
    // Image callback: keeps images up to the hold limit, gives back the rest.
    static void* Hold(CvImageReceivedCallbackStruct* record) {
        ImageSink::Seen seen = ImageSink::Describe(*record);
        if (!s_held.Offer(record->image)) s_camera->FreeImage(record->image);
        static_cast<ImageSink*>(record->userData)->Add(std::move(seen));
        return nullptr;
    }
    void GiveBack(const std::vector<CvExImage*>& images) {
        for (CvExImage* image : images) camera->FreeImage(image);
    }
    void OpenFor(std::uint16_t version, const ControlState& s) {
        Open(version, s);
        s_camera = camera.get();
    }
    // Waits (with a guard against a hang) until no image but the `held` ones
    // is out of the pool: a delivery the stop did not wait for has ended.
    bool AllImagesBack(std::size_t held = 0) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            const CvImagePool::Counts counts = camera->ImagePoolCounts();
            if (counts.kept + held == counts.images) return true;
            std::this_thread::yield();
        }
        return false;
    }

    inline static CvCamera* s_camera = nullptr;
    inline static HeldImages s_held;
};

// The samples of an image equal the scene's frame of its number.
void ExpectFrame(const CvExImage& image, const ControlState& s) {
    const auto* data = static_cast<const std::uint8_t*>(image.GetImageData());
    const std::vector<std::uint8_t> bytes(data, data + image.GetImageSize());
    EXPECT_EQ(bytes, ExpectedFrame(s, image.GetRollingFrameNumber()))
        << "frame " << image.GetRollingFrameNumber();
}

struct SteadyCase {
    const char* name;
    std::uint16_t version;
    std::uint32_t bitDepth;
};

const SteadyCase kSteadyCases[] = {
    {"Version0EightBit", 0, 8},
    {"Version1TwelveBit", 1, 12},
    {"Version2EightBit", 2, 8},
};

class FwFramePoolSteady : public FwFramePoolTest, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(FwFramePoolSteady, StreamingAllocatesNothingPerFrameAfterTheFirstFrames) {
    constexpr std::size_t kWarmUp = 4;
    constexpr std::size_t kSteady = 40;
    ControlState s;
    s.bitDepth = GetParam().bitDepth;
    OpenFor(GetParam().version, s);
    // This thread steps the simulated camera: only the camera's and the
    // transport's threads are counted.
    const NotCounted simulation;
    ASSERT_EQ(Start(&FreeAtOnce), kCamSuccess);
    ASSERT_TRUE(StreamFrames(kWarmUp));
    const CvImagePool::Counts warm = camera->ImagePoolCounts();

    AllocationCount count;
    ASSERT_TRUE(StreamFrames(kWarmUp + kSteady));
    const std::uint64_t allocations = count.Stop();
    const CvImagePool::Counts steady = camera->ImagePoolCounts();
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);

    EXPECT_EQ(allocations, 0u) << "sizes: " << count.FirstSizes();
    EXPECT_EQ(steady.imagesMade, warm.imagesMade);
    EXPECT_EQ(steady.buffersAllocated, warm.buffersAllocated);
    // With every image given back at once, the pool holds the images in
    // flight and no more.
    EXPECT_EQ(steady.images, kInFlight);
    // Recycled buffers carry each frame exactly.
    const auto seen = sink.All();
    ASSERT_GE(seen.size(), kWarmUp + kSteady);
    for (std::size_t n = 0; n < kWarmUp + kSteady; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(seen[n].status, kFrameGood);
        ASSERT_EQ(seen[n].frameNumber, n);
        EXPECT_EQ(seen[n].bytes, ExpectedFrame(s, static_cast<std::uint32_t>(n)));
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, FwFramePoolSteady, ::testing::ValuesIn(kSteadyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FwFramePoolTest, ImagesTheApplicationHoldsGrowThePoolOnceAndStayIntact) {
    constexpr std::size_t kHeld = 2 * kInFlight + 2;
    ControlState s;
    OpenFor(1, s);
    s_held.SetLimit(kHeld);
    ASSERT_EQ(Start(&Hold), kCamSuccess);
    // The held images, and frames after them that go back at once.
    std::size_t frames = kHeld + 6;
    ASSERT_TRUE(StreamFrames(frames));
    const CvImagePool::Counts holding = camera->ImagePoolCounts();
    EXPECT_GE(holding.images, kHeld + 1);
    // Buffers went on being recycled while these were held: none was reused
    // under the application.
    s_held.SetLimit(0);
    const std::vector<CvExImage*> first = s_held.TakeAll();
    ASSERT_EQ(first.size(), kHeld);
    for (const CvExImage* image : first) ExpectFrame(*image, s);
    GiveBack(first);
    EXPECT_EQ(camera->ImagePoolCounts().images, holding.images);

    // The grown pool stays: more frames, then holding fewer than before
    // (whatever was in flight the first time), make no image or buffer.
    frames += 16;
    ASSERT_TRUE(StreamFrames(frames));
    s_held.SetLimit(kHeld - 2);
    frames += kHeld + 4;
    ASSERT_TRUE(StreamFrames(frames));
    const CvImagePool::Counts later = camera->ImagePoolCounts();
    EXPECT_EQ(later.imagesMade, holding.imagesMade);
    EXPECT_EQ(later.buffersAllocated, holding.buffersAllocated);
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);
    const std::vector<CvExImage*> second = s_held.TakeAll();
    EXPECT_EQ(second.size(), kHeld - 2);
    for (const CvExImage* image : second) ExpectFrame(*image, s);
    GiveBack(second);
}

TEST_F(FwFramePoolTest, ImagesGivenBackAfterTheCameraClosedOrWentAreFreed) {
    ControlState s;
    OpenFor(1, s);
    s_held.SetLimit(4);
    ASSERT_EQ(Start(&Hold), kCamSuccess);
    ASSERT_TRUE(StreamFrames(4));
    ASSERT_EQ(camera->StopStreamingImages(), kCamSuccess);
    const std::vector<CvExImage*> held = s_held.TakeAll();
    ASSERT_EQ(held.size(), 4u);

    // A closed camera keeps no frame memory: only the held images are left.
    ASSERT_EQ(camera->CloseCamera(), kCamSuccess);
    CvImagePool::Counts counts = camera->ImagePoolCounts();
    EXPECT_EQ(counts.kept, 0u);
    EXPECT_EQ(counts.images, held.size());
    camera->FreeImage(held[0]);
    counts = camera->ImagePoolCounts();
    EXPECT_EQ(counts.kept, 0u);
    EXPECT_EQ(counts.images, held.size() - 1);

    // The camera goes; its images are still whole and can still be given
    // back (as FreeImage does) or deleted. AddressSanitizer checks that
    // nothing is touched after it was freed and that nothing leaks.
    camera.reset();
    ExpectFrame(*held[1], s);
    CvImagePool::Release(held[1]);
    ExpectFrame(*held[2], s);
    delete held[2];
    CvImagePool::Release(held[3]);
}

TEST_F(FwFramePoolTest, SingleGrabsHandOutPooledImagesThatFreeImageRecycles) {
    ControlState s;
    OpenFor(2, s);
    for (int grab = 0; grab < 3; ++grab) {
        SCOPED_TRACE(grab);
        auto pending = std::async(std::launch::async, [this] {
            CvExImage* image = nullptr;
            const CameraStatus status = camera->GetOneImage(&image);
            return std::make_pair(status, image);
        });
        // The grab's thread starts the stream.
        StepStartedElsewhereUntil(
            [&] { return pending.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; });
        auto [status, grabbed] = pending.get();
        CvImageHandle image(grabbed);  // given back on every way out
        ASSERT_EQ(status, kCamSuccess);
        ASSERT_NE(image, nullptr);
        ExpectFrame(*image, s);
        ASSERT_TRUE(AllImagesBack(1));
        const CvImagePool::Counts held = camera->ImagePoolCounts();
        camera->FreeImage(image.release());
        const CvImagePool::Counts back = camera->ImagePoolCounts();
        // The grabbed image goes back to the pool, not away.
        EXPECT_EQ(back.images, held.images);
        EXPECT_EQ(back.kept, held.kept + 1);
        // Grabs do not add up: at most the images in flight and the one the
        // grab holds.
        EXPECT_LE(back.imagesMade, kInFlight + 1);
    }
}

}  // namespace
}  // namespace CV::testing

// Running a set-up pipeline allocates nothing once the frame's buffer is
// large enough: this program counts every allocation through the global
// operator new and malloc-backed sample buffers through the image record's
// capacity.
#include <gtest/gtest.h>

#include <algorithm>

#include "childdriver/image/cv_image_pipeline.h"
#include "common/testing/allocation_counter.h"

namespace CV {
namespace {

// Adds one to every sample, or passes the frame through.
class AddOne : public CvImageFilter {
public:
    explicit AddOne(bool passThrough) : m_passThrough(passThrough) {}
    FilterStatus Process(const CvInImageBufferStruct* in, CvOutImageBufferStruct* out) override {
        if (m_passThrough) return kFilterPassThrough;
        if (const FilterStatus room = CheckOutputCapacity(out, in->size); room != kFilterWrote) return room;
        for (std::uint32_t i = 0; i < in->size; ++i) out->data[i] = static_cast<std::uint8_t>(in->data[i] + 1);
        out->size = in->size;
        out->width = in->width;
        out->height = in->height;
        out->imageFormat = in->imageFormat;
        return kFilterWrote;
    }
    FilterStatus Init(std::uint32_t, std::uint32_t) override { return 0; }
    FilterStatus SetOutputFormat(std::uint32_t) override { return 0; }

private:
    bool m_passThrough;
};

TEST(CvImagePipelineAllocation, ProcessingFramesAllocatesNothing) {
    constexpr std::uint32_t kWidth = 64;
    constexpr std::uint32_t kHeight = 32;
    CvImagePipeline pipeline;
    pipeline.Setup(kWidth, kHeight);
    AddOne writer(false);
    AddOne passer(true);
    pipeline.AddFilter(&writer);
    pipeline.AddFilter(&passer);
    pipeline.AddFilter(&writer);

    std::uint8_t* buffer = CvExImage::AllocateBuffer(kWidth * kHeight);
    std::fill(buffer, buffer + kWidth * kHeight, std::uint8_t{0});
    CvExImage image(buffer, kWidth * kHeight, kWidth, kHeight, 8, 1000, 1.0, cvfmtMono8,
                    cvCameraImageFormatMonochrome, cvColourPatternRed, 0, false, 8, 0, 1, false, 1, 0, nullptr, true);
    void* const samples = image.GetImageData();

    orva::testing::AllocationCount count;
    bool allReady = true;
    for (int frame = 0; frame < 10; ++frame) {
        bool ready = false;
        const FilterStatus status = pipeline.ProcessImage(&image, &ready);
        allReady = allReady && status == kFilterWrote && ready;
    }
    const std::uint64_t allocations = count.Stop();

    EXPECT_TRUE(allReady);
    EXPECT_EQ(allocations, 0u) << "sizes: " << count.FirstSizes();
    EXPECT_EQ(image.GetImageData(), samples);  // the sample buffer was not reallocated either
    EXPECT_EQ(static_cast<std::uint8_t*>(image.GetImageData())[0], 20);
}

}  // namespace
}  // namespace CV

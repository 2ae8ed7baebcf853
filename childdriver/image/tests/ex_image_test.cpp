/*
 * Checks the image record on its own: a buffer of samples plus the facts that describe one frame.
 * The tests build a record with known values, call one operation and read the result back through
 * the getters. Three quantities are kept apart throughout: the recorded image size, the capacity
 * of the buffer, and whether the record owns that buffer. A resize or replacement that changes the
 * size moves the first two together, while the plain size setter changes the recorded size alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <numeric>
#include <type_traits>
#include <vector>

#include "childdriver/image/cv_ex_image.h"

namespace CV {
namespace {

int g_camera;  // stands for the camera object a frame names

// A record over an owned buffer holding 0, 1, 2, ... with every other member
// set to a distinct value.
std::unique_ptr<CvExImage> MakeImage(std::uint32_t size, bool owns = true, std::uint8_t* buffer = nullptr) {
    // Without a buffer the record gets a fresh one filled with a ramp, so a byte's value tells
    // which offset it came from. A buffer that is passed in keeps its contents, and the caller
    // must then pass its true size.
    if (buffer == nullptr) {
        buffer = CvExImage::AllocateBuffer(size);
        for (std::uint32_t i = 0; i < size; ++i) buffer[i] = static_cast<std::uint8_t>(i);
    }
    return std::make_unique<CvExImage>(buffer, size, 640, 480, 12, 123456789012ULL, 1.5, cvfmtBayer16,
                                       cvCameraImageFormatBayer, cvColourPatternBayerGB, cvColourPatternGreen,
                                       true, 8, 3, 2, true, 4711, 19, &g_camera, owns);
}

// Copies as many bytes as the record claims to hold, so the recorded size must not exceed the
// buffer when this is called. The copy stays valid after the record reallocates.
std::vector<std::uint8_t> Samples(const CvExImage& image) {
    const auto* p = static_cast<const std::uint8_t*>(image.GetImageData());
    return {p, p + image.GetImageSize()};
}

TEST(CvExImage, ConstructorArgumentsReachTheirGetters) {
    auto image = MakeImage(16);
    EXPECT_NE(image->GetImageData(), nullptr);
    EXPECT_EQ(image->GetImageSize(), 16u);
    EXPECT_EQ(image->GetWidth(), 640u);
    EXPECT_EQ(image->GetHeight(), 480u);
    EXPECT_EQ(image->GetBitDepth(), 12);
    EXPECT_EQ(image->GetExposure(), 123456789012ULL);
    EXPECT_EQ(image->GetGain(), 1.5);
    EXPECT_EQ(image->GetImageFormat(), cvfmtBayer16);
    EXPECT_EQ(image->GetCameraImageFormat(), cvCameraImageFormatBayer);
    EXPECT_EQ(image->GetColourPattern(), cvColourPatternBayerGB);
    EXPECT_EQ(image->GetRGBFilterStartColour(), cvColourPatternGreen);
    EXPECT_TRUE(image->IsBigEndian());
    // Model 8, number 3 and binning mode 2 differ from each other, so two swapped constructor
    // arguments would show up here.
    EXPECT_EQ(image->GetCameraModel(), 8);
    EXPECT_EQ(image->GetCameraNumber(), 3);
    EXPECT_EQ(image->GetSymmetricalBinningMode(), 2);
    EXPECT_TRUE(image->IsRTV());
    EXPECT_EQ(image->GetRollingFrameNumber(), 4711);
    EXPECT_EQ(image->GetErrorCode(), 19);
    EXPECT_EQ(image->GetCamera(), &g_camera);
    EXPECT_TRUE(image->OwnsBuffer());
    EXPECT_EQ(image->GetBufferCapacity(), 16u);
}

TEST(CvExImage, FillsAFilterInputRecord) {
    auto image = MakeImage(16);
    CvInImageBufferStruct in;
    image->FillInImageBuffer(in);
    EXPECT_EQ(in.data, image->GetImageData());
    EXPECT_EQ(in.size, 16u);
    EXPECT_EQ(in.width, 640u);
    EXPECT_EQ(in.height, 480u);
    EXPECT_EQ(in.bitDepth, 12u);
    EXPECT_EQ(in.colourPattern, cvColourPatternBayerGB);
    EXPECT_EQ(in.imageFormat, cvfmtBayer16);
    EXPECT_EQ(in.filterColour, cvColourPatternBayerGB);  // the colour pattern again
    EXPECT_EQ(in.symmetricalBinningMode, 2u);
    EXPECT_TRUE(in.rtv);
    EXPECT_EQ(in.camera, &g_camera);
}

TEST(CvExImage, SettersChangeOnlyTheirMember) {
    auto image = MakeImage(16);
    void* const data = image->GetImageData();
    image->SetImageFormat(cvfmtRgbx32);
    image->SetWidth(1024);
    image->SetHeight(768);
    // Goes below the 16 bytes allocated, which lets the capacity check further down tell the
    // recorded size from the buffer's.
    image->SetImageSize(4);
    image->SetCameraImageFormat(cvCameraImageFormatRGBFilterWheel);
    EXPECT_EQ(image->GetImageFormat(), cvfmtRgbx32);
    EXPECT_EQ(image->GetWidth(), 1024u);
    EXPECT_EQ(image->GetHeight(), 768u);
    EXPECT_EQ(image->GetImageSize(), 4u);
    EXPECT_EQ(image->GetCameraImageFormat(), cvCameraImageFormatRGBFilterWheel);
    // The recorded size changed, not the buffer.
    EXPECT_EQ(image->GetImageData(), data);
    EXPECT_EQ(image->GetBufferCapacity(), 16u);
    EXPECT_EQ(image->GetBitDepth(), 12);
}

TEST(CvExImage, WidthAndHeightSettersTakeSixteenBits) {
    // A width of 70000 cannot be set: the argument is 16 bits wide.
    static_assert(std::is_same_v<decltype(&CvExImage::SetWidth), void (CvExImage::*)(std::uint16_t)>);
    // The checks on the setter types run at compile time: widening the parameter stops the build
    // instead of failing a run.
    static_assert(std::is_same_v<decltype(&CvExImage::SetHeight), void (CvExImage::*)(std::uint16_t)>);
    auto image = MakeImage(4);
    image->SetWidth(65535);
    EXPECT_EQ(image->GetWidth(), 65535u);
}

TEST(CvExImage, BytesPerPixelOfTheColourOutputFormats) {
    // The position in the table is the format number, so formats 6, 8 and 12 take 3 bytes per
    // pixel and format 7 takes 6. Entries of 0 stand for numbers without a colour output size.
    const std::uint32_t expected[] = {0, 0, 0, 0, 0, 0, 3, 6, 3, 4, 6, 4, 3, 4, 0};
    for (std::uint32_t format = 0; format < std::size(expected); ++format) {
        EXPECT_EQ(CvExImage::ImageFormatByteSize(format), expected[format]) << "format " << format;
    }
    // A number far outside the table must also answer 0 and not index past anything.
    EXPECT_EQ(CvExImage::ImageFormatByteSize(0xFFFFFFFF), 0u);
}

TEST(CvExImage, ResizeBufferKeepsTheFrameAndZeroesTheTail) {
    // The pairs cover growing, shrinking, shrinking to nothing and growing from nothing.
    struct Case {
        std::uint32_t from;
        std::uint32_t to;
    } cases[] = {{12, 20}, {20, 12}, {12, 0}, {0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.from << " -> " << c.to);
        auto image = MakeImage(c.from);
        // Taken before the resize, because the old buffer may be gone afterwards.
        const std::vector<std::uint8_t> before = Samples(*image);
        image->ResizeBuffer(c.to);
        // Has to stop the test on failure, since the loop below indexes the copied samples up to
        // the new size.
        ASSERT_EQ(image->GetImageSize(), c.to);
        EXPECT_EQ(image->GetBufferCapacity(), c.to);
        const std::vector<std::uint8_t> after = Samples(*image);
        for (std::uint32_t i = 0; i < c.to; ++i) {
            // For 12 -> 20, bytes 0 to 11 must match the old frame and bytes 12 to 19 must be
            // zero. For 20 -> 12 the second branch is not reached.
            EXPECT_EQ(after[i], i < c.from ? before[i] : 0) << "byte " << i;
        }
    }
}

TEST(CvExImage, ResizeBufferToTheCurrentSizeChangesNothing) {
    auto image = MakeImage(12);
    void* const data = image->GetImageData();
    image->ResizeBuffer(12);
    EXPECT_EQ(image->GetImageData(), data);
    EXPECT_EQ(image->GetImageSize(), 12u);
}

TEST(CvExImage, ResizeKeepsOnlyBytesTheBufferHolds) {
    // A recorded size beyond the buffer must not make the resize read past it.
    auto image = MakeImage(4);
    // The record now claims 6 bytes over a buffer of 4.
    image->SetImageSize(6);
    image->ResizeBuffer(8);
    // Bytes 4 and 5 are zero although the old recorded size covered them: the copy is bounded by
    // the capacity, not by the claim.
    EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{0, 1, 2, 3, 0, 0, 0, 0}));
}

TEST(CvExImage, ReplaceImageBufferWithCopiesTheNewSamples) {
    auto image = MakeImage(4);
    const std::uint8_t samples[] = {9, 8, 7, 6, 5, 4};
    image->ReplaceImageBufferWith(samples, 6);
    EXPECT_EQ(image->GetImageSize(), 6u);
    EXPECT_EQ(image->GetBufferCapacity(), 6u);
    EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{9, 8, 7, 6, 5, 4}));

    // Samples taken from the record's own buffer are copied before it goes.
    image->ReplaceImageBufferWith(static_cast<std::uint8_t*>(image->GetImageData()) + 2, 3);
    // The buffer held 9, 8, 7, 6, 5, 4, so three bytes from offset 2 are 7, 6, 5. Freeing the old
    // buffer before copying would read released memory.
    EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{7, 6, 5}));
}

// Equal sizes make the call a no-op, even though the samples passed in differ. A caller that wants
// new samples of the same size in the record cannot get them this way.
TEST(CvExImage, ReplaceImageBufferWithTheCurrentSizeLeavesTheSamples) {
    auto image = MakeImage(4);
    const std::uint8_t samples[] = {9, 9, 9, 9};
    image->ReplaceImageBufferWith(samples, 4);
    EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{0, 1, 2, 3}));
}

TEST(CvExImage, ABorrowedBufferIsNeverFreedOrReallocated) {
    std::vector<std::uint8_t> callers = {1, 2, 3, 4};
    {
        auto image = MakeImage(4, false, callers.data());
        image->ResizeBuffer(6);
        // Growing has to move to a new buffer, because the caller's vector cannot be reallocated
        // by the record.
        EXPECT_NE(image->GetImageData(), callers.data());
        EXPECT_TRUE(image->OwnsBuffer());  // the grown copy is the record's own
        EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{1, 2, 3, 4, 0, 0}));
    }
    {
        auto image = MakeImage(4, false, callers.data());
        const std::uint8_t samples[] = {7, 7};
        // Replacing takes the same route as growing: the record lets go of the borrowed buffer
        // without freeing it and works on a copy.
        image->ReplaceImageBufferWith(samples, 2);
        EXPECT_EQ(Samples(*image), (std::vector<std::uint8_t>{7, 7}));
    }
    // Checked after both records are destroyed, so neither the operations nor the destructors may
    // have touched the vector.
    EXPECT_EQ(callers, (std::vector<std::uint8_t>{1, 2, 3, 4}));
}

TEST(CvExImage, DestroyingARecordThatDoesNotOwnItsBufferLeavesItAllocated) {
    std::uint8_t* buffer = CvExImage::AllocateBuffer(8);
    std::memset(buffer, 5, 8);
    // The record lives for this one statement, so its destructor has run before the buffer is used
    // again.
    MakeImage(8, false, buffer).reset();
    // Still ours to use and to free (the sanitizer reports a use after free).
    buffer[7] = 6;
    EXPECT_EQ(buffer[0], 5);
    CvExImage::FreeBuffer(buffer);
}

}  // namespace
}  // namespace CV

// The frame fill: the record's fields from an image, the code tables, and
// the buffer bound; and the way back, a frame record handed to the filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "childdriver/api/frame_buffers.h"
#include "childdriver/api/frame_fill.h"

namespace CV::testing {
namespace {

constexpr std::uint32_t kWidth = 4;
constexpr std::uint32_t kHeight = 3;
constexpr std::uint32_t kBytes = kWidth * kHeight;

// An image whose samples count up from 1 to 12, so each copied byte shows its position and none
// equals the 0xCD fill of Buffer. The arguments left variable are the ones the tests map: colour
// pattern, error code and format.
struct Image {
    explicit Image(std::uint16_t colourPattern = 0, std::uint16_t errorCode = 0, std::uint32_t format = 2) {
        for (std::uint32_t i = 0; i < kBytes; ++i) samples[i] = static_cast<std::uint8_t>(i + 1);
        image = std::make_unique<CvExImage>(
            samples.data(), kBytes, kWidth, kHeight, 8, 1000, 1.0, format, cvCameraImageFormatMonochrome,
            static_cast<CvColourPatternEnum>(colourPattern), 0, false, 13, 0, 2, true, 77, errorCode,
            nullptr, false);
    }
    // Sized here, before the constructor body writes through the index. Declared ahead of image,
    // so the samples are destroyed after the image that was built on their address.
    std::vector<std::uint8_t> samples = std::vector<std::uint8_t>(kBytes);
    std::unique_ptr<CvExImage> image;
};

// A frame record with 8 bytes of storage past the stated bufferSize, all 0xCD, so a write beyond
// the bound lands in owned memory and shows up. The record points into bytes, so a copy would
// still name the original's storage.
struct Buffer {
    explicit Buffer(std::uint32_t size) : bytes(size + 8, 0xCD) {
        frame.pBuffer = bytes.data();
        frame.bufferSize = size;
    }
    std::vector<std::uint8_t> bytes;
    Orva_Frame frame{};
};

TEST(FrameFill, FillsEveryFieldFromTheImage) {
    Image in;
    Buffer out(kBytes);
    // The reserved words stay as the caller had them.
    out.frame.reserved11 = 0xA11;
    out.frame.reserved15 = 0xA15;
    out.frame.reserved16 = 0xA16;
    // Word 2 leaves the format to the image, which also has 2; the next test tells the two sources
    // apart.
    FillFrame(0x1234, 2, *in.image, out.frame);
    EXPECT_TRUE(std::equal(in.samples.begin(), in.samples.end(), out.bytes.begin()));
    EXPECT_TRUE(std::all_of(out.bytes.begin() + kBytes, out.bytes.end(), [](auto b) { return b == 0xCD; }));
    const Orva_Frame& f = out.frame;
    EXPECT_EQ(f.format, 2u);
    EXPECT_EQ(f.width, kWidth);
    EXPECT_EQ(f.height, kHeight);
    EXPECT_EQ(f.size, kBytes);
    EXPECT_EQ(f.bitDepth, 8);
    EXPECT_EQ(f.frameNumber, 77);
    EXPECT_EQ(f.errorCode, 0u);
    EXPECT_EQ(f.timeStamp, 0u);
    EXPECT_EQ(f.cameraHandle, 0x1234u);
    EXPECT_EQ(f.binningMode, 2u);
    EXPECT_EQ(f.isRtv, 1u);
    EXPECT_EQ(f.driverIndex, 1u);
    EXPECT_EQ(f.reserved11, 0xA11u);
    EXPECT_EQ(f.reserved15, 0xA15u);
    EXPECT_EQ(f.reserved16, 0xA16u);
}

TEST(FrameFill, RawFormatWordsNameTheFormatElseTheImageDoes) {
    // The image's format 9 differs from each word tried, so the result shows its source: 0 and 1
    // are taken as given, while 2 and 6 yield 9.
    for (const auto& [word, expected] : {std::pair{0u, 0u}, {1u, 1u}, {2u, 9u}, {6u, 9u}}) {
        Image in(0, 0, 9);
        Buffer out(kBytes);
        FillFrame(1, word, *in.image, out.frame);
        EXPECT_EQ(out.frame.format, expected) << word;
    }
}

TEST(FrameFill, ColourPatternsAndImageErrorsMapToTheFramesCodes) {
    // Only 6, 7 and 8 give a non-zero Bayer code. A 0 may come from pattern 5 or from one outside
    // the range, such as 0 or 9, but colourPattern keeps the number unchanged.
    const std::pair<std::uint16_t, std::uint32_t> patterns[] = {{0, 0}, {5, 0}, {6, 1}, {7, 2}, {8, 3}, {9, 0}};
    for (const auto& [pattern, bayer] : patterns) {
        Image in(pattern);
        Buffer out(kBytes);
        FillFrame(1, 2, *in.image, out.frame);
        EXPECT_EQ(out.frame.bayerPattern, bayer) << pattern;
        EXPECT_EQ(out.frame.colourPattern, pattern);
    }
    // The codes follow no arithmetic rule, and errors outside 18 to 21 count as no error. Input 26
    // gives 0 even though 26 is the code for error 18.
    const std::pair<std::uint16_t, std::uint32_t> errors[] = {
        {0, 0}, {17, 0}, {18, 26}, {19, 25}, {20, 18}, {21, 23}, {22, 0}, {26, 0}};
    for (const auto& [error, code] : errors) {
        Image in(0, error);
        Buffer out(kBytes);
        FillFrame(1, 2, *in.image, out.frame);
        EXPECT_EQ(out.frame.errorCode, code) << error;
    }
}

TEST(FrameFill, AnImageLargerThanTheBufferIsNotCopied) {
    Image in;
    // One byte short: 11 against an image of 12. The storage is 19 bytes, so even a full copy
    // would stay inside it and be seen by the check below.
    Buffer out(kBytes - 1);
    FillFrame(1, 2, *in.image, out.frame);
    EXPECT_EQ(out.frame.errorCode, cverrBufferTooSmall);
    EXPECT_EQ(out.frame.size, 0u);  // the buffer holds no pixels
    EXPECT_EQ(out.frame.width, kWidth);
    EXPECT_TRUE(std::all_of(out.bytes.begin(), out.bytes.end(), [](auto b) { return b == 0xCD; }));
    // No buffer at all: the same, and nothing written anywhere.
    Orva_Frame none{};
    // 1000 bytes would hold the 12 of the image, so the null pointer alone causes the refusal.
    none.bufferSize = 1000;
    FillFrame(1, 2, *in.image, none);
    EXPECT_EQ(none.errorCode, cverrBufferTooSmall);
    EXPECT_EQ(none.size, 0u);
}

TEST(FrameToFilterInput, FillsEveryFieldFromTheFrameRecord) {
    std::vector<std::uint8_t> pixels(kBytes, 7);
    Orva_Frame frame{};
    frame.pBuffer = pixels.data();
    // Larger than size, so the expected 12 shows that the filter input takes the image's size and
    // not the buffer's capacity.
    frame.bufferSize = kBytes + 100;
    frame.size = kBytes;
    frame.width = kWidth;
    frame.height = kHeight;
    frame.bitDepth = 12;
    frame.format = 0xABCD0005;  // only the low 16 bits name the format
    frame.colourPattern = 6;
    frame.binningMode = 2;
    // Non-zero only above the low byte: narrowing to 8 bits would turn it into false.
    frame.isRtv = 0x100;
    frame.cameraHandle = 0;  // names no camera

    // Frame Bayer patterns 0 to 3 are the colour patterns 5 to 8.
    const std::pair<std::uint32_t, std::uint32_t> patterns[] = {
        {0, 5}, {1, 6}, {2, 7}, {3, 8}, {4, 0}, {9, 0}, {0xFFFFFFFF, 0}};
    // Bayer values past 3 give colour pattern 0. The colourPattern of 6 stays fixed through the
    // loop and must reach filterColour whatever the Bayer value is.
    for (const auto& [bayer, colour] : patterns) {
        SCOPED_TRACE(bayer);
        frame.bayerPattern = bayer;
        CvInImageBufferStruct in;
        // A stale non-null pointer, so the null expected below must have been written by the call.
        in.camera = &frame;  // overwritten
        FillInBufferFromFrame(frame, in);
        EXPECT_EQ(in.colourPattern, colour);
        EXPECT_EQ(in.data, pixels.data());
        EXPECT_EQ(in.size, kBytes);
        EXPECT_EQ(in.width, kWidth);
        EXPECT_EQ(in.height, kHeight);
        EXPECT_EQ(in.bitDepth, 12u);
        EXPECT_EQ(in.imageFormat, 5u);
        EXPECT_EQ(in.filterColour, 6u);
        EXPECT_EQ(in.symmetricalBinningMode, 2u);
        EXPECT_TRUE(in.rtv);
        EXPECT_EQ(in.camera, nullptr);
    }
    frame.isRtv = 0;
    CvInImageBufferStruct in;
    FillInBufferFromFrame(frame, in);
    EXPECT_FALSE(in.rtv);
}

}  // namespace
}  // namespace CV::testing

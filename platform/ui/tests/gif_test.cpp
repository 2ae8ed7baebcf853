// GIF decoding: frames composed as shown (partial frames, transparency,
// disposal, interlacing), delays and looping; cut, foreign and oversized
// data refused.
#include "platform/ui/gif.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/gif_maker.h"

namespace orva::ui::test {
namespace {

constexpr std::uint32_t kRed = 0xFFFF0000u;
constexpr std::uint32_t kGreen = 0xFF00FF00u;
constexpr std::uint32_t kBlue = 0xFF0000FFu;
constexpr std::uint32_t kClear = 0;

TEST(GifDecode, FramesAreComposedAsShown) {
    struct Case {
        const char* name;
        int disposal;  // of the patch frame
        // pixels (1,1), (2,1), (1,2) of the third frame, which draws nothing
        std::uint32_t third[3];
    };
    const Case cases[] = {
        {"kept", DISPOSE_DO_NOT, {kRed, kBlue, kBlue}},
        {"restored to background", DISPOSE_BACKGROUND, {kClear, kClear, kClear}},
        {"restored to previous", DISPOSE_PREVIOUS, {kRed, kRed, kRed}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifMakerFrame empty = PatchFrame(DISPOSAL_UNSPECIFIED);
        empty.indices = {0, 0, 0, 0};
        const auto data = MakeGif(4, 3, {SolidFrame(4, 3, 1, 10), PatchFrame(c.disposal), empty}, true);
        const auto gif = DecodeGif(data);
        ASSERT_TRUE(gif);
        EXPECT_EQ(gif->width, 4);
        EXPECT_EQ(gif->height, 3);
        EXPECT_TRUE(gif->loops);
        ASSERT_EQ(gif->frames.size(), 3u);
        EXPECT_EQ(gif->frames[0].delayMillis, 100u);
        EXPECT_EQ(gif->frames[1].delayMillis, 50u);
        const auto& second = gif->frames[1].pixels;
        EXPECT_EQ(second[1 * 4 + 1], kRed) << "transparent pixel keeps what was there";
        EXPECT_EQ(second[1 * 4 + 2], kBlue);
        EXPECT_EQ(second[2 * 4 + 2], kBlue);
        EXPECT_EQ(second[0], kRed) << "outside the patch";
        const auto& third = gif->frames[2].pixels;
        EXPECT_EQ(third[1 * 4 + 1], c.third[0]);
        EXPECT_EQ(third[1 * 4 + 2], c.third[1]);
        EXPECT_EQ(third[2 * 4 + 1], c.third[2]);
        EXPECT_EQ(third[0], kRed);
    }
}

TEST(GifDecode, InterlacedRowsLandInPlace) {
    GifMakerFrame f = SolidFrame(1, 10, 0, 0);
    for (int y = 0; y < 10; ++y)
        f.indices[static_cast<std::size_t>(y)] = static_cast<std::uint8_t>(y % 4);
    f.interlace = true;
    const auto gif = DecodeGif(MakeGif(1, 10, {f}, false));
    ASSERT_TRUE(gif);
    EXPECT_FALSE(gif->loops);
    const std::uint32_t colours[4] = {0xFF000000u, kRed, kGreen, kBlue};
    for (int y = 0; y < 10; ++y)
        EXPECT_EQ(gif->frames[0].pixels[static_cast<std::size_t>(y)], colours[y % 4]) << y;
}

TEST(GifDecode, BadDataIsRefused) {
    const auto whole = MakeGif(4, 3, {SolidFrame(4, 3, 1, 10), SolidFrame(4, 3, 2, 20)}, true);
    ASSERT_TRUE(DecodeGif(whole));
    // Every cut is refused and never read past its end.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + static_cast<long>(size));
        EXPECT_FALSE(DecodeGif(cut)) << size;
    }
    const std::vector<std::uint8_t> foreign = {'P', 'N', 'G', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_FALSE(DecodeGif(foreign));
    // A header and trailer without frames.
    auto noFrames = MakeGif(4, 3, {}, false);
    EXPECT_FALSE(DecodeGif(noFrames));
    // A screen above the limit is refused before anything is allocated.
    auto huge = whole;
    huge[6] = huge[7] = huge[8] = huge[9] = 0xFF;
    EXPECT_FALSE(DecodeGif(huge));
    // So is a frame above it on a small screen, before its rows are decoded.
    auto bigFrame = MakeGif(4, 3, {SolidFrame(4, 3, 1, 10)}, false);
    ASSERT_TRUE(DecodeGif(bigFrame));
    const std::size_t afterMap = 13 + 3 * 4;  // header, screen, four-colour map
    const std::size_t control = 8;            // the graphic control extension
    ASSERT_EQ(bigFrame[afterMap + control], 0x2C);
    for (std::size_t i = 5; i < 9; ++i) bigFrame[afterMap + control + i] = 0xFF;
    EXPECT_FALSE(DecodeGif(bigFrame));
}

}  // namespace
}  // namespace orva::ui::test

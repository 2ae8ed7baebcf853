// Resource 103: a 20 x 20 animated GIF of several frames, each with a delay,
// looping; no other number or type is found. The frame reader refuses what is
// no GIF.
#include "switcher/resources.h"

#include <gtest/gtest.h>

#include <vector>

#include "switcher/gif_frames.h"

namespace orva::switcher {
namespace {

TEST(Resources, BusyPictureIsALoopingTwentyByTwentyAnimation) {
    const auto gif = ReadGifFrames(FindResource(kBusyPicture, "GIF"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 20);
    EXPECT_EQ(gif->height, 20);
    EXPECT_GE(gif->delaysMillis.size(), 4u);
    for (std::uint32_t delay : gif->delaysMillis) EXPECT_EQ(delay, 100u);
    EXPECT_TRUE(gif->loops);

    EXPECT_TRUE(FindResource(kBusyPicture, "gif").empty());
    EXPECT_TRUE(FindResource(104, "GIF").empty());
}

TEST(GifFrames, CutOrForeignDataIsRefused) {
    const auto whole = FindResource(kBusyPicture, "GIF");
    // Every cut of the picture is refused, never read past its end.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(ReadGifFrames(whole.first(size))) << size;
    }
    std::vector<std::uint8_t> bad(whole.begin(), whole.end());
    bad[0] = 'J';
    EXPECT_FALSE(ReadGifFrames(bad));
    const std::uint8_t noFrames[] = {'G', 'I', 'F', '8', '9', 'a', 20, 0, 20, 0, 0, 0, 0, 0x3B};
    EXPECT_FALSE(ReadGifFrames(noFrames));
}

}  // namespace
}  // namespace orva::switcher

// Resource 103: a 20 x 20 animated GIF of several frames, each with a delay,
// looping; no other number or type is found. The frame reader refuses what is
// no GIF.
#include "switcher/resources.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/gif.h"

namespace orva::switcher {
namespace {

TEST(Resources, BusyPictureIsALoopingTwentyByTwentyAnimation) {
    const auto gif = ui::DecodeGif(FindResource(kBusyPicture, "GIF"));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 20);
    EXPECT_EQ(gif->height, 20);
    EXPECT_GE(gif->frames.size(), 4u);
    for (const ui::GifFrame& frame : gif->frames) EXPECT_EQ(frame.delayMillis, 100u);
    EXPECT_TRUE(gif->loops);

    EXPECT_TRUE(FindResource(kBusyPicture, "gif").empty());
    EXPECT_TRUE(FindResource(104, "GIF").empty());
}

TEST(Resources, CutOrForeignBusyPictureIsRefused) {
    const auto whole = FindResource(kBusyPicture, "GIF");
    // Every cut of the picture is refused, never read past its end.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        EXPECT_FALSE(ui::DecodeGif(whole.first(size))) << size;
    }
    std::vector<std::uint8_t> bad(whole.begin(), whole.end());
    bad[0] = 'J';
    EXPECT_FALSE(ui::DecodeGif(bad));
    const std::uint8_t noFrames[] = {'G', 'I', 'F', '8', '9', 'a', 20, 0, 20, 0, 0, 0, 0, 0x3B};
    EXPECT_FALSE(ui::DecodeGif(noFrames));
}

}  // namespace
}  // namespace orva::switcher

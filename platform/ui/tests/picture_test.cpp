// CPictureEx: a two-frame picture (delays 100 and 200 ms) played on the
// virtual clock, drawn into its window; unloading and destruction stop the
// player; a missing resource is refused.
#include "platform/ui/picture_ex.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/gif_maker.h"
#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// Plays a small two-frame picture on a clock that moves only when a test advances it, so each
// frame change can be checked to the millisecond. The fixture registers the picture in a module
// and supplies a visible parent window. A picture control is created under that parent, loads the
// resource by number and type, and starts playing with Draw, which needs both a loaded picture and
// a window. Pixels are read after the queues are drained, because a frame change reaches the
// surface through a paint.
constexpr UINT kPictureResource = 163;
constexpr COLORREF kFrame0 = RGB(255, 0, 0);
constexpr COLORREF kFrame1 = RGB(0, 0, 255);

class PictureTest : public UiTest {
protected:
    PictureTest() : module_("pictures") {
        // Frame delays in a GIF are counted in hundredths of a second, so 10 and 20 become 100 and
        // 200 ms.
        module_.AddResource(
            kPictureResource, "GIF",
            MakeGif(8, 6, {SolidFrame(8, 6, 1, 10), SolidFrame(8, 6, 3, 20)}, true));
        CreateParams p;
        p.style = WS_POPUP | WS_VISIBLE;
        p.rect = {0, 0, 60, 40};
        EXPECT_TRUE(parent_.CreateEx(p));
    }
    ~PictureTest() override { parent_.DestroyWindow(); }

    // Pixel 3,3 is inside the 8 by 6 picture, so its colour tells which frame is drawn, or the
    // background when there is none.
    COLORREF Shown(CPictureEx& picture) {
        driver_.DrainQueues();
        return picture.GetSurface().Pixel(3, 3);
    }

    Module module_;
    Window parent_;
};

TEST_F(PictureTest, PlaysItsFramesWithTheirDelays) {
    CPictureEx picture(module_);
    ASSERT_TRUE(picture.Create("", SS_OWNERDRAW | WS_VISIBLE, {5, 5, 25, 25}, &parent_, 1138));
    ASSERT_TRUE(picture.Load(kPictureResource));
    EXPECT_EQ(picture.FrameCount(), 2u);
    EXPECT_EQ(picture.GetPictureSize(), (Size{8, 6}));
    ASSERT_TRUE(picture.Draw());
    EXPECT_TRUE(picture.IsPlaying());
    EXPECT_EQ(Shown(picture), kFrame0);
    // Outside the picture the control keeps its background.
    EXPECT_EQ(picture.GetSurface().Pixel(15, 15), picture.BackgroundColor());

    // Frame 0 holds through 99 ms and gives way at 100. Frame 1 then lasts 200 ms, so the picture
    // is back at frame 0 at 300 and at frame 1 again at 400.
    driver_.AdvanceClock(99);
    EXPECT_EQ(Shown(picture), kFrame0);
    driver_.AdvanceClock(1);
    EXPECT_EQ(picture.CurrentFrame(), 1u);
    EXPECT_EQ(Shown(picture), kFrame1);
    driver_.AdvanceClock(199);
    EXPECT_EQ(Shown(picture), kFrame1);
    driver_.AdvanceClock(1);
    EXPECT_EQ(Shown(picture), kFrame0);
    driver_.AdvanceClock(100);
    EXPECT_EQ(Shown(picture), kFrame1);

    picture.UnLoad();
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_FALSE(picture.IsPlaying());
    // 500 ms is longer than a full round of 300 ms, so a player still running would have drawn a
    // frame again.
    driver_.AdvanceClock(500);
    EXPECT_EQ(Shown(picture), picture.BackgroundColor());
    picture.DestroyWindow();
}

TEST_F(PictureTest, DestructionWhilePlayingStopsThePlayer) {
    {
        auto picture = std::make_unique<CPictureEx>(module_);
        ASSERT_TRUE(picture->Create("", WS_VISIBLE, {0, 0, 20, 20}, &parent_, 1188));
        ASSERT_TRUE(picture->Load(kPictureResource));
        ASSERT_TRUE(picture->Draw());
        // Moves to the second frame first, which proves the player was running when the window is
        // destroyed.
        driver_.AdvanceClock(100);
        EXPECT_EQ(picture->CurrentFrame(), 1u);
        picture->DestroyWindow();
        EXPECT_FALSE(picture->IsPlaying());
    }
    {
        // The object goes while its window still plays.
        auto picture = std::make_unique<CPictureEx>(module_);
        ASSERT_TRUE(picture->Create("", WS_VISIBLE, {0, 0, 20, 20}, &parent_, 1188));
        ASSERT_TRUE(picture->Load(kPictureResource));
        ASSERT_TRUE(picture->Draw());
    }
    // Both pictures are gone by now. The clock passes more than three full rounds, so a timer left
    // behind would fire here.
    driver_.AdvanceClock(1000);
    EXPECT_TRUE(driver_.DrainQueues());
}

TEST_F(PictureTest, MissingOrForeignResourcesAreRefused) {
    CPictureEx picture(module_);
    ASSERT_TRUE(picture.Create("", WS_VISIBLE, {0, 0, 20, 20}, &parent_, 1138));
    // Three ways to fail: no resource with this number, a known number under another type, and
    // then a resource holding only the six signature bytes of a GIF with no image after them.
    EXPECT_FALSE(picture.Load(165));
    EXPECT_FALSE(picture.Load(kPictureResource, "PNG"));
    module_.AddResource(165, "GIF", {'G', 'I', 'F', '8', '9', 'a'});
    EXPECT_FALSE(picture.Load(165));
    EXPECT_FALSE(picture.IsLoaded());
    EXPECT_FALSE(picture.Draw());
    // Without a window nothing plays.
    CPictureEx unplaced(module_);
    // Loading needs no window, but drawing does.
    EXPECT_TRUE(unplaced.Load(kPictureResource));
    EXPECT_FALSE(unplaced.Draw());
    picture.DestroyWindow();
}

}  // namespace
}  // namespace orva::ui::test

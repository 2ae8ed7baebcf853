// The cube-root logarithmic slider on a real trackbar: its track, the thumb
// for given values, and the value where a user leaves the thumb.
#include "capture/display/cube_log_slider.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/ui/constants.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"

namespace orva::capture {
namespace {

using namespace orva::ui;

constexpr UINT kSlider = 1047;

const ui::DialogTemplate kPanel{"Colour scales", WS_POPUP | WS_VISIBLE, 0, {}, 0, 0, 200, 60, {}};

class CubeLogSlider : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(panel_.CreateIndirect(kPanel));
        ASSERT_TRUE(slider_.Create(WS_CHILD | WS_VISIBLE, Rect{5, 5, 185, 25}, &panel_, kSlider));
    }

    ui::testing::ScriptedHost host_;
    ui::testing::Driver driver_;
    ui::Dialog panel_;
    CCubeLogSliderCtrl slider_;
};

TEST_F(CubeLogSlider, TrackRunsBetweenThePositionsOfTheRange) {
    struct Case {
        double minimum, maximum;
        int low, high;
    };
    const Case cases[] = {
        {0.01, 100.0, -1259, 1260},
        {0.0, 100.0, 0, 1260},  // a minimum of 0 stands at position 0
        {-3.0, 0.5, 0, 0},      // clamped to 0 and 1
        {1.0, 10.0, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.minimum);
        slider_.SetRange(c.minimum, c.maximum);
        EXPECT_EQ(slider_.GetRangeMin(), c.low);
        EXPECT_EQ(slider_.GetRangeMax(), c.high);
        EXPECT_EQ(slider_.GetPageSize(), 100);
        EXPECT_EQ(slider_.GetLineSize(), 100);
    }
}

TEST_F(CubeLogSlider, ThumbStandsAtTheValuesPosition) {
    slider_.SetRange(0.01, 100.0);
    struct Case {
        double value;
        int position;
    };
    const Case cases[] = {{100.0, 1260}, {0.01, -1259}, {1.0, 0}, {1000.0, 1260}, {-1.0, -1259}};
    for (const Case& c : cases) {
        slider_.SetValue(c.value);
        EXPECT_EQ(slider_.GetPos(), c.position) << c.value;
    }
    slider_.SetValue(2.5);
    EXPECT_NEAR(slider_.GetValue(), 2.5, 2.5 * 0.01);
}

TEST_F(CubeLogSlider, ValueFollowsTheThumbTheUserMoved) {
    slider_.SetRange(0.01, 100.0);
    slider_.SetValue(1.0);
    ASSERT_TRUE(driver_.DragThumb(panel_.GetHwnd(), kSlider, {500, 1000}));
    driver_.DrainQueues();
    EXPECT_DOUBLE_EQ(slider_.GetValue(), 10.0);
    ASSERT_TRUE(driver_.Scroll(panel_.GetHwnd(), kSlider, TB_PAGEUP));
    driver_.DrainQueues();
    EXPECT_EQ(slider_.GetPos(), 900);
    EXPECT_DOUBLE_EQ(slider_.GetValue(), std::pow(10.0, 0.9 * 0.9 * 0.9));
    ASSERT_TRUE(driver_.DragThumb(panel_.GetHwnd(), kSlider, {5000}));
    driver_.DrainQueues();
    EXPECT_DOUBLE_EQ(slider_.GetValue(), 100.0) << "the value stays within the range";
}

}  // namespace
}  // namespace orva::capture

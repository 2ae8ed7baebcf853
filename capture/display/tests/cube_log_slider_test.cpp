// The cube-log slider on the framework's trackbar: its range, the positions
// of values and the values of positions the user drags to.
#include "capture/display/cube_log_slider.h"

#include <gtest/gtest.h>

namespace orva::capture {
namespace {

// Runs a cube-log slider as a child of a real window and checks both directions of its mapping, in
// which position p stands for 10 to the power (p / 1000) cubed. The parent is created first
// because the slider's Create takes it.
class SliderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ui::CreateParams p;
        p.text = "page";
        ASSERT_TRUE(parent_.CreateEx(p));
        ASSERT_TRUE(slider_.Create(ui::WS_CHILD | ui::WS_VISIBLE, {0, 0, 200, 20}, &parent_, 1047));
    }
    void TearDown() override { parent_.DestroyWindow(); }

    ui::Window parent_;
    CCubeLogSliderCtrl slider_;
};

TEST_F(SliderTest, RangeAndValuesSitAtTheirCubeLogPositions) {
    // log10(0.01) is -2, and 1000 times its cube root is -1259.92; adding 0.5 and truncating gives
    // -1259, while 100 gives 1260.
    slider_.SetRange(0.01, 100);
    EXPECT_EQ(slider_.GetRangeMin(), -1259);
    EXPECT_EQ(slider_.GetRangeMax(), 1260);
    EXPECT_EQ(slider_.GetPageSize(), 100);
    EXPECT_EQ(slider_.GetLineSize(), 100);
    struct Case {
        double value;
        int position;
    };
    for (const Case& c : {Case{100, 1260}, Case{0.01, -1259}, Case{1, 0}, Case{-5, -1259}}) {
        SCOPED_TRACE(c.value);
        slider_.SetValue(c.value);
        EXPECT_EQ(slider_.GetPos(), c.position);
    }
    slider_.SetPos(1000);  // where the user dragged the thumb
    EXPECT_DOUBLE_EQ(slider_.GetValue(), 10.0);
}

TEST_F(SliderTest, RangesBelowTheirLimitsAreRaisedAndValuesKeptInside) {
    // Position 0 stands for 1.0, so both ends collapse there.
    slider_.SetRange(-3, 0.5);
    EXPECT_EQ(slider_.GetRangeMin(), 0);
    EXPECT_EQ(slider_.GetRangeMax(), 0);
    slider_.SetRange(0, 10);
    // Held to the upper end, 10.
    slider_.SetValue(1000);
    EXPECT_EQ(slider_.GetPos(), 1000);
    EXPECT_DOUBLE_EQ(slider_.GetValue(), 10.0);
    slider_.SetValue(0);
    EXPECT_EQ(slider_.GetPos(), 0);
    EXPECT_DOUBLE_EQ(slider_.GetValue(), 1.0);
}

}  // namespace
}  // namespace orva::capture

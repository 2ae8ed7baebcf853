// The histogram and levels controls: count heights, curves and axes as drawn,
// marker drags, a control too small to plot, and histograms fed from another
// thread while the GUI thread paints.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "capture/app_messages.h"
#include "capture/display/histogram_calc.h"
#include "capture/frames/histogram_ctrl.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messaging.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"

namespace orva::capture {
namespace {

using namespace ui;

// Two controls on one page: one with room for a plot, and one of 12 x 12 units, about 18 pixels
// wide, where the 10-pixel margins on both sides leave nothing to plot in.
constexpr UINT kPlot = 1075;
constexpr UINT kNarrow = 1076;
constexpr COLORREF kGrey = RGB(128, 128, 128);
constexpr COLORREF kGreen = RGB(0, 220, 0);

// 176 x 64 dialog units: 264 x 104 pixels, a plot of 244 x 84.
const DialogTemplate kPage{
    "Levels",
    WS_POPUP | WS_VISIBLE,
    0,
    {},
    0,
    0,
    200,
    100,
    {{kPlot, WindowKind::Static, "", WS_VISIBLE | SS_NOTIFY, 4, 4, 176, 64},
     {kNarrow, WindowKind::Static, "", WS_VISIBLE | SS_NOTIFY, 185, 4, 12, 12}}};

// A frame of one value per channel over all its pixels.
struct Frame {
    // Owns the pixels that frame.pBuffer points into, so a Frame must outlive any use of its frame
    // member.
    std::vector<std::uint8_t> bytes;
    Orva_Frame frame{};
    Frame(std::uint32_t format, std::uint32_t bytesPerPixel, std::vector<std::uint8_t> pixel,
          std::uint32_t pixels) {
        for (std::uint32_t i = 0; i < pixels; ++i)
            bytes.insert(bytes.end(), pixel.begin(), pixel.end());
        // The address is taken after the loop because inserting can move the vector's storage.
        frame.pBuffer = bytes.data();
        frame.bufferSize = frame.size = static_cast<std::uint32_t>(bytes.size());
        frame.format = format;
        frame.width = pixels;
        frame.height = 1;
        // With 8 bits a sample value is its own bin number, so {100} lands in bin 100.
        frame.bitDepth = 8;
        (void)bytesPerPixel;
    }
    // The result is returned by value, so tests can hand it to a control, or to another thread,
    // apart from the frame it came from.
    CHistogramCalc Counts() const {
        CHistogramCalc calc;
        calc.Compute(&frame, 0, 0, 0, 0);
        return calc;
    }
};

class HistogramCtrlTest : public ::testing::Test {
protected:
    // Subclassing needs the page's child windows, so the page is created first. The large
    // control's client area is 264 x 104 pixels, which gives w_ = 244 and h_ = 84 after the
    // margins.
    void SetUp() override {
        ASSERT_TRUE(page_.CreateIndirect(kPage));
        ASSERT_TRUE(levels_.SubclassDlgItem(kPlot, &page_));
        ASSERT_TRUE(narrow_.SubclassDlgItem(kNarrow, &page_));
        levels_.Layout();
        narrow_.Layout();
        const Rect c = levels_.GetClientRect();
        w_ = c.Width() - 20;
        h_ = c.Height() - 20;
    }
    void TearDown() override { page_.DestroyWindow(); }

    // The control's pixels after a paint.
    Surface Painted(CHistogramCtrl& control) {
        control.Invalidate();
        driver_.DrainQueues();
        return control.GetSurface();
    }
    // Looks for an exact colour match anywhere on the surface, so one stray pixel is enough to
    // fail a test that expects a colour to be absent.
    static bool Holds(const Surface& s, COLORREF colour) {
        for (int y = 0; y < s.Height(); ++y)
            for (int x = 0; x < s.Width(); ++x)
                if (s.Pixel(x, y) == colour) return true;
        return false;
    }
    // Offset of a level from the plot's left edge, rounded down; callers add the margin of 10.
    // With w_ = 244, level 100 is at 95 and level 255 at 243.
    int X(int level) const { return (level * w_) >> 8; }
    std::vector<MSG> Changes() {
        std::vector<MSG> out;
        for (const MSG& m : driver_.Log().PostedTo(page_.GetHwnd()))
            if (m.message == WMA_CONTROL_CHANGED) out.push_back(m);
        return out;
    }
    // A curve whose output equals its input, so the tests can work out where the curve and the
    // gamma marker lie.
    void Identity() {
        std::uint8_t lut[256];
        for (int i = 0; i < 256; ++i) lut[i] = static_cast<std::uint8_t>(i);
        levels_.SetCurve(lut);
    }

    testing::ScriptedHost host_;
    testing::Driver driver_;
    Dialog page_;
    CLevelsCtrl levels_;
    CLevelsCtrl narrow_;
    int w_ = 0, h_ = 0;
};

// The height counts down from the top, so 100 is the base line. 1024 is ten doublings, ten steps
// of 5, which gives 50. Counts of 0 and 1 both stay on the base line, and from 2^20 upwards the
// curve remains at the top.
TEST(HistogramHeights, EachDoublingRaisesTheCurveATwentieth) {
    const std::pair<std::uint32_t, std::int32_t> cases[] = {
        {0, 100}, {1, 100}, {2, 95}, {1024, 50}, {1u << 20, 0}, {1u << 25, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& [count, height] : cases)
        EXPECT_EQ(CHistogramCtrl::CountHeight(count, 100), height) << count;
}

TEST_F(HistogramCtrlTest, BeforeDataOnlyTheFrameAndGreyAxesAreDrawn) {
    Surface s = levels_.GetSurface();
    ui::DC dc(s);
    // The qualified call bypasses the override in the levels control, so its markers and curve
    // stay out of the picture.
    levels_.CHistogramCtrl::Draw(dc);
    EXPECT_EQ(s.Pixel(0, 0), kBlack);            // frame
    EXPECT_EQ(s.Pixel(10, 10 + h_ / 2), kGrey);  // left axis
    EXPECT_EQ(s.Pixel(10 + w_ / 2, 10 + h_), kGrey);
    EXPECT_EQ(s.Pixel(10 + w_, 10 + h_ / 2), kGrey);
    EXPECT_EQ(s.Pixel(10 + w_ / 2, 10), kWhite);  // no top edge
}

TEST_F(HistogramCtrlTest, GreySourceDrawsOneBlackCurve) {
    // 1024 is 2^10, ten of the twenty steps, so the peak reaches exactly half the plot height.
    const Frame grey(cvfmtMono8, 1, {100}, 1024);
    levels_.SetData(grey.Counts());
    // The levels overlay is drawn by the levels control; the base draw alone
    // shows the histogram.
    CHistogramCtrl& base = levels_;
    Surface s = Painted(base);
    ui::DC dc(s);
    base.CHistogramCtrl::Draw(dc);
    // 1024 counts in bin 100: half-way up at x[100].
    EXPECT_EQ(s.Pixel(10 + X(100), 10 + h_ / 2), kBlack);
    EXPECT_FALSE(Holds(s, RGB(255, 0, 0)));
    EXPECT_FALSE(Holds(s, kGreen));
    EXPECT_FALSE(Holds(s, RGB(0, 0, 255)));
    EXPECT_EQ(s.Pixel(10 + w_ / 2, 10), kWhite);
}

TEST_F(HistogramCtrlTest, ColourSourceDrawsRedBlueThenGreen) {
    // Equal channels: the three curves meet everywhere and green is on top.
    const Frame same(cvfmtBgr24, 3, {100, 100, 100}, 1024);
    levels_.SetData(same.Counts());
    Surface s = levels_.GetSurface();
    ui::DC dc(s);
    levels_.CHistogramCtrl::Draw(dc);
    // Green is drawn last and covers the other two, which is why neither red nor blue may be found
    // below.
    EXPECT_EQ(s.Pixel(10 + X(100), 10 + h_ / 2), kGreen);
    EXPECT_FALSE(Holds(s, RGB(255, 0, 0)));
    EXPECT_FALSE(Holds(s, RGB(0, 0, 255)));

    // Apart, each colour shows.
    const Frame apart(cvfmtBgr24, 3, {40, 120, 200}, 1024);
    levels_.SetData(apart.Counts());
    levels_.CHistogramCtrl::Draw(dc);
    EXPECT_TRUE(Holds(s, RGB(255, 0, 0)));
    EXPECT_TRUE(Holds(s, RGB(0, 0, 255)));
    EXPECT_TRUE(Holds(s, kGreen));
    EXPECT_EQ(s.Pixel(10, 10 + h_ / 4), kGrey);  // the axes over the curves
}

TEST_F(HistogramCtrlTest, WhiteMarkerLeftOfBlackDrawsTheCurveBetweenThem) {
    // Black starts at 128, so dragging white to a quarter of the width takes it past black; the
    // control has to allow that order.
    levels_.SetLevels(128, 255, 255, 1000);
    Identity();
    Painted(levels_);
    // Cleared after painting, so that Changes() counts the messages of this drag alone.
    driver_.Log().Clear();
    // From the white marker (above the plot at X(255)) to a quarter across.
    ASSERT_TRUE(driver_.Drag(levels_.GetHwnd(), {10 + X(255), 10 - 3}, {10 + w_ / 4, 10 + h_ / 2}));
    driver_.DrainQueues();
    // A quarter of 244 pixels is 61, and 61 * 256 / 244 = 64. Black must not be pushed along.
    EXPECT_EQ(levels_.White(), 64);
    EXPECT_EQ(levels_.Black(), 128);
    EXPECT_EQ(levels_.Dragging(), CLevelsCtrl::kNone);
    const std::vector<MSG> changes = Changes();
    ASSERT_EQ(changes.size(), 2u);  // the move and the release
    EXPECT_EQ(changes[0].wParam, kPlot);
    EXPECT_EQ(static_cast<HWND>(changes[0].lParam), levels_.GetHwnd());

    const Surface s = Painted(levels_);
    // Row of the identity curve for level i, measured from the top of the plot; level 96 gives 84
    // - 31 = 53. Level 96 lies between the markers at 64 and 128 and has to be drawn, while 30 and
    // 200 lie outside.
    const auto curveY = [&](int i) { return h_ - ((i * h_) >> 8); };
    EXPECT_EQ(s.Pixel(10 + X(96), 10 + curveY(96)), kBlack);
    EXPECT_NE(s.Pixel(10 + X(30), 10 + curveY(30)), kBlack);
    EXPECT_NE(s.Pixel(10 + X(200), 10 + curveY(200)), kBlack);
}

TEST_F(HistogramCtrlTest, GammaMarkerHeightSetsTheGamma) {
    ASSERT_EQ(h_ % 4, 0);  // three quarters down is a whole row
    struct Case {
        const char* name;
        int y;  // client row the marker is dropped on
        std::uint16_t gamma;
    };
    // White value 128; yv = 256 - ((y - 10) * 256) / H.
    const Case cases[] = {
        {"at the white value", 10, 0},
        {"at the bottom", 10 + h_, 65535},
        {"at half the white value", 10 + 3 * h_ / 4, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from gamma 500, a value none of them expects, so a drag that
        // misses the marker cannot pass.
        levels_.SetLevels(0, 255, 128, 500);
        Identity();
        Painted(levels_);
        // The gamma marker sits midway between black 0 and white 255, at level 127, and at the
        // height of the curve there: 84 - 41 = 43 rows below the plot's top.
        const int m = 127;
        const int ym = h_ - ((m * h_) >> 8);
        ASSERT_TRUE(driver_.Drag(levels_.GetHwnd(), {10 + X(m), 10 + ym}, {10 + X(m), c.y}));
        driver_.DrainQueues();
        EXPECT_EQ(levels_.Gamma(), c.gamma);
    }
}

TEST_F(HistogramCtrlTest, NarrowControlIgnoresDragsAndDrawsOnlyItsFrame) {
    narrow_.SetLevels(0, 255, 255, 1000);
    const Surface s = Painted(narrow_);
    EXPECT_EQ(s.Pixel(0, 0), kBlack);
    for (int y = 1; y + 1 < s.Height(); ++y)
        for (int x = 1; x + 1 < s.Width(); ++x) ASSERT_EQ(s.Pixel(x, y), kWhite) << x << "," << y;
    driver_.Log().Clear();
    // Tries a grid of start points 3 pixels apart over the whole control, so that no spot is left
    // where a marker could be grabbed.
    for (int y = 0; y < s.Height(); y += 3)
        for (int x = 0; x < s.Width(); x += 3)
            ASSERT_TRUE(driver_.Drag(narrow_.GetHwnd(), {x, y}, {x + 5, y + 5}));
    driver_.DrainQueues();
    EXPECT_TRUE(Changes().empty());
    EXPECT_EQ(narrow_.White(), 255);
}

TEST_F(HistogramCtrlTest, DataFromAnotherThreadWhilePainting) {
    const Frame grey(cvfmtMono8, 1, {100}, 4096);
    const Frame colour(cvfmtBgr24, 3, {40, 120, 200}, 512);
    // Computed before the thread starts and constant from then on, so the feeder shares no
    // changing data with the test except the control and the flag.
    const CHistogramCalc counts[2] = {grey.Counts(), colour.Counts()};
    std::atomic<bool> done{false};
    std::thread feeder([&] {
        // Alternates between grey and colour counts, so a paint can fall between updates that
        // differ in the number of curves.
        for (int i = 0; i < 400; ++i) levels_.SetData(counts[i & 1]);
        done = true;
    });
    // Paints as they come while the feeder runs.
    int paints = 0;
    // Messages are dispatched here on the GUI thread, because painting has to overlap with SetData
    // for the test to mean anything.
    while (!done.load()) {
        MSG m;
        while (PeekMessage(m, true)) {
            if (m.message == WM_PAINT) ++paints;
            DispatchMessage(m);
        }
        std::this_thread::yield();
    }
    // After the join no update can still be under way, so the final drain and the check see a
    // settled control.
    feeder.join();
    driver_.DrainQueues();
    EXPECT_TRUE(levels_.HasData());
}

}  // namespace
}  // namespace orva::capture

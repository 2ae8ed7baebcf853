// Scroll views: sizes with default page and line steps, clamped positions,
// user scrolling, and drawing through the prepared context with the scroll
// offset; runtime classes name and create the view.
#include <gtest/gtest.h>

#include "platform/ui/frame.h"
#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// Checks how views describe their own class, and how a scroll view limits, moves and applies its
// scroll position. A frame creates the view from its runtime class, and the initial update gives
// it its total size. Scroll messages then move the position within the range left by the client
// area. Drawing uses logical coordinates, which the prepared context shifts by that position.
constexpr COLORREF kMark = RGB(10, 20, 30);

class MarkView : public CScrollView {
    ORVA_DECLARE_DYNCREATE(MarkView)
public:
    void OnInitialUpdate() override {
        CScrollView::OnInitialUpdate();
        SetScrollSizes(MM_TEXT, Size{1000, 800});
    }
    // Marks a single pixel at logical 100,100, so its place on the surface gives the scroll offset
    // exactly.
    void OnDraw(DC* dc) override { dc->FillSolidRect(Rect{100, 100, 101, 101}, kMark); }
};
ORVA_IMPLEMENT_DYNCREATE(MarkView, CScrollView)

class PlainView : public CView {
    ORVA_DECLARE_DYNAMIC(PlainView)
};
ORVA_IMPLEMENT_DYNAMIC(PlainView, CView)

TEST(RuntimeClasses, NameTheirBasesAndCreateObjects) {
    const RuntimeClass* mark = ORVA_RUNTIME_CLASS(MarkView);
    EXPECT_STREQ(mark->name, "MarkView");
    EXPECT_EQ(mark->base, ORVA_RUNTIME_CLASS(CScrollView));
    EXPECT_TRUE(mark->IsDerivedFrom(ORVA_RUNTIME_CLASS(CView)));
    EXPECT_FALSE(mark->IsDerivedFrom(ORVA_RUNTIME_CLASS(CFrameWnd)));
    EXPECT_EQ(ORVA_RUNTIME_CLASS(PlainView)->CreateObject(), nullptr) << "no factory";
    // The caller owns the object that CreateObject returns.
    std::unique_ptr<CmdTarget> object(mark->CreateObject());
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(object->IsKindOf(ORVA_RUNTIME_CLASS(CScrollView)));
    EXPECT_TRUE(object->IsKindOf(ORVA_RUNTIME_CLASS(CmdTarget)));
    EXPECT_FALSE(object->IsKindOf(ORVA_RUNTIME_CLASS(CMDIChildWnd)));
}

TEST_F(UiTest, ScrollViewClampsScrollsAndDrawsWithItsOffset) {
    auto* frame = new CFrameWnd;
    Module empty("empty");
    frame->SetModule(empty);
    CCreateContext context{ORVA_RUNTIME_CLASS(MarkView)};
    ASSERT_TRUE(frame->LoadFrame(1, WS_OVERLAPPEDWINDOW, 0, &context));
    // Leads to OnInitialUpdate, where the view sets its scroll sizes; the size checks below depend
    // on it.
    frame->InitialUpdateFrame(true);
    auto* view = dynamic_cast<MarkView*>(context.lastView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(frame->GetActiveView(), view);
    const Rect client = view->GetClientRect();
    ASSERT_EQ(client, (Rect{0, 0, 640, 480}));
    EXPECT_EQ(view->GetTotalSize(), (Size{1000, 800}));
    // With no steps given, a page is a tenth of the total and a line a tenth of a page: 1000 gives
    // 100 and 10, 800 gives 80 and 8.
    EXPECT_EQ(view->GetPageSize(), (Size{100, 80}));
    EXPECT_EQ(view->GetLineSize(), (Size{10, 8}));

    view->ScrollToPosition({500, 700});
    // The largest position is 1000 - 640 = 360 across and 800 - 480 = 320 down.
    EXPECT_EQ(view->GetScrollPosition(), (Point{360, 320})) << "total minus client";
    view->ScrollToPosition({-5, -5});
    EXPECT_EQ(view->GetScrollPosition(), (Point{0, 0}));

    struct Step {
        UINT message;
        UINT code;
        int thumb;
        Point after;
    };
    const Step steps[] = {
        {WM_VSCROLL, SB_LINEDOWN, 0, {0, 8}},        {WM_VSCROLL, SB_PAGEDOWN, 0, {0, 88}},
        {WM_HSCROLL, SB_THUMBTRACK, 200, {200, 88}}, {WM_HSCROLL, SB_LINEUP, 0, {190, 88}},
        {WM_VSCROLL, SB_BOTTOM, 0, {190, 320}},      {WM_VSCROLL, SB_PAGEDOWN, 0, {190, 320}},
        {WM_HSCROLL, SB_TOP, 0, {0, 320}},           {WM_VSCROLL, SB_ENDSCROLL, 0, {0, 320}},
    };
    // Each step starts where the last one ended. Down one line is 8 and a page more is 88; the
    // thumb sets 200 outright, and one line back gives 190. Paging down at 320 changes nothing.
    for (const Step& s : steps) {
        PostMessage(view->GetHwnd(), s.message, MakeWParam(s.code, static_cast<UINT>(s.thumb)), 0);
        driver_.DrainQueues();
        EXPECT_EQ(view->GetScrollPosition(), s.after) << s.code;
    }

    view->ScrollToPosition({30, 40});
    driver_.DrainQueues();
    DC dc = view->GetDC();
    view->OnPrepareDC(&dc);
    // The scroll position is added to the device point: 10 + 30 = 40 and 10 + 40 = 50.
    EXPECT_EQ(dc.DPtoLP(Point{10, 10}), (Point{40, 50}));
    const Surface pixels = driver_.Pixels(view->GetHwnd());
    // The mark moves the other way on the surface: 100 - 30 = 70 and 100 - 40 = 60.
    EXPECT_EQ(pixels.Pixel(70, 60), kMark) << "logical 100,100 less the scroll position";
    EXPECT_NE(pixels.Pixel(100, 100), kMark);
    frame->DestroyWindow();
}

}  // namespace
}  // namespace orva::ui::test

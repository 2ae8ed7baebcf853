// Default looks of the controls, owner-drawn statics painted through their
// class or their parent, and SaveWindowPng composing a window with its
// children.
#include "platform/ui/compose.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

constexpr UINT kPush = 1001;
constexpr UINT kEdit = 1002;
constexpr UINT kCheck = 1003;
constexpr UINT kOwnerDrawn = 1004;
constexpr UINT kAskParent = 1005;
constexpr UINT kProgress = 1006;
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);

// The two owner-drawn statics have the same style and differ only in that the test attaches a
// RedStatic to the first. The test reads positions back from the created windows with ItemRect, so
// it does not depend on how these numbers turn into pixels.
const DialogTemplate kPanel{
    "Looks",
    WS_POPUP | WS_VISIBLE,
    0,
    {},
    0,
    0,
    200,
    100,
    {{kPush, WindowKind::Button, "OK", WS_VISIBLE, 4, 4, 40, 16},
     {kEdit, WindowKind::Edit, "", WS_VISIBLE, 60, 4, 40, 16},
     {kCheck, WindowKind::Button, "Check", WS_VISIBLE | BS_AUTOCHECKBOX, 120, 4, 60, 16},
     {kOwnerDrawn, WindowKind::Static, "", WS_VISIBLE | SS_OWNERDRAW, 4, 40, 20, 16},
     {kAskParent, WindowKind::Static, "", WS_VISIBLE | SS_OWNERDRAW, 40, 40, 20, 16},
     {kProgress, WindowKind::Progress, "", WS_VISIBLE, 80, 40, 100, 10}}};

// Paints itself red, while the dialog below answers draw requests with green, so the colour of a
// pixel tells which of the two painted it.
class RedStatic : public Static {
public:
    void DrawItem(DRAWITEMSTRUCT* dis) override { dis->hDC->FillSolidRect(dis->rcItem, kRed); }
};

class LooksDialog : public Dialog {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            // Fails if the request of the subclassed static reaches the dialog instead of ending
            // at its own class.
            EXPECT_EQ(wParam, kAskParent);
            EXPECT_EQ(dis->CtlType, ODT_STATIC);
            dis->hDC->FillSolidRect(dis->rcItem, kGreen);
            ++drawItems;
            return 1;
        }
        return Dialog::WindowProc(message, wParam, lParam);
    }
    // Checked only for at least one call, as the number of repaints is not part of the test.
    int drawItems = 0;
};

// Gives the rectangle in the dialog's client coordinates, which are also the pixel coordinates of
// the composed surface.
Rect ItemRect(Window& dialog, UINT id) {
    return dialog.ScreenToClient(dialog.GetDlgItem(id)->GetWindowRect());
}
Point Centre(const Rect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

TEST_F(UiTest, WindowsComposeWithTheirChildrenLooks) {
    LooksDialog dialog;
    ASSERT_TRUE(dialog.CreateIndirect(kPanel));
    RedStatic red;
    ASSERT_TRUE(red.SubclassDlgItem(kOwnerDrawn, &dialog));
    dialog.CheckDlgButton(kCheck, 1);
    auto* progress = static_cast<ProgressBar*>(dialog.GetDlgItem(kProgress));
    progress->SetRange(0, 100);
    // At half of the range, a point 10 pixels from the left end is in the done part and one 10
    // pixels from the right end is not.
    progress->SetPos(50);
    driver_.DrainQueues();

    const Surface s = driver_.Composed(dialog.GetHwnd());
    ASSERT_EQ(s.Width(), dialog.GetClientRect().Width());
    const Rect push = ItemRect(dialog, kPush);
    const Rect edit = ItemRect(dialog, kEdit);
    const Rect check = ItemRect(dialog, kCheck);
    const Rect progressRect = ItemRect(dialog, kProgress);
    struct Case {
        const char* name;
        Point p;
        COLORREF colour;
    };
    // The right and bottom of a rectangle lie just outside it, hence the - 1 for the shadow. The
    // check mark is sampled in the middle of 13 rows centred in the control: with a height of 25
    // that is 6 + 6 = 12 rows below its top.
    const Case cases[] = {
        {"push face", Centre(push), GetSysColor(COLOR_BTNFACE)},
        {"push raised edge", {push.left, push.top}, GetSysColor(COLOR_3DLIGHT)},
        {"push shadow", {push.right - 1, push.bottom - 1}, GetSysColor(COLOR_3DDKSHADOW)},
        {"edit field", Centre(edit), GetSysColor(COLOR_WINDOW)},
        {"edit sunken edge", {edit.left, edit.top}, GetSysColor(COLOR_3DDKSHADOW)},
        {"check mark", {check.left + 6, check.top + (check.Height() - 13) / 2 + 6}, kBlack},
        {"owner-drawn by its class", Centre(ItemRect(dialog, kOwnerDrawn)), kRed},
        {"owner-drawn by the parent", Centre(ItemRect(dialog, kAskParent)), kGreen},
        {"progress done",
         {progressRect.left + 10, progressRect.top + 5},
         GetSysColor(COLOR_HIGHLIGHT)},
        {"progress to do",
         {progressRect.right - 10, progressRect.top + 5},
         GetSysColor(COLOR_BTNFACE)},
        {"dialog background", {2, s.Height() - 2}, GetSysColor(COLOR_BTNFACE)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.Pixel(c.p.x, c.p.y), c.colour) << c.name;
    }
    EXPECT_GE(dialog.drawItems, 1);

    // The file holds the same pixels.
    const auto path = std::filesystem::temp_directory_path() /
                      ("orva-compose-" + std::to_string(::getpid()) + ".png");
    // The process id in the file name keeps test programs that run at the same time from
    // overwriting each other's file.
    ASSERT_TRUE(SaveWindowPng(dialog.GetHwnd(), path.string()));
    Surface back;
    ASSERT_TRUE(LoadPng(path.string(), back));
    // Removed before the comparisons, because a failing ASSERT leaves the test at once. The last
    // check also needs the file to be gone by then.
    std::filesystem::remove(path);
    ASSERT_EQ(back.Width(), s.Width());
    ASSERT_EQ(back.Height(), s.Height());
    // ASSERT stops at the first differing pixel instead of reporting thousands of them.
    for (int y = 0; y < s.Height(); ++y) {
        for (int x = 0; x < s.Width(); ++x)
            ASSERT_EQ(back.Pixel(x, y), s.Pixel(x, y)) << x << "," << y;
    }
    // Saved while the window exists, so that the call below gets a handle that was once valid.
    const HWND gone = dialog.GetHwnd();
    dialog.DestroyWindow();
    // A failed save must return false and also leave no file behind.
    EXPECT_FALSE(SaveWindowPng(gone, path.string()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
}  // namespace orva::ui::test

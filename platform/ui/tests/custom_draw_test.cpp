// Trackbar custom draw: item notifications, skipped and default painting,
// disabled controls, and a reflected handler that keeps the parent out.
#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

constexpr UINT kSlider = 1010;
constexpr COLORREF kThumb = RGB(200, 30, 40);

const DialogTemplate kPage{
    "Page",
    WS_POPUP | WS_VISIBLE,
    0,
    {},
    0,
    0,
    120,
    40,
    {{kSlider, WindowKind::Trackbar, "", WS_VISIBLE | TBS_NOTICKS, 5, 5, 100, 20}}};

// A slider that paints its own thumb when enabled (CDRF_NOTIFYITEMDRAW at the
// control's pre-paint, CDRF_SKIPDEFAULT after filling the thumb).
class ThumbSlider : public Trackbar {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    bool paintThumb = true;
    // The answer given at one stage decides whether the next one arrives. CDDS_PREPAINT must be
    // answered with CDRF_NOTIFYITEMDRAW before any CDDS_ITEMPREPAINT comes, so with paintThumb
    // false the item branch has nothing to handle. The result starts as CDRF_DODEFAULT, which
    // leaves the other stages, the other items and a disabled thumb to the control.
    void OnCustomDraw(NMHDR* hdr, LRESULT* result) {
        auto* nm = reinterpret_cast<NMCUSTOMDRAW*>(hdr);
        *result = CDRF_DODEFAULT;
        if (nm->dwDrawStage == CDDS_PREPAINT) {
            *result = paintThumb ? CDRF_NOTIFYITEMDRAW : CDRF_DODEFAULT;
        } else if (nm->dwDrawStage == CDDS_ITEMPREPAINT && nm->dwItemSpec == TBCD_THUMB &&
                   IsWindowEnabled()) {
            // The fill covers the whole item rectangle, because CDRF_SKIPDEFAULT then stops the
            // control from drawing the thumb itself; a pixel left out here would keep the old
            // background.
            nm->hdc->FillSolidRect(nm->rc, kThumb);
            *result = CDRF_SKIPDEFAULT;
        }
    }
};
ORVA_BEGIN_MESSAGE_MAP(ThumbSlider, Trackbar)
OnReflectEntry<&ThumbSlider::OnCustomDraw>(WM_NOTIFY, NM_CUSTOMDRAW),
    ORVA_END_MESSAGE_MAP()

        class PageDialog : public Dialog {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    int parentDraws = 0;
    void OnDraw(NMHDR*, LRESULT* result) {
        ++parentDraws;
        *result = CDRF_DODEFAULT;
    }
};
ORVA_BEGIN_MESSAGE_MAP(PageDialog, Dialog)
OnNotifyEntry<&PageDialog::OnDraw>(NM_CUSTOMDRAW, kSlider),
    ORVA_END_MESSAGE_MAP()

        TEST_F(UiTest, TrackbarThumbFollowsItsCustomDrawAnswers) {
    struct Case {
        const char* name;
        bool subclass;
        bool paintThumb;
        bool enabled;
        bool custom;         // the thumb shows the handler's colour
        bool parentHandler;  // the parent's handler ran
    };
    // In the disabled row the handler still asks for item notifications, but IsWindowEnabled fails
    // at the item stage and the default answer stands. The parent stays uncalled there too, since
    // the reflected handler has already taken the notification.
    const Case cases[] = {
        {"item draw then skip default", true, true, true, true, false},
        {"default drawing", true, false, true, false, false},
        {"disabled paints by default", true, true, false, false, false},
        {"plain trackbar asks its parent", false, false, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageDialog page;
        ASSERT_TRUE(page.CreateIndirect(kPage));
        ThumbSlider slider;
        slider.paintThumb = c.paintThumb;
        // Without subclassing, the slider object stays unattached and GetDlgItem finds a plain
        // trackbar, whose custom draw goes to the page.
        if (c.subclass) {
            ASSERT_TRUE(slider.SubclassDlgItem(kSlider, &page));
        }
        auto* t = static_cast<Trackbar*>(page.GetDlgItem(kSlider));
        t->SetRange(0, 100, true);
        t->SetPos(40);
        t->EnableWindow(c.enabled);
        // Painting is queued work, so the surface is read only after the queues are empty.
        driver_.DrainQueues();
        const Rect thumb = t->GetThumbRect();
        const Surface& s = t->GetSurface();
        const COLORREF centre =
            s.Pixel((thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2);
        const COLORREF expected =
            c.custom ? kThumb : GetSysColor(c.enabled ? COLOR_BTNFACE : COLOR_BTNSHADOW);
        EXPECT_EQ(centre, expected);
        // The centre pixel alone could miss a default edge drawn over the fill, so every pixel of
        // the thumb is checked, with right and bottom excluded.
        if (c.custom) {
            for (int y = thumb.top; y < thumb.bottom; ++y) {
                for (int x = thumb.left; x < thumb.right; ++x) {
                    ASSERT_EQ(s.Pixel(x, y), kThumb) << x << "," << y;
                }
            }
        }
        EXPECT_EQ(page.parentDraws > 0, c.parentHandler);
        // The slider is declared after the page and so is destructed first; destroying the windows
        // here happens while both objects are still alive.
        page.DestroyWindow();
    }
}

TEST_F(UiTest, TrackbarThumbMovesWithItsPosition) {
    PageDialog page;
    ASSERT_TRUE(page.CreateIndirect(kPage));
    auto* t = static_cast<Trackbar*>(page.GetDlgItem(kSlider));
    t->SetRange(0, 100, true);
    t->SetPos(0);
    const Rect start = t->GetThumbRect();
    t->SetPos(100);
    const Rect end = t->GetThumbRect();
    // The thumb reaches 5 pixels beyond the channel at both ends of the range: to its left at
    // position 0 and to its right at position 100.
    EXPECT_EQ(start.left + 5, t->GetChannelRect().left);
    EXPECT_EQ(end.right - 5, t->GetChannelRect().right);
}

}  // namespace
}  // namespace orva::ui::test

// The value controls of the settings pages: duration text, the logarithmic
// slider with its thumb, and the click-to-edit field with its popup, driven
// through the headless window framework.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "capture/camctl/duration_ns.h"
#include "capture/camctl/gui_resource.h"
#include "capture/camctl/log_slider.h"
#include "capture/camctl/popup_edit.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"

namespace orva::capture {
namespace {

using namespace ui;

// A number without a unit counts as microseconds, so "5000" is 5 ms and "0.5" is 500 ns. Reading
// stops at a second point, which makes "1.2.3" 1.2 us or 1200 ns, and a lone "m" means
// milliseconds, not minutes.
TEST(DurationTextTest, ParseDurationReadsNumberAndUnit) {
    struct Case {
        const char* text;
        bool ok;
        std::uint64_t ns;
    };
    // The refused rows cover a leading blank, a unit without a number, an unknown unit, empty
    // text, a lone point and two results too large for 64 bits: 99999999999 min is about 6e21 ns,
    // and the last row is 100 times 2^64, while the type ends near 1.8e19.
    const Case cases[] = {
        {"5 ms", true, 5000000},
        {"5ms", true, 5000000},
        {"5 MS", true, 5000000},
        {"5000", true, 5000000},
        {"2.5 s", true, 2500000000ull},
        {"1 min", true, 60000000000ull},
        {"0.5", true, 500},
        {"1.2.3", true, 1200},
        {"7 ns", true, 7},
        {"3 m", true, 3000000},
        {"4 sec ", true, 4000000000ull},
        {" 5", false, 0},
        {"ms", false, 0},
        {"10 h", false, 0},
        {"", false, 0},
        {".", false, 0},
        {"99999999999 min", false, 0},
        {"1844674407370955161600 ns", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The start value differs from every expected result, so a write on the failure path would
        // show up in the last check.
        std::uint64_t ns = 424242;
        EXPECT_EQ(ParseDuration(c.text, ns), c.ok);
        EXPECT_EQ(ns, c.ok ? c.ns : 424242u);  // nothing written on failure
    }
}

// The unit is chosen before the number is rounded: 59999999999 ns is still below one minute, so it
// stays in seconds and rounds to "60 s" instead of turning into "1 min". 123456 ns shows the cut
// to three digits, "123 us".
TEST(DurationTextTest, FormatDurationPicksTheLargestUnitReached) {
    const std::pair<std::uint64_t, const char*> cases[] = {
        {999, "999 ns"},          {1000, "1 us"},        {123456, "123 us"},    {1500000, "1.5 ms"},
        {90000000000, "1.5 min"}, {59999999999, "60 s"}, {2500000000, "2.5 s"},
    };
    for (const auto& [ns, text] : cases) EXPECT_EQ(FormatDuration(ns), text) << ns;
}

// ---- Slider -----------------------------------------------------------------------------

constexpr UINT kSlider = 1010;
constexpr UINT kField = 1020;

const DialogTemplate kPage{
    "Page",
    WS_POPUP | WS_VISIBLE,
    0,
    {},
    40,
    30,
    160,
    60,
    {{kSlider, WindowKind::Trackbar, "", WS_VISIBLE | TBS_NOTICKS, 5, 5, 100, 20},
     {kField, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER, 5, 30, 60, 12}}};

// Lets a test steer the thumb colour: with answer false the passed colour is left alone and the
// slider falls back to its background, with answer true the slider paints with colour.
class ColouredSlider : public CLogSliderCtrl {
public:
    bool answer = false;
    COLORREF colour = RGB(200, 30, 40);
    bool ThumbColour(COLORREF& c) override {
        if (answer) c = colour;
        return answer;
    }
};

// A page that counts the edit changes it sees from the field.
class Page : public Dialog {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    int changes = 0;
    void OnFieldChange() { ++changes; }
};
// Only EN_CHANGE from kField reaches the counter, so messages of the slider cannot disturb the
// counts.
ORVA_BEGIN_MESSAGE_MAP(Page, Dialog)
OnControlEntry<&Page::OnFieldChange>(EN_CHANGE, kField),
    ORVA_END_MESSAGE_MAP()

        class ValueControlsTest : public ::testing::Test {
protected:
    // The page has to exist first, because SubclassDlgItem attaches the control objects to child
    // windows that CreateIndirect makes from the template. A failed ASSERT here keeps the test
    // body from running on unattached controls.
    void SetUp() override {
        ASSERT_TRUE(page_.CreateIndirect(kPage));
        ASSERT_TRUE(slider_.SubclassDlgItem(kSlider, &page_));
        ASSERT_TRUE(field_.SubclassDlgItem(kField, &page_));
    }
    // The missing-library switch is not part of the fixture object, so it is put back here even
    // when a test ends early; otherwise the next test would inherit it.
    void TearDown() override {
        SetGuiResourceMissing(false);
        page_.DestroyWindow();
    }

    // The host and the driver come first so that they are built before the windows and destroyed
    // after them.
    testing::ScriptedHost host_;
    testing::Driver driver_;
    Page page_;
    ColouredSlider slider_;
    CValueCtrl field_;
};

// Checks the mapping position = 1000 * log10(value) both ways: 1000 maps to 3000 and 10^10 to
// 10000. The two range setters also give different step sizes, 21 after SetRange here and 200
// after SetRange32.
TEST_F(ValueControlsTest, SliderPositionsAreThousandTimesTheLogarithm) {
    slider_.SetRange(1000, 10000000000ull);
    EXPECT_EQ(slider_.GetRangeMin(), 3000);
    EXPECT_EQ(slider_.GetRangeMax(), 10000);
    EXPECT_EQ(slider_.GetPageSize(), 21);
    EXPECT_EQ(slider_.GetLineSize(), 21);
    slider_.SetPos(3000);
    EXPECT_EQ(slider_.GetValue(), 1000u);
    // 10^4.5 is 31622.78, so a value read back is rounded to the nearest integer.
    slider_.SetPos(4500);
    EXPECT_EQ(slider_.GetValue(), 31623u);
    // Values are cut, range ends rounded.
    slider_.SetRange(1, 10000000000ull);
    // 1000 * log10(999) is 2999.57; cutting gives 2999, where rounding would land on 3000, the
    // position of 1000.
    slider_.SetValue(999);
    EXPECT_EQ(slider_.GetPos(), 2999);

    // A minimum of 0 starts at 0 and reads back as 1.
    slider_.SetRange(0, 1000000);
    // Zero has no logarithm, so the range starts at position 0, and 10^0 reads back as 1.
    EXPECT_EQ(slider_.GetRangeMin(), 0);
    slider_.SetPos(0);
    EXPECT_EQ(slider_.GetValue(), 1u);

    slider_.SetRange32(10, 100000);
    EXPECT_EQ(slider_.GetRangeMin(), 1000);
    EXPECT_EQ(slider_.GetRangeMax(), 5000);
    EXPECT_EQ(slider_.GetPageSize(), 200);
    EXPECT_EQ(slider_.GetLineSize(), 200);
    // A round trip is not exact: 1000 * log10(5000) is 3698.97 and is cut to 3698, and 10^3.698 is
    // 4988.8, which reads as 4989.
    slider_.SetValue32(5000);
    EXPECT_EQ(slider_.GetPos(), 3698);
    EXPECT_EQ(slider_.GetValue32(), 4989u);
}

TEST_F(ValueControlsTest, SliderTopOfAWideRangeReadsItsMaximum) {
    // 10^(position/1000) at the top rounds past the maximum; the reading
    // stays within range instead of converting an out-of-range number.
    constexpr auto kMax64 = std::numeric_limits<std::uint64_t>::max();
    // log10 of 2^64 - 1 is 19.26592, so the range end rounds up to 19266, and 10^19.266 is about
    // 1.8450e19, just over the maximum of 1.8447e19.
    slider_.SetRange(1, kMax64);
    slider_.SetPos(slider_.GetRangeMax());
    EXPECT_EQ(slider_.GetValue(), kMax64);
    constexpr auto kMax32 = std::numeric_limits<std::uint32_t>::max();
    // The same happens with 32 bits: the end rounds from 9632.96 to 9633, and 10^9.633 is about
    // 4.2954e9 against a maximum of 4.2950e9.
    slider_.SetRange32(1, kMax32);
    slider_.SetPos(slider_.GetRangeMax());
    EXPECT_EQ(slider_.GetValue32(), kMax32);
}

TEST_F(ValueControlsTest, EnabledThumbIsPaintedWithRaisedEdges) {
    struct Case {
        const char* name;
        bool enabled;
        bool answer;
    };
    const Case cases[] = {{"background colour", true, false},
                          {"thumb colour", true, true},
                          {"disabled: default painting", false, true}};
    slider_.SetRange(1, 1000000);
    // In a range of 0 to 6000 the value 1000 sits at position 3000, the middle, which keeps the
    // thumb clear of both ends.
    slider_.SetValue(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        slider_.answer = c.answer;
        slider_.EnableWindow(c.enabled);
        // The surface holds the new state only after the paint has run, so the queues are drained
        // before any pixel is read.
        slider_.Invalidate();
        driver_.DrainQueues();
        const Rect t = slider_.GetThumbRect();
        const Surface& s = slider_.GetSurface();
        const COLORREF centre = s.Pixel((t.left + t.right) / 2, (t.top + t.bottom) / 2);
        // The override answers true in this case, so finding its colour in the centre would mean
        // that the disabled slider still used the custom painting.
        if (!c.enabled) {
            EXPECT_NE(centre, slider_.colour);
            continue;
        }
        EXPECT_EQ(centre, c.answer ? slider_.colour : slider_.Background());
        // The right and bottom of the rectangle lie outside the thumb, so the outermost pixel is
        // at minus 1 and the inner shadow line at minus 2.
        EXPECT_EQ(s.Pixel(t.right - 1, t.bottom - 1), GetSysColor(COLOR_3DDKSHADOW));
        EXPECT_EQ(s.Pixel(t.right - 2, t.bottom - 2), GetSysColor(COLOR_BTNSHADOW));
        EXPECT_EQ(s.Pixel(t.left, t.top), GetSysColor(COLOR_BTNHIGHLIGHT));
    }
}

// ---- Click-to-edit field ---------------------------------------------------------------------

struct PopupSeen {
    bool opened = false;
    std::string shown;  // static 1002
    int selStart = -1, selEnd = -1;
    Rect editOnScreen;
};

// Runs inside the popup: notes what it shows, types `text` and presses OK;
// a popup that stays open is cancelled after `retries` more tries.
void AnswerPopup(testing::Driver& driver, HWND popup, const std::string& text, PopupSeen& seen,
                 bool cancelAfter) {
    seen.opened = true;
    seen.shown = driver.Text(popup, kPopupCurrent);
    // The edit is read before the new text goes in, so the selection noted is the one the popup
    // opened with.
    const ControlSnapshot edit = driver.Read(popup, kPopupEdit);
    seen.selStart = edit.editSelStart;
    seen.selEnd = edit.editSelEnd;
    seen.editOnScreen = Window::FromHandle(edit.hwnd)->GetWindowRect();
    Window::FromHandle(edit.hwnd)->SetWindowText(text);
    PressModalButton(popup, IDOK);
    if (cancelAfter) {
        // The second read is posted, so it runs after this function has returned and overwrites
        // the first selection with the one left by the refused OK. It holds references to driver
        // and seen, which must therefore outlive the popup.
        PostTask(CurrentThreadId(), [&driver, popup, &seen] {
            const ControlSnapshot again = driver.Read(popup, kPopupEdit);
            seen.selStart = again.editSelStart;
            seen.selEnd = again.editSelEnd;
            PressModalButton(popup, IDCANCEL);
        });
    }
}

TEST_F(ValueControlsTest, ConfirmedPopupReportsOneChangeWithTheParsedValue) {
    field_.SetValue(1500000);
    driver_.DrainQueues();
    page_.changes = 0;
    PopupSeen seen;
    // The answer is registered before the click, because the popup is answered while the click is
    // being processed.
    host_.OnDialog("", [&](HWND h) { AnswerPopup(driver_, h, "2 ms", seen, false); });
    ASSERT_TRUE(driver_.Click(page_.GetHwnd(), kField));
    driver_.DrainQueues();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.shown, "1.5 ms");
    EXPECT_EQ(seen.selStart, 0);
    // "1.5 ms" has six characters, so 0 to 6 means that the whole text is selected and typing
    // replaces it.
    EXPECT_EQ(seen.selEnd, 6);
    // The popup's edit lay over the field.
    const Rect f = field_.GetWindowRect();
    EXPECT_EQ(seen.editOnScreen.left, f.left);
    EXPECT_EQ(seen.editOnScreen.top, f.top);
    EXPECT_EQ(page_.changes, 1);
    EXPECT_EQ(field_.GetValue(), 2000000u);
    EXPECT_EQ(field_.GetWindowText(), "2 ms");
    EXPECT_FALSE(field_.Changed());
}

TEST_F(ValueControlsTest, RejectedTextKeepsThePopupOpenWithItsTextSelected) {
    field_.SetValue(1000);
    driver_.DrainQueues();
    page_.changes = 0;
    PopupSeen seen;
    host_.OnDialog("", [&](HWND h) { AnswerPopup(driver_, h, "x", seen, true); });
    ASSERT_TRUE(driver_.Click(page_.GetHwnd(), kField));
    driver_.DrainQueues();
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(seen.selStart, 0);  // read after the refused OK
    // An end of 1 matches the one-character "x"; the old text "1 us" would have given 4. The
    // refused input is thus kept for correction.
    EXPECT_EQ(seen.selEnd, 1);
    EXPECT_EQ(page_.changes, 0);
    EXPECT_EQ(field_.GetValue(), 1000u);
    EXPECT_EQ(field_.GetWindowText(), "1 us");
}

// Confirming is what counts, not a difference in value: "5 ms" parses to the 5000000 already held,
// and the page still gets one change.
TEST_F(ValueControlsTest, UnchangedTextStillReportsAChange) {
    field_.SetValue(5000000);
    driver_.DrainQueues();
    page_.changes = 0;
    PopupSeen seen;
    host_.OnDialog("", [&](HWND h) { AnswerPopup(driver_, h, "5 ms", seen, false); });
    ASSERT_TRUE(driver_.Click(page_.GetHwnd(), kField));
    driver_.DrainQueues();
    EXPECT_EQ(page_.changes, 1);
    EXPECT_EQ(field_.GetValue(), 5000000u);
}

// The counter is not cleared after SetValue here, so the zero also covers the programmatic set.
// The value stays 42 while the text changes, as it does not follow what is written into the field.
TEST_F(ValueControlsTest, TextSetOrTypedInTheFieldIsNotReported) {
    field_.SetValue(42);
    field_.SetWindowText("whatever");
    ASSERT_TRUE(driver_.Type(page_.GetHwnd(), kField, "12"));
    driver_.DrainQueues();
    EXPECT_EQ(page_.changes, 0);
    EXPECT_EQ(field_.GetValue(), 42u);
}

TEST_F(ValueControlsTest, MissingResourceLibraryShowsItsMessageAtEachClick) {
    SetGuiResourceMissing(true);
    field_.SetValue(3000);
    driver_.DrainQueues();
    page_.changes = 0;
    // Two clicks show that a failed load is not remembered: the second one tries again and brings
    // the message up again.
    for (int click = 0; click < 2; ++click) {
        host_.ExpectMessageBox("Error loading file",
                               "Error loading DLL \"Ramisk.dll\"!  This file is required.", IDOK);
        ASSERT_TRUE(driver_.Click(page_.GetHwnd(), kField));
        driver_.DrainQueues();
    }
    for (const ModalWindowInfo& seen : host_.Seen()) {
        EXPECT_EQ(seen.kind, ModalKind::MessageBox);
        EXPECT_EQ(seen.text, "Error loading DLL \"Ramisk.dll\"!  This file is required.");
        EXPECT_EQ(seen.type & MB_ICONMASK, MB_ICONWARNING);
    }
    // The loop above would also pass with nothing seen, so the count proves that both clicks led
    // to a message box.
    EXPECT_EQ(host_.Seen().size(), 2u);
    EXPECT_EQ(page_.changes, 0);
    EXPECT_EQ(field_.GetValue(), 3000u);
    EXPECT_EQ(field_.GetWindowText(), "3 us");
}

}  // namespace
}  // namespace orva::capture

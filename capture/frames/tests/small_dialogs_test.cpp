// The About box, the value fields with their value-entry dialog and the texts
// of the white-balance dialog, driven through the headless window framework.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "capture/app_messages.h"
#include "capture/frames/about_dlg.h"
#include "capture/frames/value_field.h"
#include "capture/frames/white_balance_dlg.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"

namespace orva::capture {
namespace {

using namespace ui;

// Dialog handlers are registered on host_ before the call or click that opens the dialog, since
// the modal loop runs the handler before control returns to the test.
class SmallDialogsTest : public ::testing::Test {
protected:
    testing::ScriptedHost host_;
    testing::Driver driver_;
};

// Stands in for a version query that fails. It leaves the three outputs unwritten, so "N/A" has to
// follow from the returned error and not from the numbers.
Orva_Err FailingVersion(std::uint16_t*, std::uint16_t*, std::uint16_t*) {
    return cverrDriverNotLoaded;
}

TEST_F(SmallDialogsTest, AboutShowsTheProgramAndDriverVersions) {
    struct Case {
        const char* name;
        CAboutDlg::VersionQuery query;
        const char* driver;
    };
    const Case cases[] = {{"management layer", &Orva_LibVersion, "version 2.0.5"},
                          {"failing query", &FailingVersion, "N/A"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string program, driver;
        // The texts are copied inside the handler, while the controls still exist. The program
        // line is the same in both cases because a failing driver query must not affect it.
        host_.OnDialog("About Tessmar", [&](HWND h) {
            program = driver_.Text(h, kAboutProgramVersion);
            driver = driver_.Text(h, kAboutDriverVersion);
            PressModalButton(h, IDOK);
        });
        CAboutDlg about(nullptr, c.query);
        EXPECT_EQ(about.DoModal(), IDOK);
        EXPECT_EQ(program, "Tessmar 2.90.1");
        EXPECT_EQ(driver, c.driver);
    }
}

// Two names at most appear in the text. With all three flags set it names red and blue and leaves
// out green, and with a single flag the wording turns to the singular "intensity is".
TEST(WhiteBalanceText, ColoursTooLowNamesTheFirstAndLastFlagged) {
    struct Case {
        bool r, g, b;
        const char* text;
    };
    const Case cases[] = {
        {true, true, false,
         "White balance failed: the red and green intensities are too low in your selected "
         "region."},
        {false, false, true,
         "White balance failed: the blue intensity is too low in your selected region."},
        {true, true, true,
         "White balance failed: the red and blue intensities are too low in your selected "
         "region."},
        {false, true, true,
         "White balance failed: the green and blue intensities are too low in your selected "
         "region."},
        {true, false, false,
         "White balance failed: the red intensity is too low in your selected region."},
    };
    for (const Case& c : cases) EXPECT_EQ(ColoursTooLowText(c.r, c.g, c.b), c.text);
}

// ---- Value fields -----------------------------------------------------------------------------

constexpr UINT kField = 1086;

// A minimal owner for a value field: one edit control with the id kField. The page is also the
// window that receives the change message after an accepted entry.
const DialogTemplate kPage{
    "Page",
    WS_POPUP | WS_VISIBLE,
    0,
    {},
    30,
    20,
    120,
    40,
    {{kField, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER, 10, 10, 50, 12}}};

// The selection stays at -1 unless the entry was refused, so a real selection starting at 0 can be
// told from one that was never read.
struct EntrySeen {
    bool opened = false;
    bool closed = false;
    std::string current;
    int selStart = -1, selEnd = -1;
};

// Types `text` into the value-entry dialog and presses OK; when the dialog
// stays open, notes its selection and cancels it.
void AnswerEntry(testing::Driver& driver, HWND dialog, const std::string& text, EntrySeen& seen) {
    seen.opened = true;
    // Read before the new text is typed. It should match what the field showed when it was
    // clicked.
    seen.current = driver.Text(dialog, kValueEntryCurrent);
    Window::FromHandle(driver.Item(dialog, kValueEntryEdit))->SetWindowText(text);
    PressModalButton(dialog, IDOK);
    // Posted so that the check runs from the queue after this handler has returned, when an
    // accepted entry has had the chance to close the dialog. `driver` and `seen` are captured by
    // reference, so they must live until the queue is drained.
    PostTask(CurrentThreadId(), [&driver, dialog, &seen] {
        if (!IsWindow(dialog)) {
            seen.closed = true;
            return;
        }
        const ControlSnapshot edit = driver.Read(dialog, kValueEntryEdit);
        seen.selStart = edit.editSelStart;
        seen.selEnd = edit.editSelEnd;
        // Ends the modal loop after a refused entry, as the click that opened the dialog would
        // otherwise never return.
        PressModalButton(dialog, IDCANCEL);
    });
}

// Clicks the field, types into the entry dialog and checks both outcomes. An accepted text is
// stored and reported to the page once; a refused one keeps the dialog open with the whole text
// selected for retyping.
TEST_F(SmallDialogsTest, ValueFieldsParseAndShowByKind) {
    struct Case {
        const char* name;
        ValueKind kind;
        const char* typed;
        bool accepted;
        // Null for refused texts, so it may be called for accepted ones alone.
        std::function<bool(const CValueField&)> stored;
    };
    // Integers take a 0x prefix and stop at the first character that doesn't fit, so "-12abc"
    // gives -12, while "abc" has no digits and is refused. 4294967296 is 2 to the 32nd, one more
    // than 32 bits can hold. "1e999" overflows a double, and "2.5 s" becomes 2500000 microseconds.
    const Case cases[] = {
        {"large with separators", ValueKind::Large, "2,500", true,
         [](const CValueField& f) { return f.Real() == 2500.0; }},
        {"integer in hexadecimal", ValueKind::Integer, "0x10", true,
         [](const CValueField& f) { return f.Integer() == 16; }},
        {"integer with trailing text", ValueKind::Integer, "-12abc", true,
         [](const CValueField& f) { return f.Integer() == -12; }},
        {"integer letters", ValueKind::Integer, "abc", false, nullptr},
        {"integer beyond 32 bits", ValueKind::Integer, "4294967296", false, nullptr},
        {"real nan", ValueKind::Real, "nan", false, nullptr},
        {"real beyond the double range", ValueKind::Real, "1e999", false, nullptr},
        {"large infinity", ValueKind::Large, "inf", false, nullptr},
        {"real", ValueKind::Real, "0.25", true,
         [](const CValueField& f) { return f.Real() == 0.25; }},
        {"time", ValueKind::Time, "2.5 s", true,
         [](const CValueField& f) { return f.Microseconds() == 2500000u; }},
        {"time with a bad unit", ValueKind::Time, "5 h", false, nullptr},
        {"text", ValueKind::Text, "any words", true,
         [](const CValueField& f) { return f.Text() == "any words"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Dialog page;
        ASSERT_TRUE(page.CreateIndirect(kPage));
        CValueField field;
        // Ties the C++ field to the edit control that the template created, so the page must exist
        // first.
        ASSERT_TRUE(field.SubclassDlgItem(kField, &page));
        field.SetKind(c.kind);
        field.SetWindowText("7");
        // Setting up the field may leave messages behind. They are handled and the log is emptied,
        // so the count below covers the click and the entry alone.
        driver_.DrainQueues();
        driver_.Log().Clear();

        EntrySeen seen;
        host_.OnDialog("", [&](HWND h) { AnswerEntry(driver_, h, c.typed, seen); });
        ASSERT_TRUE(driver_.Click(page.GetHwnd(), kField));
        driver_.DrainQueues();
        ASSERT_TRUE(seen.opened);
        EXPECT_EQ(seen.current, "7");
        EXPECT_EQ(seen.closed, c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(seen.selStart, 0);
            // The selection runs from 0 to the length of the typed text, for example 0 to 3 for
            // "abc".
            EXPECT_EQ(seen.selEnd, static_cast<int>(std::string(c.typed).size()));
        } else {
            EXPECT_TRUE(c.stored(field));
        }
        // The field's text is the owner's to change.
        EXPECT_EQ(field.GetWindowText(), "7");
        // The log may hold other messages to the page, so they are filtered before counting.
        // Exactly one change message is due for an accepted entry and none for a refused one.
        std::vector<MSG> changed;
        for (const MSG& m : driver_.Log().PostedTo(page.GetHwnd())) {
            if (m.message == WMA_CONTROL_CHANGED) changed.push_back(m);
        }
        ASSERT_EQ(changed.size(), c.accepted ? 1u : 0u);
        if (c.accepted) {
            // The message carries the control id in wParam and the window handle in lParam, which
            // lets an owner with several fields tell them apart.
            EXPECT_EQ(changed[0].wParam, kField);
            EXPECT_EQ(static_cast<HWND>(changed[0].lParam), field.GetHwnd());
        }
        page.DestroyWindow();
    }
}

TEST_F(SmallDialogsTest, ValueFieldShowsItsKindsValue) {
    struct Case {
        ValueKind kind;
        std::function<void(CValueField&)> set;
        const char* shown;
    };
    // Large values lose their fraction instead of being rounded: -9876.9 shows as -9,876. The 3e19
    // case lies beyond the unsigned 64-bit range of about 1.8e19, so formatting through such an
    // integer would break it. Real values appear with three significant digits here, turning
    // 65.535 into 65.5.
    const Case cases[] = {
        {ValueKind::Large, [](CValueField& f) { f.SetReal(1234567.0); }, "1,234,567"},
        {ValueKind::Large, [](CValueField& f) { f.SetReal(-9876.9); }, "-9,876"},
        {ValueKind::Large, [](CValueField& f) { f.SetReal(3e19); }, "30,000,000,000,000,000,000"},
        {ValueKind::Integer, [](CValueField& f) { f.SetInteger(-42); }, "-42"},
        {ValueKind::Real, [](CValueField& f) { f.SetReal(0.7); }, "0.7"},
        {ValueKind::Real, [](CValueField& f) { f.SetReal(65.535); }, "65.5"},
        {ValueKind::Time, [](CValueField& f) { f.SetMicroseconds(1500000); }, "1.5 s"},
        {ValueKind::Text, [](CValueField& f) { f.SetText("as stored"); }, "as stored"},
    };
    // One page and one field serve all the kinds in turn, so switching the kind of a field already
    // in use is covered as well.
    Dialog page;
    ASSERT_TRUE(page.CreateIndirect(kPage));
    CValueField field;
    ASSERT_TRUE(field.SubclassDlgItem(kField, &page));
    for (const Case& c : cases) {
        // The kind is set before the value and before Show, because Show formats the stored value
        // according to the current kind.
        field.SetKind(c.kind);
        c.set(field);
        field.Show();
        EXPECT_EQ(field.GetWindowText(), c.shown);
    }
    page.DestroyWindow();
}

}  // namespace
}  // namespace orva::capture

// Controls driven as a user would: radio groups, edits, combo and list boxes,
// up-down, trackbar, and the two forms of reflection.
#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// An unscoped enum over UINT, so the ids go into templates and compare with message words without
// casts.
enum : UINT {
    kRadio1 = 201,
    kRadio2,
    kRadio3,
    kPush1,
    kPush2,
    kEdit = 301,
    kNumber,
    kCombo = 401,
    kSortedCombo,
    kList = 501,
    kUpDown = 601,
    kBuddy,
    kTrack = 701,
    kVTrack,
    kCheck = 801,
};

constexpr DWORD kVis = WS_VISIBLE | WS_TABSTOP;

// The order of the items matters: a radio group runs from an item with WS_GROUP to the next one
// that has it. So kRadio1 to kRadio3 form one group, kPush1 and kPush2 the second, and the flag on
// kCheck ends that one.
const DialogTemplate kPanel{
    "Panel",
    WS_POPUP | WS_CAPTION | WS_VISIBLE,
    0,
    {},
    0,
    0,
    300,
    200,
    {
        {kRadio1, WindowKind::Button, "One", BS_AUTORADIOBUTTON | kVis | WS_GROUP, 5, 5, 40, 10},
        {kRadio2, WindowKind::Button, "Two", BS_AUTORADIOBUTTON | kVis, 5, 15, 40, 10},
        {kRadio3, WindowKind::Button, "Three", BS_AUTORADIOBUTTON | kVis, 5, 25, 40, 10},
        {kPush1, WindowKind::Button, "A", BS_AUTORADIOBUTTON | BS_PUSHLIKE | kVis | WS_GROUP, 5, 35,
         40, 10},
        {kPush2, WindowKind::Button, "B", BS_AUTORADIOBUTTON | BS_PUSHLIKE | kVis, 5, 45, 40, 10},
        {kCheck, WindowKind::Button, "Check", BS_AUTOCHECKBOX | kVis | WS_GROUP, 5, 55, 40, 10},
        {kEdit, WindowKind::Edit, "", ES_AUTOHSCROLL | kVis, 60, 5, 60, 12},
        {kNumber, WindowKind::Edit, "", ES_NUMBER | kVis, 60, 20, 60, 12},
        {kCombo, WindowKind::ComboBox, "", CBS_DROPDOWNLIST | kVis, 60, 35, 60, 50},
        {kSortedCombo, WindowKind::ComboBox, "", CBS_DROPDOWNLIST | CBS_SORT | kVis, 60, 50, 60,
         50},
        {kList, WindowKind::ListBox, "", LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT | kVis, 130,
         5, 80, 60},
        {kBuddy, WindowKind::Edit, "", kVis, 130, 70, 40, 12},
        {kUpDown, WindowKind::UpDown, "", UDS_SETBUDDYINT | kVis, 170, 70, 10, 12},
        {kTrack, WindowKind::Trackbar, "", kVis, 5, 90, 150, 15},
        {kVTrack, WindowKind::Trackbar, "", TBS_VERT | kVis, 200, 90, 15, 80},
    }};

// A modeless dialog on the test thread that records what its controls send.
class PanelDialog : public Dialog {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recorded before the base class handles the message, so the log keeps the order of
        // arrival even if handling one message sends another.
        if (message == WM_COMMAND || message == WM_HSCROLL || message == WM_VSCROLL) {
            got.push_back(MSG{GetHwnd(), message, wParam, lParam, 0});
        }
        return Dialog::WindowProc(message, wParam, lParam);
    }
    // (message, low word, high word) of what was recorded.
    std::vector<std::tuple<UINT, UINT, UINT>> Seen() const {
        // For WM_COMMAND the words are the control's id and its notification code; for the scroll
        // messages they are the scroll code and a position.
        std::vector<std::tuple<UINT, UINT, UINT>> out;
        for (const MSG& m : got) {
            out.emplace_back(m.message, LoWord(m.wParam), HiWord(m.wParam));
        }
        return out;
    }
    std::vector<MSG> got;
};

class ControlsTest : public UiTest {
public:
    // A fatal failure in SetUp keeps the test body from running, so the tests can use hwnd_ and
    // Item without checking that the panel exists.
    void SetUp() override {
        ASSERT_TRUE(panel_.CreateIndirect(kPanel));
        hwnd_ = panel_.GetHwnd();
    }
    // The cast is unchecked: T must be the class that the template's kind creates for this id, and
    // the id must be in the panel, since a null result would be dereferenced.
    template <typename T>
    T& Item(UINT id) {
        return *static_cast<T*>(panel_.GetDlgItem(id));
    }
    // Called after the preparation of a step, so that a check sees only what the step itself
    // caused.
    void Reset() { panel_.got.clear(); }

    // A member of the derived class, so it is destroyed before driver_, which belongs to UiTest.
    PanelDialog panel_;
    HWND hwnd_ = 0;
};

TEST_F(ControlsTest, RadioGroupsRunFromOneGroupItemToTheNextPushLikeIncluded) {
    struct Case {
        UINT click;
        std::vector<int> checks;  // radio1..3, push1..2
    };
    // The cases run in order on one panel, each starting from the state the previous one left. The
    // click on kPush2 keeps kRadio2 checked because they are in different groups; the click on
    // kRadio1 then clears kRadio3 and leaves kPush1 alone, which gives 1, 0, 0, 1, 0.
    const Case cases[] = {
        {kRadio2, {0, 1, 0, 0, 0}}, {kPush2, {0, 1, 0, 0, 1}},  {kRadio3, {0, 0, 1, 0, 1}},
        {kPush1, {0, 0, 1, 1, 0}},  {kRadio1, {1, 0, 0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.click);
        Reset();
        ASSERT_TRUE(driver_.Click(hwnd_, c.click));
        driver_.DrainQueues();
        std::vector<int> checks;
        for (UINT id : {kRadio1, kRadio2, kRadio3, kPush1, kPush2}) {
            checks.push_back(driver_.Read(hwnd_, id).check);
        }
        EXPECT_EQ(checks, c.checks);
        // Exactly one notification is expected, from the clicked button: the button that loses its
        // check must not report anything.
        EXPECT_EQ(panel_.Seen(),
                  (std::vector<std::tuple<UINT, UINT, UINT>>{{WM_COMMAND, c.click, BN_CLICKED}}));
    }
    // Starts away from 0, so that reading 0 proves the exchange stored a value. The last case left
    // kRadio1 checked, and an index counts from the start of its group.
    int index = -5;
    DataExchange dx(panel_, true);
    DdxRadio(dx, kRadio1, index);
    EXPECT_EQ(index, 0);
}

TEST_F(ControlsTest, CheckBoxTogglesAndDisabledButtonsTakeNoClick) {
    ASSERT_TRUE(driver_.Click(hwnd_, kCheck));
    driver_.DrainQueues();
    EXPECT_EQ(Item<Button>(kCheck).GetCheck(), BST_CHECKED);
    Item<Button>(kCheck).EnableWindow(false);
    // The driver refuses at once with false. Draining the queues afterwards shows that no click
    // was left behind to toggle the box later.
    EXPECT_FALSE(driver_.Click(hwnd_, kCheck));
    driver_.DrainQueues();
    EXPECT_EQ(Item<Button>(kCheck).GetCheck(), BST_CHECKED);
}

TEST_F(ControlsTest, EditChangesAreReportedForSetTextAndForTyping) {
    struct Case {
        const char* name;
        UINT id;
        std::function<void(ControlsTest&)> act;
        std::string text;
        std::size_t changes;
    };
    // The cases share the edits and depend on their order. The program's "5 ms" leaves the caret
    // at the start, so the typed "ab" lands before it, and the last case replaces the "12" typed
    // by the third. Typing reports one change for each accepted character: "1a2" gives two,
    // because the refused letter changes nothing.
    const Case cases[] = {
        {"set by the program", kEdit,
         [](ControlsTest& t) { t.Item<Edit>(kEdit).SetWindowText("5 ms"); }, "5 ms", 1},
        {"typed at the caret", kEdit, [](ControlsTest& t) { t.driver_.Type(t.hwnd_, kEdit, "ab"); },
         "ab5 ms", 2},
        {"numbers only refuses letters", kNumber,
         [](ControlsTest& t) { t.driver_.Type(t.hwnd_, kNumber, "1a2"); }, "12", 2},
        {"typing replaces a selection", kNumber,
         [](ControlsTest& t) {
             // Selects the whole text. Replacing it with one character must count as a single
             // change, not as a deletion followed by an insertion.
             t.Item<Edit>(kNumber).SetSel(0, -1);
             t.driver_.Type(t.hwnd_, kNumber, "7");
         },
         "7", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        c.act(*this);
        driver_.DrainQueues();
        EXPECT_EQ(driver_.Text(hwnd_, c.id), c.text);
        std::size_t changes = 0;
        for (auto [m, id, code] : panel_.Seen()) {
            // Only EN_CHANGE of the edit under test is counted; other notifications are ignored,
            // not treated as errors.
            changes += (m == WM_COMMAND && id == c.id && code == EN_CHANGE) ? 1 : 0;
        }
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(ControlsTest, EditTextLimitAndSelectAll) {
    Edit& e = Item<Edit>(kEdit);
    // The limit applies to typing: of the six characters the last three are refused.
    e.SetLimitText(3);
    driver_.Type(hwnd_, kEdit, "abcdef");
    driver_.DrainQueues();
    EXPECT_EQ(e.GetWindowText(), "abc");
    // An end of -1 stands for the end of the text, and GetSel gives back the real position, here
    // 3.
    e.SetSel(0, -1);
    e.ScrollCaret();
    int s = 0;
    int end = 0;
    e.GetSel(s, end);
    EXPECT_EQ(s, 0);
    EXPECT_EQ(end, 3);
    EXPECT_TRUE(e.CaretScrolled());
}

TEST_F(ControlsTest, SortedAddStringAgainstInsertString) {
    ComboBox& sorted = Item<ComboBox>(kSortedCombo);
    // The expected order ignores case. A plain byte comparison would put the capital letters first
    // and "aldren" last.
    for (const char* s : {"Sabrel", "aldren", "Kelvoy"}) {
        sorted.AddString(s);
    }
    EXPECT_EQ(driver_.Read(hwnd_, kSortedCombo).items,
              (std::vector<std::string>{"aldren", "Kelvoy", "Sabrel"}));
    EXPECT_EQ(sorted.InsertString(0, "zeta"), 0);  // never sorted
    // An index of -1 appends: with four items already there the new one gets index 4, although the
    // box is sorted.
    EXPECT_EQ(sorted.InsertString(-1, "beta"), 4);
    EXPECT_EQ(driver_.Read(hwnd_, kSortedCombo).items,
              (std::vector<std::string>{"zeta", "aldren", "Kelvoy", "Sabrel", "beta"}));
    // A start of -1 searches from the first item. FindString and SelectString match a prefix
    // without regard to case, so "kel" finds "Kelvoy" at 2, and SelectString also makes its hit
    // the current selection.
    EXPECT_EQ(sorted.FindString(-1, "kel"), 2);
    EXPECT_EQ(sorted.FindStringExact(-1, "beta"), 4);
    EXPECT_EQ(sorted.SelectString(-1, "sab"), 3);
    EXPECT_EQ(sorted.GetWindowText(), "Sabrel");
    // The box has five items, so 9 is past the end and the insertion is refused, not turned into
    // an append.
    EXPECT_EQ(sorted.InsertString(9, "x"), CB_ERR);
}

TEST_F(ControlsTest, EmptyComboAnswersCbErr) {
    ComboBox& c = Item<ComboBox>(kCombo);
    EXPECT_EQ(c.GetCount(), 0);
    EXPECT_EQ(c.GetCurSel(), CB_ERR);
    EXPECT_EQ(c.SetCurSel(0), CB_ERR);
    // The call needs a string it can write to; the temporary one lives until the end of this
    // statement.
    EXPECT_EQ(c.GetLBText(0, *std::make_unique<std::string>()), CB_ERR);
    // Item data is unsigned, so the error arrives as the converted CB_ERR and looks the same as an
    // item that really stores that value.
    EXPECT_EQ(c.GetItemData(0), static_cast<std::uintptr_t>(CB_ERR));
    EXPECT_EQ(c.SetItemData(0, 5), CB_ERR);
    EXPECT_EQ(c.FindString(-1, "a"), CB_ERR);
    EXPECT_EQ(c.DeleteString(0), CB_ERR);
    c.AddString("one");
    EXPECT_EQ(c.SetCurSel(4), CB_ERR);  // a bad index leaves no selection
    EXPECT_EQ(c.GetCurSel(), CB_ERR);
}

TEST_F(ControlsTest, ComboNotifiesOnlyAUsersChoice) {
    ComboBox& c = Item<ComboBox>(kCombo);
    c.AddString("8 bit");
    c.AddString("16 bit");
    c.SetItemData(1, 16);
    // Drops whatever filling the box may have sent, so the empty log below speaks for SetCurSel
    // alone.
    Reset();
    EXPECT_EQ(c.SetCurSel(1), 1);
    driver_.DrainQueues();
    EXPECT_TRUE(panel_.Seen().empty());
    ASSERT_TRUE(driver_.Select(hwnd_, kCombo, 0));
    driver_.DrainQueues();
    // The order is part of the check: the change of selection is reported before the end of the
    // choice.
    EXPECT_EQ(panel_.Seen(),
              (std::vector<std::tuple<UINT, UINT, UINT>>{{WM_COMMAND, kCombo, CBN_SELCHANGE},
                                                         {WM_COMMAND, kCombo, CBN_SELENDOK}}));
    EXPECT_EQ(c.GetCurSel(), 0);
    EXPECT_EQ(c.GetWindowText(), "8 bit");
    EXPECT_EQ(c.GetItemData(1), 16u);
    // The box has two items, so the driver refuses index 7.
    EXPECT_FALSE(driver_.Select(hwnd_, kCombo, 7));
}

TEST_F(ControlsTest, SortedListBoxKeepsItemDataAndReportsDoubleClick) {
    ListBox& l = Item<ListBox>(kList);
    const std::pair<const char*, std::uintptr_t> lines[] = {
        {"Unknown (ID 9)", 900}, {"Sabrel (ID 2)", 200}, {"Kelvoy (ID 5)", 500}};
    for (auto [text, data] : lines) {
        // AddString returns the sorted position, so the data goes to the line just added. Each of
        // these three lines sorts before the earlier ones and lands at index 0, so the data must
        // move along with its line when a later one pushes it down.
        l.SetItemData(l.AddString(text), data);
    }
    EXPECT_EQ(l.GetText(0), "Kelvoy (ID 5)");
    EXPECT_EQ(l.GetCurSel(), LB_ERR);
    Reset();
    ASSERT_TRUE(driver_.DoubleClick(hwnd_, kList, 1));
    driver_.DrainQueues();
    EXPECT_EQ(panel_.Seen(),
              (std::vector<std::tuple<UINT, UINT, UINT>>{{WM_COMMAND, kList, LBN_SELCHANGE},
                                                         {WM_COMMAND, kList, LBN_DBLCLK}}));
    EXPECT_EQ(l.GetItemData(l.GetCurSel()), 200u);
}

TEST_F(ControlsTest, UpDownHasA32BitRangeAndReportsItsSteps) {
    UpDown& u = Item<UpDown>(kUpDown);
    u.SetBuddy(panel_.GetDlgItem(kBuddy));
    u.SetRange32(-100000, 100000);
    // Returns the position before the call, which is 0 on a new control.
    EXPECT_EQ(u.SetPos32(70000), 0);
    EXPECT_EQ(u.GetPos32(), 70000);
    // Outside the range, so it is clamped to the upper end and not refused.
    u.SetPos32(250000);
    EXPECT_EQ(u.GetPos32(), 100000);
    int lo = 0;
    int hi = 0;
    u.GetRange32(lo, hi);
    EXPECT_EQ(lo, -100000);
    EXPECT_EQ(hi, 100000);
    Reset();
    // A line down lowers the position by one, from 100000 to 99999, and UDS_SETBUDDYINT makes the
    // buddy edit show the new number.
    ASSERT_TRUE(driver_.Scroll(hwnd_, kUpDown, SB_LINEDOWN));
    driver_.DrainQueues();
    EXPECT_EQ(u.GetPos32(), 99999);
    EXPECT_EQ(driver_.Text(hwnd_, kBuddy), "99999");
    std::vector<std::tuple<UINT, UINT, UINT>> scrolls;
    // Picks out the scroll messages, since the new text of the buddy edit may add an EN_CHANGE to
    // the log.
    for (auto s : panel_.Seen()) {
        if (std::get<0>(s) == WM_VSCROLL) scrolls.push_back(s);
    }
    // The position word has only 16 bits: 99999 arrives as 99999 - 65536 = 34463. A handler that
    // needs the full value must call GetPos32.
    EXPECT_EQ(scrolls, (std::vector<std::tuple<UINT, UINT, UINT>>{
                           {WM_VSCROLL, SB_THUMBPOSITION, 99999 & 0xFFFF},
                           {WM_VSCROLL, SB_ENDSCROLL, 99999 & 0xFFFF}}));
}

TEST_F(ControlsTest, TrackbarSendsThePlatformsSequencesClamped) {
    struct Case {
        const char* name;
        UINT id;
        int start;
        std::function<bool(ControlsTest&, UINT)> act;
        std::vector<std::pair<UINT, UINT>> codes;  // (code, position word)
        int end;
    };
    // The first number of a pair is the platform's TB_ code, such as 5 for tracking, 4 for the
    // final thumb position and 8 for the end of the scroll. Only 4 and 5 carry a position; the
    // other codes send 0. Positions are clamped before they are sent, so a drag over 10, 20 and
    // 150 tracks 10, 20 and 100, then sends 100 as the final position. A line up at the minimum
    // moves nothing but still sends its messages.
    const Case cases[] = {
        {"thumb drag",
         kTrack,
         0,
         [](ControlsTest& t, UINT id) {
             return t.driver_.DragThumb(t.hwnd_, id, {10, 20, 150});
         },
         {{5, 10}, {5, 20}, {5, 100}, {4, 100}, {8, 0}},
         100},
        {"page down",
         kTrack,
         0,
         [](ControlsTest& t, UINT id) { return t.driver_.Scroll(t.hwnd_, id, TB_PAGEDOWN); },
         {{3, 0}, {8, 0}},
         20},
        {"line up at the minimum",
         kTrack,
         0,
         [](ControlsTest& t, UINT id) { return t.driver_.Scroll(t.hwnd_, id, TB_LINEUP); },
         {{0, 0}, {8, 0}},
         0},
        {"single thumb move",
         kTrack,
         50,
         [](ControlsTest& t, UINT id) { return t.driver_.Scroll(t.hwnd_, id, TB_THUMBTRACK, -5); },
         {{5, 0}, {4, 0}, {8, 0}},
         0},
        {"right arrow",
         kTrack,
         50,
         [](ControlsTest& t, UINT id) { return t.driver_.Key(t.hwnd_, id, VK_RIGHT); },
         {{1, 0}, {8, 0}},
         51},
        {"page up key",
         kTrack,
         50,
         [](ControlsTest& t, UINT id) { return t.driver_.Key(t.hwnd_, id, VK_PRIOR); },
         {{2, 0}, {8, 0}},
         30},
        {"end key",
         kTrack,
         50,
         [](ControlsTest& t, UINT id) { return t.driver_.Key(t.hwnd_, id, VK_END); },
         {{7, 0}, {8, 0}},
         100},
        {"home key, vertical",
         kVTrack,
         50,
         [](ControlsTest& t, UINT id) { return t.driver_.Key(t.hwnd_, id, VK_HOME); },
         {{6, 0}, {8, 0}},
         0},
    };
    // Each case sets up its trackbar afresh, so these cases do not depend on their order. The
    // range is set before the position because SetPos clamps to the current range.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Trackbar& t = Item<Trackbar>(c.id);
        t.SetRange(0, 100, true);
        t.SetPageSize(20);
        t.SetLineSize(1);
        t.SetPos(c.start);
        Reset();
        ASSERT_TRUE(c.act(*this, c.id));
        driver_.DrainQueues();
        // The style TBS_VERT decides which message the parent gets, even for the same key.
        const UINT expected = c.id == kVTrack ? WM_VSCROLL : WM_HSCROLL;
        std::vector<std::pair<UINT, UINT>> codes;
        for (const MSG& m : panel_.got) {
            if (m.message == WM_HSCROLL || m.message == WM_VSCROLL) {
                EXPECT_EQ(m.message, expected);
                // Scroll messages carry no control id, so the handle in lParam is what tells a
                // parent which trackbar moved.
                EXPECT_EQ(static_cast<HWND>(m.lParam), t.GetHwnd());
                codes.emplace_back(LoWord(m.wParam), HiWord(m.wParam));
            }
        }
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(t.GetPos(), c.end);
    }
}

TEST_F(ControlsTest, TrackbarRangePageAndSelection) {
    Trackbar& t = Item<Trackbar>(kTrack);
    t.SetPos(80);
    t.SetRange(3000, 10000);
    EXPECT_EQ(t.GetPos(), 3000);  // clamped into the new range
    t.SetPos(20000);
    EXPECT_EQ(t.GetPos(), 10000);
    // The setters return the previous value. Nothing was set before in this test, so 20 and 1 are
    // the sizes the control already had, and the wider range has not changed them.
    EXPECT_EQ(t.SetPageSize(21), 20);
    EXPECT_EQ(t.SetLineSize(21), 1);
    t.SetSelection(10, 20);
    // A cleared selection reads as -1 at both ends, which cannot be confused with a selection at
    // position 0.
    t.ClearSel(true);
    int s = 0;
    int e = 0;
    t.GetSelection(s, e);
    EXPECT_EQ(s, -1);
    EXPECT_EQ(e, -1);
}

// --- Reflection ----------------------------------------------------------------

// An edit that lets EN_CHANGE through to its parent only when armed.
class GateEdit : public Edit {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    bool armed = false;
    int seen = 0;
    // True ends the notification here, false lets the parent's handler run as well. armed is
    // cleared on each call, so setting it lets a single notification through.
    bool OnChange() {
        ++seen;
        const bool stop = !armed;
        armed = false;
        return stop;
    }
};
// The Ex form of the entry takes the handler's bool as the decision. The plain form used by
// OwnDrawTrack has a void handler and ends the notification at the control.
ORVA_BEGIN_MESSAGE_MAP(GateEdit, Edit)
OnReflectExEntry<&GateEdit::OnChange>(WM_COMMAND, EN_CHANGE), ORVA_END_MESSAGE_MAP()

    // A trackbar that keeps its custom-draw notification from its parent.
    class OwnDrawTrack : public Trackbar {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    int drawn = 0;
    void OnCustomDraw(NMHDR*, LRESULT* result) {
        ++drawn;
        *result = 4;
    }
};
ORVA_BEGIN_MESSAGE_MAP(OwnDrawTrack, Trackbar)
OnReflectEntry<&OwnDrawTrack::OnCustomDraw>(WM_NOTIFY, NM_CUSTOMDRAW),
    ORVA_END_MESSAGE_MAP()

        class ReflectingPanel : public Dialog {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    // Both counters show only the notifications that got past the controls, as the map below
    // handles them in the parent.
    int changes = 0;
    int customDraws = 0;
    void OnEditChange() { ++changes; }
    void OnDraw(NMHDR*, LRESULT* result) {
        ++customDraws;
        *result = 0;
    }
};
// Both trackbars lead to the same handler, so a count of one after a notification from each shows
// that one was stopped on the way.
ORVA_BEGIN_MESSAGE_MAP(ReflectingPanel, Dialog)
OnControlEntry<&ReflectingPanel::OnEditChange>(EN_CHANGE, kEdit),
    OnNotifyEntry<&ReflectingPanel::OnDraw>(NM_CUSTOMDRAW, kTrack),
    OnNotifyEntry<&ReflectingPanel::OnDraw>(NM_CUSTOMDRAW, kVTrack),
    ORVA_END_MESSAGE_MAP()

        TEST_F(UiTest, ReflectionEndsANotificationOrLetsTheParentRunToo) {
    ReflectingPanel panel;
    ASSERT_TRUE(panel.CreateIndirect(kPanel));
    GateEdit edit;
    ASSERT_TRUE(edit.SubclassDlgItem(kEdit, &panel));
    // Once attached, the C++ object itself stands for the control, and lookups through the panel
    // find it.
    EXPECT_EQ(panel.GetDlgItem(kEdit), &edit);

    // The notification is sent while the text is set, so the counts can be checked without
    // draining the queues.
    edit.SetWindowText("typed");  // stopped at the control
    EXPECT_EQ(edit.seen, 1);
    EXPECT_EQ(panel.changes, 0);
    edit.armed = true;
    // Posted by hand, without a change of text, to show that a notification from the queue is
    // reflected as well. The edit's handle in lParam names the sender.
    panel.PostMessage(WM_COMMAND, MakeWParam(kEdit, EN_CHANGE), edit.GetHwnd());
    driver_.DrainQueues();
    EXPECT_EQ(edit.seen, 2);
    EXPECT_EQ(panel.changes, 1);  // let through once

    OwnDrawTrack own;
    ASSERT_TRUE(own.SubclassDlgItem(kTrack, &panel));
    panel.customDraws = 0;  // the trackbars' own paints when the panel was shown
    for (UINT id : {kTrack, kVTrack}) {
        NMHDR hdr{panel.GetDlgItemHwnd(id), id, NM_CUSTOMDRAW};
        // Sent and not posted, because hdr lives on the stack only until the end of this pass of
        // the loop.
        panel.SendMessage(WM_NOTIFY, id, reinterpret_cast<LPARAM>(&hdr));
    }
    EXPECT_EQ(own.drawn, 1);
    EXPECT_EQ(panel.customDraws, 1);  // only the trackbar without its own handler
    // Destroys the child controls while edit and own are still in scope; the attached edit must
    // then have given up its handle.
    panel.DestroyWindow();
    EXPECT_EQ(edit.GetHwnd(), 0u);
}

}  // namespace
}  // namespace orva::ui::test

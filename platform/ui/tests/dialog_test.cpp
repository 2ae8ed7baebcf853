// Dialogs: keys, refused creation, hidden creation, run-time templates, data
// exchange with range checks, modeless hide and close.
#include <gtest/gtest.h>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

enum : UINT { kValue = 1001, kLabel = 1002, kCount = 1102 };

// Builds the small dialog that most tests here share. Positions and sizes are in dialog units,
// scaled by the font at creation. Only the caption and the extra style vary: the caption is what
// host_.OnDialog matches on, and a style of 0 leaves out WS_VISIBLE.
DialogTemplate MakeTemplate(const std::string& caption, DWORD style) {
    return DialogTemplate{
        caption,
        WS_POPUP | WS_CAPTION | style,
        0,
        FontDesc{"MS Sans Serif", 8, 400},
        0,
        0,
        118,
        46,
        {{kValue, WindowKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 7, 7, 60, 12},
         {kLabel, WindowKind::Static, "current", WS_VISIBLE, 7, 22, 60, 8},
         {IDOK, WindowKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 7, 36,
          14},
         {IDCANCEL, WindowKind::Button, "Cancel", WS_VISIBLE | WS_TABSTOP, 75, 24, 36, 14}}};
}

const DialogTemplate kVisible = MakeTemplate("Value", WS_VISIBLE);
const DialogTemplate kHidden = MakeTemplate("Hidden", 0);

// A dialog whose filter may take Enter in the value edit (as a page does
// that applies a typed value on Enter).
class KeyDialog : public Dialog {
public:
    bool takeEnter = false;
    bool ignoreCancel = false;
    int enterTaken = 0;
    // Returning true consumes the key, so the base filter never sees it and the default button is
    // not pressed. The window check limits this to Enter typed in the value edit.
    bool PreTranslateMessage(MSG& msg) override {
        if (takeEnter && msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
            msg.hwnd == GetDlgItemHwnd(kValue)) {
            ++enterTaken;
            return true;
        }
        return Dialog::PreTranslateMessage(msg);
    }
    // Ending the dialog is the base class's work. When that call is left out, Cancel has no effect
    // and the result stays 0.
    void OnCancel() override {
        if (!ignoreCancel) {
            Dialog::OnCancel();
        }
    }
};

TEST_F(UiTest, EnterPressesTheDefaultButtonUnlessTheFilterTookIt) {
    struct Case {
        const char* name;
        bool takeEnter;
        bool closed;
        int result;
    };
    for (const Case& c :
         {Case{"default button", false, true, IDOK}, Case{"filter took it", true, false, 0}}) {
        SCOPED_TRACE(c.name);
        KeyDialog d;
        d.takeEnter = c.takeEnter;
        ASSERT_TRUE(d.CreateIndirect(kVisible));
        ASSERT_TRUE(driver_.SetTextEnter(d.GetHwnd(), kValue, "12"));
        driver_.DrainQueues();
        // This dialog is modeless, so closing it hides the window and keeps the handle, which can
        // therefore still be read.
        EXPECT_EQ(driver_.Read(d.GetHwnd()).visible, !c.closed);
        EXPECT_EQ(d.GetResult(), c.result);
        EXPECT_EQ(d.enterTaken, c.takeEnter ? 1 : 0);
    }
}

TEST_F(UiTest, EscapeIsIgnoredByAnOnCancelThatDoesNothing) {
    for (bool ignore : {false, true}) {
        SCOPED_TRACE(ignore);
        KeyDialog d;
        d.ignoreCancel = ignore;
        ASSERT_TRUE(d.CreateIndirect(kVisible));
        ASSERT_TRUE(driver_.Key(d.GetHwnd(), kValue, VK_ESCAPE));
        driver_.DrainQueues();
        EXPECT_EQ(driver_.Read(d.GetHwnd()).visible, ignore);
        // WM_CLOSE is Cancel too.
        d.SendMessage(WM_CLOSE);
        // With ignore false the dialog was already hidden by Escape, and the second Cancel must
        // leave it hidden with IDCANCEL as its result. With ignore true both routes must leave it
        // visible.
        EXPECT_EQ(driver_.Read(d.GetHwnd()).visible, ignore);
        EXPECT_EQ(d.GetResult(), ignore ? 0 : IDCANCEL);
    }
}

class RefusingDialog : public Dialog {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    int inits = 0;
    bool OnInitDialog() override {
        ++inits;
        return Dialog::OnInitDialog();
    }
    // Answering WM_CREATE with -1 refuses the creation, so DoModal returns -1 before OnInitDialog
    // is reached and inits stays 0.
    LRESULT OnCreate(WPARAM, LPARAM) { return -1; }
};
ORVA_BEGIN_MESSAGE_MAP(RefusingDialog, Dialog)
OnMessageEntry<&RefusingDialog::OnCreate>(WM_CREATE),
    ORVA_END_MESSAGE_MAP()

        TEST_F(UiTest, ADialogThatRefusesCreationReturnsAtOnceAndIsNeverShown) {
    RecordingWindow owner;
    ASSERT_TRUE(owner.Create());
    RefusingDialog d;
    d.SetTemplate(&kVisible);
    d.SetParentHwnd(owner.GetHwnd());
    EXPECT_EQ(d.DoModal(), -1);
    EXPECT_EQ(d.inits, 0);
    EXPECT_EQ(d.GetHwnd(), 0u);
    EXPECT_TRUE(host_.Seen().empty());
    // A modal dialog disables its owner, so a refused one must not leave the owner disabled.
    EXPECT_TRUE(owner.IsWindowEnabled());
    // The loop looks at the events of all windows, so no showing of any kind may have been logged.
    for (const UiEvent& e : driver_.Log().Events()) {
        EXPECT_NE(e.kind, UiEventKind::Show);
    }
    // A missing template is refused the same way.
    Dialog missing(4242);
    EXPECT_EQ(missing.DoModal(), -1);
}

TEST_F(UiTest, AModalDialogCreatedHiddenIsShownWhenItsLoopFirstIdles) {
    // These are atomic because the UI thread writes them while the test thread reads them. The -1
    // tells "the callback never ran" apart from "hidden", which is 0.
    std::atomic<int> visibleAtStart{-1};
    std::atomic<HWND> dialog{0};
    std::atomic<INT_PTR> result{0};
    std::atomic<bool> ownerDisabled{false};
    host_.OnDialog("Hidden", [&](HWND h) {
        // Visibility is stored before the handle. The test thread waits for the handle, so by then
        // it also sees the visibility.
        visibleAtStart = driver_.Read(h).visible ? 1 : 0;
        dialog = h;
    });
    FnThread t([&](FnThread& self) {
        auto* main = new OwnedByWindow;
        main->Create();
        self.SetMainWnd(main);
        // Posted rather than called directly, so that the start callback can return true before
        // the modal loop begins.
        PostTask(CurrentThreadId(), [&, main] {
            Dialog d;
            d.SetTemplate(&kHidden);
            // Queued before DoModal, this task is run by the modal loop itself, which is the time
            // when the owner has to be disabled.
            PostTask(CurrentThreadId(), [&, main] { ownerDisabled = !main->IsWindowEnabled(); });
            result = d.DoModal();
            main->DestroyWindow();
        });
        return true;
    });
    ASSERT_TRUE(t.CreateThread());
    while (dialog.load() == 0) {
        std::this_thread::yield();
    }
    // Once the queues are drained the modal loop has idled, and that idle step is what shows the
    // dialog.
    driver_.DrainQueues();
    EXPECT_EQ(visibleAtStart.load(), 0);
    EXPECT_TRUE(driver_.Read(dialog.load()).visible);
    EXPECT_TRUE(ownerDisabled.load());  // the thread's main window owns the dialog
    ASSERT_TRUE(driver_.Click(dialog.load(), IDOK));
    ASSERT_TRUE(Ended(t));
    EXPECT_EQ(result.load(), IDOK);
}

TEST_F(UiTest, ATemplateGivenAtRunTimeWorks) {
    const DialogTemplate runtime = MakeTemplate("Popup", WS_VISIBLE);
    Dialog d(4711);  // no such template in any module
    d.SetTemplate(&runtime);
    // The callback runs while DoModal is active. Its click on OK is what ends the loop and gives
    // the result checked below.
    host_.OnDialog("Popup", [this](HWND h) {
        EXPECT_EQ(driver_.Text(h, kLabel), "current");
        // Horizontal units are scaled by 6/4 and vertical ones by 13/8, rounding down: 118 gives
        // 177, and 46 gives 74 from 74.75. For the edit, 7 gives 10 and 11, and its 60 x 12 gives
        // 90 x 19, so it ends at 100 and 30.
        EXPECT_EQ(driver_.Read(h).rect, (Rect{0, 0, 177, 74}));  // 118 x 46 units at 6 x 13
        EXPECT_EQ(driver_.Read(h, kValue).rect, (Rect{10, 11, 100, 30}));
        driver_.Click(h, IDOK);
    });
    EXPECT_EQ(d.DoModal(), IDOK);
}

TEST_F(UiTest, ModulesKeepTheirOwnTemplatesUnderTheSameId) {
    Module a("a");
    Module b("b");
    const DialogTemplate ta = MakeTemplate("From A", WS_VISIBLE);
    const DialogTemplate tb = MakeTemplate("From B", WS_VISIBLE);
    // Both registrations use id 130, so the module passed to each dialog is the only thing that
    // tells the templates apart. The dialogs are declared last and so are destructed before the
    // registrations, templates and modules they came from.
    DialogRegistration ra(a, 130, ta);
    DialogRegistration rb(b, 130, tb);
    Dialog da(a, 130);
    Dialog db(b, 130);
    ASSERT_TRUE(da.Create());
    ASSERT_TRUE(db.Create());
    EXPECT_EQ(da.GetWindowText(), "From A");
    EXPECT_EQ(db.GetWindowText(), "From B");
}

// The summing page's count: a whole number from 1 to 65535.
class CountDialog : public Dialog {
public:
    unsigned count = 1;
    // One routine serves both directions. The range check must follow the text exchange, because
    // when saving it tests the number that the exchange has just read from the edit.
    void DoDataExchange(DataExchange& dx) override {
        DdxText(dx, kCount, count);
        DdvMinMaxUInt(dx, count, 1, 65535);
    }
};

const DialogTemplate kCountTemplate{
    "Summing Snap",
    WS_POPUP | WS_CAPTION | WS_VISIBLE,
    0,
    {},
    0,
    0,
    120,
    50,
    {{kCount, WindowKind::Edit, "", WS_VISIBLE | WS_TABSTOP | ES_NUMBER, 7, 7, 60, 12},
     {IDOK, WindowKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 75, 7, 36, 14}}};

TEST_F(UiTest, AFailedRangeCheckShowsTheStandardMessageAndKeepsTheDialogOpen) {
    struct Case {
        const char* text;
        const char* message;  // nullptr: accepted
        unsigned count;
    };
    // "0" and "70000" are numbers outside 1 to 65535 and get the range message. The empty text is
    // no number at all, so the exchange refuses it with a different message before the range
    // matters.
    const Case cases[] = {
        {"0", "Enter an integer between 1 and 65535.", 1},
        {"70000", "Enter an integer between 1 and 65535.", 1},
        {"", "Enter an integer.", 1},
        {"250", nullptr, 250},
    };
    // The application title becomes the caption of the message box. It outlives this test, so it
    // is set back at the end.
    SetAppTitle("Tessmar");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CountDialog d;
        ASSERT_TRUE(d.CreateIndirect(kCountTemplate));
        if (c.message != nullptr) {
            // The expected box is announced before Enter is sent, because the box comes up while
            // the OK command is being handled.
            host_.ExpectMessageBox("Tessmar", c.message, IDOK);
        }
        ASSERT_TRUE(driver_.SetTextEnter(d.GetHwnd(), kCount, c.text));
        driver_.DrainQueues();
        const bool open = c.message != nullptr;
        EXPECT_EQ(driver_.Read(d.GetHwnd()).visible, open);
        if (!open) {
            EXPECT_EQ(d.count, c.count);
        } else {
            // After a refusal the focus goes back to the edit that failed, ready for a correction.
            EXPECT_TRUE(driver_.Read(d.GetHwnd(), kCount).focused);
            EXPECT_EQ(host_.Seen().back().text, c.message);
        }
    }
    SetAppTitle("Orva");
}

TEST_F(UiTest, DataExchangeMovesTextsChecksAndNumbersBothWays) {
    struct Values {
        int i = -3;
        double d = 2.5;
        std::string s = "abc";
    };
    class Exchange : public Dialog {
    public:
        Values v;
        void DoDataExchange(DataExchange& dx) override {
            DdxText(dx, kValue, v.i);
            DdxText(dx, kLabel, v.s);
        }
    };
    Exchange d;
    ASSERT_TRUE(d.CreateIndirect(kVisible));  // OnInitDialog moves members into controls
    EXPECT_EQ(d.GetDlgItemText(kValue), "-3");
    EXPECT_EQ(d.GetDlgItemText(kLabel), "abc");
    // Spaces around the number are accepted: " 42 " is read as 42.
    d.SetDlgItemText(kValue, " 42 ");
    d.SetDlgItemText(kLabel, "xyz");
    ASSERT_TRUE(d.UpdateData(true));
    EXPECT_EQ(d.v.i, 42);
    EXPECT_EQ(d.v.s, "xyz");
    host_.ExpectMessageBox("", "Enter an integer.", IDOK);
    // Trailing letters refuse the whole text, so "4x" is not read as 4 and the member keeps its
    // earlier 42.
    d.SetDlgItemText(kValue, "4x");
    EXPECT_FALSE(d.UpdateData(true));
    EXPECT_EQ(d.v.i, 42);
}

TEST_F(UiTest, EndDialogOnAModelessDialogHidesIt) {
    Dialog d;
    ASSERT_TRUE(d.CreateIndirect(kVisible));
    EXPECT_TRUE(driver_.Read(d.GetHwnd()).visible);
    d.EndDialog(IDOK);
    EXPECT_FALSE(driver_.Read(d.GetHwnd()).visible);
    // Ending a modeless dialog leaves its window in place, so the same object can be shown and
    // moved again.
    EXPECT_TRUE(IsWindow(d.GetHwnd()));
    d.ShowWindow(SW_SHOW);
    d.MoveWindow(300, 200, 177, 74);
    EXPECT_EQ(d.GetWindowRect(), (Rect{300, 200, 477, 274}));
    // The child moves along with the dialog: its offset of 10 and 11 is added to 300 and 200, and
    // its size stays 90 x 19.
    EXPECT_EQ(d.GetDlgItem(kValue)->GetWindowRect(), (Rect{310, 211, 400, 230}));
}

TEST_F(UiTest, AModalLoopEndedFromAPostedTaskOrASentCallReturnsAtOnce) {
    // A backend delivers a user's click as a task (or a call) on the owner
    // thread; the click that ends the dialog must end its loop without
    // another message coming.
    struct Case {
        const char* name;
        bool sent;
    };
    for (const Case& c : {Case{"posted task", false}, Case{"sent call", true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<HWND> dialog{0};
        std::atomic<INT_PTR> result{0};
        std::atomic<bool> done{false};
        host_.OnDialog("Value", [&](HWND h) { dialog = h; });
        // The dialog lives entirely on this second thread, which makes the test thread an outsider
        // that must reach it through a posted task or a sent call.
        std::thread owner([&] {
            Dialog d;
            d.SetTemplate(&kVisible);
            result = d.DoModal();
            done = true;
        });
        while (dialog.load() == 0) std::this_thread::yield();
        driver_.DrainQueues();  // the loop now waits for a message
        const HWND ok = FindDlgItem(dialog.load(), IDOK);
        auto click = [ok] { UserClick(ok); };
        if (c.sent) {
            EXPECT_TRUE(InvokeOnOwner(ok, click));
        } else {
            EXPECT_TRUE(PostTask(GetWindowThreadId(ok), click));
        }
        // A hang guard in real time, not a timing check.
        for (int i = 0; i < 2000 && !done.load(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // This has to be an EXPECT. An ASSERT would return while the owner thread is still
        // joinable, and destroying a joinable std::thread terminates the whole program.
        EXPECT_TRUE(done.load());
        // On failure, an empty message wakes the waiting loop so that the join below can finish.
        if (!done.load()) PostMessage(dialog.load(), WM_NULL, 0, 0);  // let it go
        owner.join();
        EXPECT_EQ(result.load(), IDOK);
    }
}

}  // namespace
}  // namespace orva::ui::test

// Real windows under a display (Xvfb in the suite): a dialog from a template
// mirrored as native widgets, input from the native side arriving on the
// owner thread as the model's own, and a message box answered natively.
#include <gtest/gtest.h>

#include <wx/aui/auibook.h>
#include <wx/filedlg.h>
#include <wx/filedlgcustomize.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/wx.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/testing/temp_dir.h"
#include "platform/sys/checked_mutex.h"
#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/frame.h"
#include "platform/ui/host.h"
#include "platform/ui/messaging.h"
#include "platform/ui/module.h"
#include "platform/ui/property_sheet.h"
#include "platform/ui/wx/wx_backend.h"

namespace orva::ui {
namespace {

// The ids tie the template, the native widgets and the notifications together: FindDlgItem finds a
// control by its id, and WM_COMMAND carries the same id back in the low word of wParam. They have
// to stay distinct, as the waits below tell controls apart by id alone.
constexpr UINT kButton = 101;
constexpr UINT kEdit = 102;
constexpr UINT kCheck = 103;
constexpr UINT kSlider = 104;
constexpr UINT kProgress = 105;

// One notification in a common form for two messages. WM_COMMAND fills both id and code;
// WM_HSCROLL leaves id at 0 and puts the scroll code in code, so a test that looks for a control's
// id does not match a slider entry.
struct Seen {
    UINT message = 0;
    UINT id = 0;
    UINT code = 0;
    ThreadId thread = 0;
};

// A dialog that keeps the notifications it gets and the thread they ran on.
class RecordingDialog : public Dialog {
public:
    // Notes the message first and hands it to the base class afterwards. The lock covers only the
    // noting: it is released before Dialog::WindowProc runs, so a notification raised while the
    // base class works can enter here again without meeting a lock this thread still holds.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND || message == WM_HSCROLL) {
            sys::CheckedLock hold(lock_);
            // A WM_COMMAND with wParam 0x00030066 splits into low 0x66, which is 102 or kEdit, and
            // high 3, the notification code. For WM_HSCROLL the low word is the scroll code
            // instead, and the high word is dropped.
            const UINT low = static_cast<UINT>(wParam & 0xFFFF);
            const UINT high = static_cast<UINT>((wParam >> 16) & 0xFFFF);
            seen_.push_back(message == WM_COMMAND ? Seen{message, low, high, CurrentThreadId()}
                                                  : Seen{message, 0, low, CurrentThreadId()});
            changed_.NotifyAll();
        }
        return Dialog::WindowProc(message, wParam, lParam);
    }

    // Waits until `done` holds for what was seen.
    template <class Done>
    std::vector<Seen> WaitFor(Done done) {
        // Gives back a copy made under the lock, so the caller can walk it while the owner thread
        // goes on adding. The list is not cleared between calls: `done` also sees what earlier
        // steps of a test caused, and a condition that already holds returns at once.
        sys::CheckedLock hold(lock_);
        // `done` runs with lock_ held, so it must look only at the list it is given. The wait has
        // no deadline, so a notification that does not come shows as a test that hangs, not as a
        // failed expectation. The annotation is needed because the analysis checks the lambda
        // apart from the function that holds the lock.
        changed_.Wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS { return done(seen_); });
        return seen_;
    }

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition changed_;
    std::vector<Seen> seen_ GUARDED_BY(lock_);
};

// A UI thread that creates a window with `make` and runs its queue until told
// to end, then destroys it.
class OwnerThread {
public:
    // Returns only after `make` has run and the handle and thread id are stored, so a test can use
    // both straight away. The lock is taken before the thread starts and let go by the wait, which
    // also keeps the new thread from publishing before thread_ is assigned.
    OwnerThread(Window& window, std::function<bool()> make) {
        sys::CheckedLock hold(lock_);
        thread_ = std::thread([this, &window, make] {
            // The result of `make` is not looked at here. A window that was not made has to be
            // noticed by the test, through the handle or through what shows on the screen.
            make();
            {
                // A lock scope of its own, closed before the message loop: Hwnd() and Id() take
                // the same lock and would block for the life of the window if it were still held
                // in the loop.
                sys::CheckedLock h(lock_);
                hwnd_ = window.GetHwnd();
                id_ = CurrentThreadId();
                ready_.NotifyAll();
            }
            while (PumpMessage()) {
            }
            // Runs on the thread that made the window, once the quit has ended the loop. The
            // frames in this file delete themselves with their window, so `window` must not be
            // touched after this call.
            window.DestroyWindow();
        });
        ready_.Wait(hold, [this]() NO_THREAD_SAFETY_ANALYSIS { return id_ != 0; });
    }
    // Posts the quit as a task, because PostQuitMessage ends the loop of the thread that calls it,
    // then joins. The window and everything `make` refers to must outlive this object, which is
    // why the tests declare the OwnerThread after them: locals are destroyed in reverse order.
    ~OwnerThread() {
        PostTask(Id(), [] { PostQuitMessage(0); });
        thread_.join();
    }
    HWND Hwnd() {
        sys::CheckedLock hold(lock_);
        return hwnd_;
    }
    ThreadId Id() {
        sys::CheckedLock hold(lock_);
        return id_;
    }

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition ready_;
    HWND hwnd_ GUARDED_BY(lock_) = 0;
    // Zero means "not published yet" and is what the constructor waits on. It is set in the same
    // locked block as hwnd_, so whoever sees the id also sees the final handle.
    ThreadId id_ GUARDED_BY(lock_) = 0;
    std::thread thread_;
};

// A dialog from the test template on a UI thread of its own.
struct DialogOnThread {
    // The template is captured by reference, which is enough for the creation itself: `make` runs
    // once, and the OwnerThread constructor does not return before it has finished.
    explicit DialogOnThread(const DialogTemplate& t)
        : owner(dialog, [this, &t] { return dialog.CreateIndirect(t); }) {}
    // The order of these two members matters. The dialog is built before the thread that creates
    // its window, and owner, destroyed first, joins that thread while the dialog still exists.
    RecordingDialog dialog;
    OwnerThread owner;
    HWND Hwnd() { return owner.Hwnd(); }
    ThreadId Id() { return owner.Id(); }
    RecordingDialog& Dialog() { return dialog; }
};

// A top-level window that paints a pattern of its own.
class PatternWindow : public Window {
public:
    // Handles WM_PAINT completely and returns 0 without the base class, so the surface holds just
    // this pattern: a red left half, a blue right half and a green square drawn last, over the
    // left half.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message != WM_PAINT) {
            return Window::WindowProc(message, wParam, lParam);
        }
        PaintStruct ps;
        DC dc = BeginPaint(ps);
        const Rect client = GetClientRect();
        dc.FillSolidRect({0, 0, client.Width() / 2, client.Height()}, RGB(200, 30, 30));
        dc.FillSolidRect({client.Width() / 2, 0, client.Width(), client.Height()},
                         RGB(30, 30, 200));
        dc.FillSolidRect({20, 20, 60, 60}, RGB(10, 220, 40));
        EndPaint(ps);
        // Counts the paint only after EndPaint, so a thread woken by WaitPainted finds the pattern
        // complete and not half drawn.
        sys::CheckedLock hold(lock_);
        ++paints_;
        painted_.NotifyAll();
        return 0;
    }
    // The counter only grows, so a paint that came before this call satisfies it at once and
    // cannot be missed.
    void WaitPainted() {
        sys::CheckedLock hold(lock_);
        painted_.Wait(hold, [this]() NO_THREAD_SAFETY_ANALYSIS { return paints_ > 0; });
    }

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition painted_;
    int paints_ GUARDED_BY(lock_) = 0;
};

// Positions and sizes are in dialog units, which MapDialogRect turns into pixels. The first test
// repeats the numbers of the button, the edit and the check box in its own table, so a control
// moved here has to be moved there too.
DialogTemplate TestTemplate() {
    DialogTemplate t;
    t.caption = "Smoke";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.cx = 200;
    t.cy = 120;
    t.items = {
        {kButton, WindowKind::Button, "Press", BS_PUSHBUTTON | WS_VISIBLE | WS_TABSTOP, 10, 10, 50,
         14},
        {kEdit, WindowKind::Edit, "", ES_AUTOHSCROLL | WS_VISIBLE | WS_TABSTOP, 70, 10, 60, 14},
        {kCheck, WindowKind::Button, "Check", BS_AUTOCHECKBOX | WS_VISIBLE, 10, 30, 60, 10},
        {kSlider, WindowKind::Trackbar, "", WS_VISIBLE, 10, 50, 150, 20},
        {kProgress, WindowKind::Progress, "", WS_VISIBLE, 10, 80, 150, 10},
    };
    return t;
}

// Sends a command event (a click, a chosen item) to a native window.
void Fire(wxWindow* target, wxEventType type, int id) {
    // ProcessWindowEvent runs the handlers directly, on the calling thread, before it returns;
    // call this on the wx thread only. The event object is set because handlers commonly ask an
    // event for its source. What the model makes of it happens on the owner thread, so the caller
    // has to wait for that separately.
    wxCommandEvent event(type, id);
    event.SetEventObject(target);
    target->ProcessWindowEvent(event);
}

// A property page with one edit showing its caption.
constexpr UINT kPageEdit = 1001;
// The caption doubles as the text of the edit. All pages use the same control id, so this text is
// how a test tells which page's widgets it is looking at.
DialogTemplate PageTemplate(const char* caption) {
    return DialogTemplate{
        caption,
        WS_CHILD | WS_CAPTION,
        0,
        {},
        0,
        0,
        200,
        100,
        {{kPageEdit, WindowKind::Edit, caption, WS_VISIBLE | WS_TABSTOP, 5, 5, 50, 12}}};
}

// Every test needs a display and the loaded backend; without either it is skipped, not failed, as
// GTEST_SKIP in SetUp keeps the test body from running. The backend is not shut down between
// tests, so they share it, and each makes windows and modules of its own.
class WxSmoke : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') {
            GTEST_SKIP() << "no display (run under xvfb-run)";
        }
        // Has to be set before EnsureBackend, which is called right after it, so that the
        // real-window backend is the one asked for.
        setenv("ORVA_UI", "wx", 1);
        if (!EnsureBackend()) {
            GTEST_SKIP() << "libOrvaUiWx.so did not load or start";
        }
    }

    // Runs `call` on the wx thread once every change so far is applied.
    template <class Call>
    void OnWx(Call call) {
        // The flush comes first so that the call sees widgets that already reflect what the model
        // did. The call has finished when this returns: the tests capture locals by reference and
        // read them afterwards. An ASSERT inside `call` leaves only the lambda, and the test goes
        // on after it.
        wx::Flush();
        wx::RunOnWxThread(call);
    }
};

// Goes through both directions on one dialog: native events in, model notifications out on the
// owner thread, and last a change by the program that shows on the widgets. The steps share one
// list of notifications, so each wait looks for its own control and code.
TEST_F(WxSmoke, DialogFromTemplateStandsAtTheModelsRectanglesAndTakesInput) {
    const DialogTemplate t = TestTemplate();
    DialogOnThread owner(t);
    const HWND dlg = owner.Hwnd();
    const HWND button = FindDlgItem(dlg, kButton);
    const HWND edit = FindDlgItem(dlg, kEdit);
    const HWND slider = FindDlgItem(dlg, kSlider);
    ASSERT_NE(button, 0u);

    // Native widgets of the right kinds at the model's pixel rectangles.
    const struct {
        // The same dialog units as in TestTemplate. GetPosition is relative to the parent window,
        // so the mapped rectangle can be compared directly, without the dialog's place on the
        // screen.
        UINT id;
        int x, y, cx, cy;
    } placed[] = {{kButton, 10, 10, 50, 14}, {kEdit, 70, 10, 60, 14}, {kCheck, 10, 30, 60, 10}};
    OnWx([&] {
        EXPECT_NE(dynamic_cast<wxButton*>(wx::NativeOf(button)), nullptr);
        EXPECT_NE(dynamic_cast<wxTextCtrl*>(wx::NativeOf(edit)), nullptr);
        EXPECT_NE(dynamic_cast<wxCheckBox*>(wx::NativeOf(FindDlgItem(dlg, kCheck))), nullptr);
        EXPECT_NE(dynamic_cast<wxGauge*>(wx::NativeOf(FindDlgItem(dlg, kProgress))), nullptr);
        EXPECT_NE(dynamic_cast<wxPanel*>(wx::NativeOf(slider)), nullptr);  // a canvas
        for (const auto& p : placed) {
            const Rect r = MapDialogRect(p.x, p.y, p.cx, p.cy);
            wxWindow* w = wx::NativeOf(FindDlgItem(dlg, p.id));
            ASSERT_NE(w, nullptr);
            EXPECT_EQ(w->GetPosition(), wxPoint(r.left, r.top)) << p.id;
            EXPECT_EQ(w->GetSize(), wxSize(r.Width(), r.Height())) << p.id;
        }
    });

    // A click on the native button is the model's BN_CLICKED on the owner thread.
    OnWx([&] {
        wxWindow* b = wx::NativeOf(button);
        Fire(b, wxEVT_BUTTON, b->GetId());
    });
    auto seen = owner.Dialog().WaitFor([](const std::vector<Seen>& s) {
        for (const Seen& e : s) {
            if (e.id == kButton && e.code == BN_CLICKED) return true;
        }
        return false;
    });
    // Checks each entry of the button, not just the first: a single notification delivered on the
    // wx thread instead of the dialog's own would fail here.
    for (const Seen& e : seen) {
        if (e.id == kButton) EXPECT_EQ(e.thread, owner.Id());
    }

    // Typed text becomes the model's text, with EN_CHANGE.
    OnWx([&] { static_cast<wxTextCtrl*>(wx::NativeOf(edit))->SetValue("42"); });
    // SetValue raises wx's text event, as typing does, while ChangeValue would not; that event is
    // what leads to EN_CHANGE. Waiting for it makes the model's text, read next, the new one.
    owner.Dialog().WaitFor([](const std::vector<Seen>& s) {
        for (const Seen& e : s) {
            if (e.id == kEdit && e.code == EN_CHANGE) return true;
        }
        return false;
    });
    EXPECT_EQ(GetWindowTextOf(edit), "42");

    // A drag on the trackbar canvas: thumb tracks, then the release codes.
    OnWx([&] {
        wxWindow* c = wx::NativeOf(slider);
        const int y = c->GetSize().y / 2;
        // A quarter, half and three quarters of the width, so that each mouse event is at a new
        // place: for a canvas 300 pixels wide these are 75, 150 and 225.
        const int xs[] = {c->GetSize().x / 4, c->GetSize().x / 2, c->GetSize().x * 3 / 4};
        wxMouseEvent down(wxEVT_LEFT_DOWN);
        down.m_x = xs[0];
        down.m_y = y;
        down.m_leftDown = true;
        c->ProcessWindowEvent(down);
        for (int x : {xs[1], xs[2]}) {
            wxMouseEvent move(wxEVT_MOTION);
            move.m_x = x;
            move.m_y = y;
            // wx takes motion as a drag only if the event says that a button is down. The release
            // below leaves the flag false, as the button is up by then.
            move.m_leftDown = true;
            c->ProcessWindowEvent(move);
        }
        wxMouseEvent up(wxEVT_LEFT_UP);
        up.m_x = xs[2];
        up.m_y = y;
        c->ProcessWindowEvent(up);
    });
    // Waits for the last entry to be TB_ENDTRACK, not for any such entry, so the whole sequence is
    // in the copy. The empty check has to come first, because back() on an empty vector is
    // undefined.
    seen = owner.Dialog().WaitFor([](const std::vector<Seen>& s) {
        return !s.empty() && s.back().message == WM_HSCROLL && s.back().code == TB_ENDTRACK;
    });
    std::vector<UINT> codes;
    for (const Seen& e : seen) {
        if (e.message == WM_HSCROLL) {
            codes.push_back(e.code);
            EXPECT_EQ(e.thread, owner.Id());
        }
    }
    // The press gives one TB_THUMBTRACK and each of the two moves another, which makes three; the
    // release gives the final position and then the end. The comparison is exact, so a repeated or
    // missing code fails too.
    EXPECT_EQ(codes, (std::vector<UINT>{TB_THUMBTRACK, TB_THUMBTRACK, TB_THUMBTRACK,
                                        TB_THUMBPOSITION, TB_ENDTRACK}));

    // Changes made by the program show on the native widgets.
    InvokeOnOwner(dlg, [dlg] {
        Window* d = Window::FromHandle(dlg);
        static_cast<ProgressBar*>(d->GetDlgItem(kProgress))->SetPos(40);
        d->SetDlgItemText(kEdit, "7");
    });
    OnWx([&] {
        EXPECT_EQ(static_cast<wxGauge*>(wx::NativeOf(FindDlgItem(dlg, kProgress)))->GetValue(), 40);
        EXPECT_EQ(static_cast<wxTextCtrl*>(wx::NativeOf(edit))->GetValue(), "7");
    });
}

TEST_F(WxSmoke, MessageBoxOfASecondUiThreadIsAnsweredNativelyWhileTheFirstIsParked) {
    // The first UI thread is parked inside a call that blocks until released.
    sys::CheckedMutex parkLock;
    // The condition, its lock and the flag are locals used by a task on the first thread. The flag
    // must be set before the test ends: `first` is destroyed before them and joins its thread,
    // which would otherwise still be waiting.
    sys::CheckedCondition parkCond;
    bool released = false;
    const DialogTemplate t = TestTemplate();
    DialogOnThread first(t);
    // The task blocks inside the first thread's message loop, so that thread handles no further
    // message until it is released. A box that needed its help could not be answered.
    PostTask(first.Id(), [&]() NO_THREAD_SAFETY_ANALYSIS {
        sys::CheckedLock hold(parkLock);
        parkCond.Wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS { return released; });
    });

    int answer = 0;
    ThreadId asker = 0;
    ThreadId answeredOn = 0;
    std::thread second([&] {
        asker = CurrentThreadId();
        answer = MessageBox(0, "Proceed?", "Smoke", MB_YESNO | MB_ICONQUESTION);
        answeredOn = CurrentThreadId();
    });
    bool pressed = false;
    // Asks up to 500 times with 10 ms between, about five seconds in all. NativeMessageBox gives
    // null until the box exists. `pressed` is set only after the click was sent, so a try that
    // finds no box or no Yes button is followed by another.
    for (int i = 0; i < 500 && !pressed; ++i) {  // until the native box is open
        wx::RunOnWxThread([&] {
            if (wxDialog* box = wx::NativeMessageBox(0)) {
                EXPECT_EQ(box->GetTitle(), "Smoke");
                auto* yes = dynamic_cast<wxButton*>(box->FindWindow(wxID_YES));
                ASSERT_NE(yes, nullptr);
                Fire(yes, wxEVT_BUTTON, wxID_YES);
                pressed = true;
            }
        });
        if (!pressed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Joined before the first thread is released, which is the point of the test: the answer has
    // to arrive while that thread is still parked. The join also makes `answer`, `asker` and
    // `answeredOn`, written without a lock, readable here.
    second.join();
    {
        sys::CheckedLock hold(parkLock);
        released = true;
        parkCond.NotifyAll();
    }
    EXPECT_TRUE(pressed);
    EXPECT_EQ(answer, IDYES);
    EXPECT_EQ(answeredOn, asker);
}

TEST_F(WxSmoke, CanvasShowsTheModelsPixelsOnTheScreen) {
    // A folder of its own: copies of the suite may run at once.
    const orva::testing::TempDir dir;
    const std::string path = dir.File("screen.png");
    // A picture taken before the window shows must not stand in for later ones.
    ASSERT_TRUE(SaveScreenPng(path));

    PatternWindow window;
    const Rect at{100, 120, 100 + 240, 120 + 160};
    OwnerThread owner(window, [&window, at] {
        CreateParams p;
        p.text = "Pattern";
        p.style = WS_POPUP;
        p.rect = at;
        const bool made = window.CreateEx(p);
        window.ShowWindow(SW_SHOW);
        return made;
    });
    window.WaitPainted();
    const HWND h = owner.Hwnd();
    // WaitPainted wakes while the owner thread is still inside its WM_PAINT handler. A call that
    // has to run on that thread gets its turn after the handler has returned, and with it what
    // follows the paint.
    InvokeOnOwner(h, [] {});  // the paint has been handed over
    Surface model;
    InvokeOnOwner(h, [h, &model] { model = Window::FromHandle(h)->GetSurface(); });
    ASSERT_GT(model.Width(), 0);

    // The X server maps and draws the window in its own time: take pictures
    // until the canvas shows, up to a deadline that only a stuck server reaches.
    const Point samples[] = {{5, 5},     {30, 30},  {59, 59},  {60, 60},
                             {119, 100}, {120, 10}, {239, 159}};
    constexpr auto kPatience = std::chrono::seconds(10);
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string wrong;
    // `first` lets the loop take one picture even if the deadline has already passed, and keeps
    // the 20 ms pause out of the first round.
    for (bool first = true; first || std::chrono::steady_clock::now() < deadline; first = false) {
        if (!first) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        wxPoint origin;
        OnWx([h, &origin] {
            wxWindow* top = wx::NativeOf(h);
            ASSERT_NE(top, nullptr);
            wxWindow* canvas = top->GetChildren().front();
            // Update repaints what is pending at once, without waiting for the event loop. The
            // origin is asked for anew each round, because the window may be placed elsewhere than
            // at the requested 100, 120 or be moved after it is mapped.
            canvas->Update();
            origin = canvas->GetScreenPosition();
        });
        Surface shot;
        ASSERT_TRUE(SaveScreenPng(path));
        ASSERT_TRUE(LoadPng(path, shot));
        // Cleared for each picture, so the final message lists only the mismatches of the last one
        // and early pictures taken before the window showed do not count.
        wrong.clear();
        // The points sit on both sides of the pattern's edges: 59 and 60 around the square's
        // corner, 119 and 120 around the middle of the 240 pixels, and 239, 159 as the last pixel.
        // A picture shifted by one pixel fails at one of them.
        for (const Point& p : samples) {
            const COLORREF seen = shot.Pixel(origin.x + p.x, origin.y + p.y);
            if (seen != model.Pixel(p.x, p.y)) {
                wrong += " (" + std::to_string(p.x) + "," + std::to_string(p.y) +
                         "): " + std::to_string(seen) + " for " +
                         std::to_string(model.Pixel(p.x, p.y));
            }
        }
        if (wrong.empty()) break;
    }
    EXPECT_EQ(wrong, "") << "the screen did not show the canvas's pixels within "
                         << kPatience.count() << " s";
}

TEST_F(WxSmoke, PropertySheetShowsTheActivePagesWidgets) {
    // The order of the declarations is the order of dependence: templates, module, pages, sheet,
    // owner. Destroyed in reverse, the thread and its windows go first, then what they refer to.
    const DialogTemplate templates[] = {PageTemplate("Basic"), PageTemplate("Exposure")};
    Module module("wx_smoke_sheets");
    module.AddDialog(140, templates[0]);
    module.AddDialog(141, templates[1]);
    CPropertyPage basic(module, 140);
    CPropertyPage exposure(module, 141);
    CPropertySheet sheet("Camera Settings");
    OwnerThread owner(sheet, [&] {
        sheet.AddPage(&basic);
        sheet.AddPage(&exposure);
        const bool made = sheet.Create();
        sheet.ShowWindow(SW_SHOW);
        return made;
    });
    HWND pages[2] = {};
    InvokeOnOwner(owner.Hwnd(), [&] { pages[0] = sheet.GetPage(0)->GetHwnd(); });
    ASSERT_NE(pages[0], 0u);
    OnWx([&] {
        auto* edit = dynamic_cast<wxTextCtrl*>(wx::NativeOf(FindDlgItem(pages[0], kPageEdit)));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue(), "Basic");
        EXPECT_TRUE(edit->IsShownOnScreen());
    });

    // Turning the page through the model shows the other page natively.
    InvokeOnOwner(owner.Hwnd(), [&] {
        sheet.SetActivePage(1);
        pages[1] = sheet.GetPage(1)->GetHwnd();
    });
    OnWx([&] {
        // IsShown asks for the window's own state, while IsShownOnScreen also needs every parent
        // to be shown. The first is enough to prove a page hidden, the second to prove one
        // visible.
        EXPECT_FALSE(wx::NativeOf(pages[0])->IsShown());
        auto* edit = dynamic_cast<wxTextCtrl*>(wx::NativeOf(FindDlgItem(pages[1], kPageEdit)));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue(), "Exposure");
        EXPECT_TRUE(edit->IsShownOnScreen());
    });
}

// A frame with a menu, a toolbar and a status bar from its bundle.
class SmokeFrame : public CFrameWnd {
public:
    // Without this style the frame's title is the bundle's string alone. With it, MFC-style frames
    // add the document's name, and the exact comparison with "Tessmar" would depend on that.
    bool PreCreateWindow(CreateParams& params) override {
        params.style &= ~FWS_ADDTOTITLE;
        return CFrameWnd::PreCreateWindow(params);
    }
    // The base class goes first, as the bars are made as children of this frame. The conditions
    // stop at the first failure, so a toolbar that was not created is not loaded, and -1 makes the
    // frame's creation fail.
    int OnCreate(CCreateContext* context) override {
        if (CFrameWnd::OnCreate(context) == -1) return -1;
        static constexpr UINT kIndicators[] = {ID_SEPARATOR};
        if (!toolbar_.CreateEx(this) || !toolbar_.LoadToolBar(kFrameBundle) ||
            !status_.Create(this) || !status_.SetIndicators(kIndicators, 1)) {
            return -1;
        }
        return 0;
    }
    static constexpr UINT kFrameBundle = 128;
    CToolBar toolbar_;
    CStatusBar status_;
};

TEST_F(WxSmoke, FrameShowsWithTitleAndItsBarsAsTheModelDrawsThem) {
    Module module("wx_smoke_frame");
    module.AddMenu(SmokeFrame::kFrameBundle,
                   MenuTemplate{{MenuItem::Popup("&File", {MenuItem::Command("E&xit", 0xE141)})}});
    module.AddToolbar(SmokeFrame::kFrameBundle, ToolbarTemplate{16, 16, {0xE141}, {}});
    module.AddString(SmokeFrame::kFrameBundle, "Tessmar");
    auto* frame = new SmokeFrame;  // deletes itself with its window
    // The module is set before LoadFrame, which looks the frame's resources up by the bundle id.
    // The pointer is good only as long as the owner thread runs, since the frame goes with its
    // window.
    OwnerThread owner(*frame, [frame, &module] {
        frame->SetModule(module);
        const bool made = frame->LoadFrame(SmokeFrame::kFrameBundle, WS_OVERLAPPEDWINDOW);
        frame->ShowWindow(SW_SHOW);
        return made;
    });
    const HWND h = owner.Hwnd();
    ASSERT_NE(h, 0u);
    HWND status = 0;
    HWND toolbar = 0;
    InvokeOnOwner(h, [&] {
        status = frame->status_.GetHwnd();
        toolbar = frame->toolbar_.GetHwnd();
    });
    OnWx([&] {
        auto* top = dynamic_cast<wxFrame*>(wx::NativeOf(h));
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->GetTitle(), "Tessmar");
        for (HWND bar : {status, toolbar}) {
            wxWindow* canvas = wx::NativeOf(bar);
            ASSERT_NE(canvas, nullptr);
            EXPECT_TRUE(canvas->IsShownOnScreen());
            EXPECT_EQ(wxGetTopLevelParent(canvas), top);
        }
    });
}

// What the owner threads of the tests below saw, as lines ("command 32772"),
// each with the thread it ran on.
class Notes {
public:
    void Add(const std::string& line) {
        sys::CheckedLock hold(lock_);
        lines_.push_back({line, CurrentThreadId()});
        changed_.NotifyAll();
    }
    // Waits for `line` and gives the thread it was seen on.
    ThreadId WaitFor(const std::string& line) {
        // Returns the thread of the latest matching line, as the loop does not stop at a match.
        // Lines are kept for the whole process, so one from an earlier step or test matches at
        // once: a new step needs a text that has not been noted before.
        sys::CheckedLock hold(lock_);
        ThreadId thread = 0;
        changed_.Wait(hold, [&]() NO_THREAD_SAFETY_ANALYSIS {
            for (const auto& [seen, on] : lines_) {
                if (seen == line) thread = on;
            }
            return thread != 0;
        });
        return thread;
    }

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition changed_;
    std::vector<std::pair<std::string, ThreadId>> lines_ GUARDED_BY(lock_);
};

Notes& TheNotes() {
    // Made at first use, which the language makes thread-safe, and not destroyed, so a window
    // thread that notes something late still finds it.
    static auto* notes = new Notes();
    return *notes;
}

constexpr UINT kMdiBundle = 130;
// One id stands for the command everywhere: in the menu, on the toolbar, in the message map and as
// the key of the string that gives the button its tooltip.
constexpr UINT kOpen = 32772;
constexpr UINT kSnap = 32771;

class SmokeView : public CView {
    ORVA_DECLARE_DYNCREATE(SmokeView)
};
ORVA_IMPLEMENT_DYNCREATE(SmokeView, CView)

class SmokeChild : public CMDIChildWnd {
    ORVA_DECLARE_DYNCREATE(SmokeChild)
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The low word of lParam is the width and the high word the height, so a child titled
        // Preview resized to 640 by 480 notes "Preview size 640x480". The tests wait for this
        // exact text.
        if (message == WM_SIZE) {
            TheNotes().Add(GetWindowText() + " size " + std::to_string(LoWord(lParam)) + "x" +
                           std::to_string(HiWord(lParam)));
        }
        // WM_MDIACTIVATE goes to the child that loses activation as well as to the one that gains
        // it, and lParam names the one that gains it. Without the comparison the child being left
        // would note itself as active.
        if (message == WM_MDIACTIVATE && static_cast<HWND>(lParam) == GetHwnd()) {
            TheNotes().Add("active " + GetWindowText());
        }
        if (message == WM_CLOSE) {
            // The first request is refused, as after "save changes?" answered Cancel.
            TheNotes().Add("close " + GetWindowText() + (closeAsked_ ? " accepted" : " refused"));
            // exchange gives the old value and stores true. On the first close it gives false, so
            // 0 is returned and the base class does not see the message; on the second it gives
            // true, and the message passes on and closes the child.
            if (!std::exchange(closeAsked_, true)) return 0;
        }
        return CMDIChildWnd::WindowProc(message, wParam, lParam);
    }

private:
    bool closeAsked_ = false;
};
ORVA_IMPLEMENT_DYNCREATE(SmokeChild, CMDIChildWnd)

// An MDI frame with a menu, a toolbar and a status bar; it notes commands
// and sizes.
class SmokeMdiFrame : public CMDIFrameWnd {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    bool PreCreateWindow(CreateParams& params) override {
        params.style &= ~FWS_ADDTOTITLE;
        return CMDIFrameWnd::PreCreateWindow(params);
    }
    int OnCreate(CCreateContext* context) override {
        if (CMDIFrameWnd::OnCreate(context) == -1) return -1;
        static constexpr UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS};
        if (!toolbar_.CreateEx(this) || !toolbar_.LoadToolBar(kMdiBundle) ||
            !status_.Create(this) || !status_.SetIndicators(kIndicators, 2)) {
            return -1;
        }
        return 0;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_SIZE) {
            TheNotes().Add("frame size " + std::to_string(LoWord(lParam)) + "x" +
                           std::to_string(HiWord(lParam)));
        }
        return CMDIFrameWnd::WindowProc(message, wParam, lParam);
    }
    void OnOpen() { TheNotes().Add("command open"); }
    void OnSnap() { TheNotes().Add("command snap"); }
    // Puts a check mark on Snap whenever the update handlers run. The test reads it back as the
    // pressed state of the native tool.
    void OnUpdateSnap(CCmdUI* ui) { ui->SetCheck(1); }

    CMDIChildWnd* NewChild(const std::string& title) {
        CCreateContext context{ORVA_RUNTIME_CLASS(SmokeView)};
        CMDIChildWnd* child = CreateNewChild(ORVA_RUNTIME_CLASS(SmokeChild), kMdiBundle, &context);
        // The title is set after creation, so whatever the child notes while it is being created
        // goes under the text it had before. The null check covers a creation that failed.
        if (child != nullptr) child->SetWindowText(title);
        return child;
    }

    CToolBar toolbar_;
    CStatusBar status_;
};
// Open has a command handler, and Snap a command handler and an update handler. The Exit item's
// id, 0xE141, has no entry here, and the test relies on that to see the item greyed.
ORVA_BEGIN_MESSAGE_MAP(SmokeMdiFrame, CMDIFrameWnd)
OnCommandEntry<&SmokeMdiFrame::OnOpen>(kOpen), OnCommandEntry<&SmokeMdiFrame::OnSnap>(kSnap),
    OnUpdateCommandUIEntry<&SmokeMdiFrame::OnUpdateSnap>(kSnap),
    ORVA_END_MESSAGE_MAP()

    // Retries `check` on the wx thread until it holds (the X server and GTK
    // apply some changes in their own time); the last try's result.
    bool Eventually(const std::function<bool()>& check) {
    // Makes at most 200 tries with 10 ms between them, so about two seconds plus the time the
    // checks take, and stops at the first that holds. `check` runs on the wx thread and may run
    // many times, so it must start its results afresh each time.
    bool held = false;
    for (int attempt = 0; attempt < 200 && !held; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        wx::Flush();
        wx::RunOnWxThread([&] { held = check(); });
    }
    return held;
}

TEST_F(WxSmoke, MdiFrameHasNativeMenusToolbarStatusBarAndChildTabs) {
    Module module("wx_smoke_mdi");
    module.AddMenu(
        kMdiBundle,
        MenuTemplate{{
            MenuItem::Popup("&File", {MenuItem::Command("&Open", kOpen), MenuItem::Separator(),
                                      MenuItem::Command("E&xit", 0xE141)}),
            MenuItem::Popup("&Acquire", {MenuItem::Command("Snap", kSnap)}),
        }});
    // The function draws the picture of each button: red for Open, blue for the other. The test
    // samples the native bitmap at 8, 8, the middle of the 16 by 16 box, to see that the model's
    // drawing arrived.
    module.AddToolbar(
        kMdiBundle,
        ToolbarTemplate{16, 16, {kOpen, ID_SEPARATOR, kSnap}, [](DC& dc, const Rect& box, UINT id) {
                            dc.FillSolidRect(box, id == kOpen ? RGB(250, 0, 0) : RGB(0, 0, 250));
                        }});
    module.AddString(kMdiBundle, "Tessmar");
    // The part after the line break is the tooltip, which the test expects as "Open Image"; the
    // part before it is the longer text for the status bar.
    module.AddString(kOpen, "Open an image\nOpen Image");
    auto* frame = new SmokeMdiFrame;  // deletes itself with its window
    OwnerThread owner(*frame, [frame, &module] {
        frame->SetModule(module);
        const bool made = frame->LoadFrame(kMdiBundle, WS_OVERLAPPEDWINDOW);
        frame->ShowWindow(SW_SHOW);
        frame->NewChild("Preview");
        frame->NewChild("Snap 1");
        // Runs the update handlers now instead of at the next idle moment, so that Snap's check is
        // set before the test looks at the toolbar.
        frame->OnIdleUpdateCmdUI();
        return made;
    });
    const HWND h = owner.Hwnd();
    ASSERT_NE(h, 0u);
    HWND toolbar = 0;
    HWND status = 0;
    HWND client = 0;
    InvokeOnOwner(h, [&] {
        toolbar = frame->toolbar_.GetHwnd();
        status = frame->status_.GetHwnd();
        client = frame->GetClient()->GetHwnd();
    });

    // The menu bar, and a chosen item as the model's own command on the owner thread.
    OnWx([&] {
        auto* top = dynamic_cast<wxFrame*>(wx::NativeOf(h));
        ASSERT_NE(top, nullptr);
        wxMenuBar* bar = top->GetMenuBar();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->GetMenuCount(), 2u);
        EXPECT_EQ(bar->GetMenuLabel(0), "&File");
        EXPECT_EQ(bar->GetMenuLabel(1), "&Acquire");
        wxMenuItem* open = bar->GetMenu(0)->FindItemByPosition(0);
        EXPECT_EQ(open->GetItemLabel(), "&Open");
        // The event carries the id of the native item, read from the item itself, so the test does
        // not depend on it being equal to kOpen. That the right command ran is proved by the note
        // of OnOpen.
        Fire(top, wxEVT_MENU, open->GetId());
    });
    EXPECT_EQ(TheNotes().WaitFor("command open"), owner.Id());

    // Opening a popup runs the update handlers: Exit has none and greys out.
    OnWx([&] {
        auto* top = static_cast<wxFrame*>(wx::NativeOf(h));
        wxMenuEvent open(wxEVT_MENU_OPEN, 0, top->GetMenuBar()->GetMenu(0));
        top->ProcessWindowEvent(open);
    });
    EXPECT_TRUE(Eventually([&] {
        // Position 2 is Exit: Open is 0 and the separator counts as 1. The update handlers run on
        // the owner thread and the result has to come back, hence the retries.
        auto* top = static_cast<wxFrame*>(wx::NativeOf(h));
        return !top->GetMenuBar()->GetMenu(0)->FindItemByPosition(2)->IsEnabled();
    }));

    // The toolbar: native tools with the model's pictures and tooltips; a
    // click is the model's click; the update handler's check shows.
    OnWx([&] {
        auto* bar = dynamic_cast<wxToolBar*>(wx::NativeOf(toolbar));
        ASSERT_NE(bar, nullptr);
        // The separator counts as a tool, so two commands make three.
        ASSERT_EQ(bar->GetToolsCount(), 3u);
        const wxToolBarToolBase* open = bar->GetToolByPos(0);
        EXPECT_EQ(open->GetShortHelp(), "Open Image");
        const wxImage picture = open->GetNormalBitmap().ConvertToImage();
        EXPECT_EQ(picture.GetRed(8, 8), 250);
        EXPECT_EQ(picture.GetBlue(8, 8), 0);
        EXPECT_TRUE(bar->GetToolByPos(1)->IsSeparator());
        EXPECT_TRUE(bar->GetToolState(bar->GetToolByPos(2)->GetId()));  // checked by its handler
        Fire(bar, wxEVT_TOOL, bar->GetToolByPos(2)->GetId());
    });
    EXPECT_EQ(TheNotes().WaitFor("command snap"), owner.Id());

    // The status bar: the model's panes; closing a menu shows "Ready".
    OnWx([&] {
        auto* top = static_cast<wxFrame*>(wx::NativeOf(h));
        wxMenuEvent close(wxEVT_MENU_CLOSE, 0, top->GetMenuBar()->GetMenu(0));
        top->ProcessWindowEvent(close);
    });
    EXPECT_TRUE(Eventually([&] {
        auto* bar = dynamic_cast<wxStatusBar*>(wx::NativeOf(status));
        return bar != nullptr && bar->GetFieldsCount() == 2 && bar->GetStatusText(0) == "Ready" &&
               bar->GetStatusText(1) == "CAP";
    }));

    // The children are tabs; the last made is the active one. Picking the
    // other tab activates its child in the model, and the tab follows.
    OnWx([&] {
        auto* book = dynamic_cast<wxAuiNotebook*>(wx::NativeOf(client));
        ASSERT_NE(book, nullptr);
        ASSERT_EQ(book->GetPageCount(), 2u);
        EXPECT_EQ(book->GetPageText(0), "Preview");
        EXPECT_EQ(book->GetPageText(1), "Snap 1");
        EXPECT_EQ(book->GetSelection(), 1);
        book->SetSelection(0);  // as the user's click: asked of the model
    });
    EXPECT_EQ(TheNotes().WaitFor("active Preview"), owner.Id());
    EXPECT_TRUE(Eventually(
        [&] { return static_cast<wxAuiNotebook*>(wx::NativeOf(client))->GetSelection() == 0; }));

    // A tabbed child fills its tab: the tab's size reaches it as WM_SIZE.
    wxSize page;
    ASSERT_TRUE(Eventually([&] {
        // A page that has not been laid out yet can report a size of a pixel or less, so the check
        // waits for a real one. The size found is then the one the child must have noted.
        page = static_cast<wxAuiNotebook*>(wx::NativeOf(client))->GetPage(0)->GetSize();
        return page.x > 1 && page.y > 1;
    }));
    TheNotes().WaitFor("Preview size " + std::to_string(page.x) + "x" + std::to_string(page.y));

    // The user resizes the frame: WM_SIZE on the owner thread, and the bars follow.
    OnWx([&] { wx::NativeOf(h)->SetClientSize(700, 500); });
    // SetClientSize sets the area without borders and menu, the same area that WM_SIZE reports, so
    // the numbers match exactly.
    EXPECT_EQ(TheNotes().WaitFor("frame size 700x500"), owner.Id());
    EXPECT_TRUE(Eventually(
        [&] { return wx::NativeOf(status)->GetPosition() == wxPoint(0, 500 - kStatusBarHeight); }));

    // A tab's close box asks its child to close, on the owner thread: a
    // refusal keeps the tab; the child that closes takes its tab along.
    const auto closeBox = [&](int index) {
        OnWx([&] {
            auto* book = static_cast<wxAuiNotebook*>(wx::NativeOf(client));
            EXPECT_TRUE(book->HasFlag(wxAUI_NB_CLOSE_ON_ALL_TABS));
            // The event is made by hand, so only its handlers run and the notebook does not remove
            // the page by itself. If the tab goes, it is because the model's child closed.
            wxAuiNotebookEvent close(wxEVT_AUINOTEBOOK_PAGE_CLOSE, book->GetId());
            close.SetSelection(index);
            close.SetEventObject(book);
            book->ProcessWindowEvent(close);
        });
    };
    closeBox(1);
    EXPECT_EQ(TheNotes().WaitFor("close Snap 1 refused"), owner.Id());
    OnWx([&] {
        auto* book = static_cast<wxAuiNotebook*>(wx::NativeOf(client));
        EXPECT_EQ(book->GetPageCount(), 2u);
    });
    // The index is still 1 because the refused close left both tabs in place. This second request
    // gets the other answer from the same child, which remembers that it was asked.
    closeBox(1);
    EXPECT_EQ(TheNotes().WaitFor("close Snap 1 accepted"), owner.Id());
    std::vector<std::string> left;
    EXPECT_TRUE(Eventually([&] {
        auto* book = static_cast<wxAuiNotebook*>(wx::NativeOf(client));
        // Emptied on every try, or names from earlier tries would pile up and the comparison could
        // not hold.
        left.clear();
        for (size_t i = 0; i < book->GetPageCount(); ++i)
            left.push_back(book->GetPageText(i).ToStdString());
        return left == std::vector<std::string>{"Preview"};
    })) << left.size();
}

TEST_F(WxSmoke, PropertySheetTabsAreANativeNotebookThatAsksTheModel) {
    const DialogTemplate templates[] = {PageTemplate("Basic"), PageTemplate("Exposure"),
                                        PageTemplate("Info")};
    Module module("wx_smoke_tabs");
    for (UINT i = 0; i < 3; ++i) module.AddDialog(150 + i, templates[i]);
    // The second page refuses to be left.
    class StickyPage : public CPropertyPage {
    public:
        using CPropertyPage::CPropertyPage;
        // False means that the page may not be left. The model then stays on page 1, and the
        // notebook, which has already been asked for page 2, has to end up there again.
        bool OnKillActive() override { return false; }
    };
    CPropertyPage basic(module, 150);
    StickyPage exposure(module, 151);
    CPropertyPage info(module, 152);
    CPropertySheet sheet("Camera Settings");
    OwnerThread owner(sheet, [&] {
        sheet.AddPage(&basic);
        sheet.AddPage(&exposure);
        sheet.AddPage(&info);
        const bool made = sheet.Create();
        sheet.ShowWindow(SW_SHOW);
        return made;
    });
    const HWND tabs = FindDlgItem(owner.Hwnd(), kSheetTabControl);
    OnWx([&] {
        auto* book = dynamic_cast<wxNotebook*>(wx::NativeOf(tabs));
        ASSERT_NE(book, nullptr);
        ASSERT_EQ(book->GetPageCount(), 3u);
        EXPECT_EQ(book->GetPageText(0), "Basic");
        EXPECT_EQ(book->GetPageText(1), "Exposure");
        EXPECT_EQ(book->GetPageText(2), "Info");
        EXPECT_EQ(book->GetSelection(), 0);
        // SetSelection raises the page-change events, as a click does, while ChangeSelection would
        // not; the model learns of the choice through them.
        book->SetSelection(1);
    });
    int active = -1;
    ASSERT_TRUE(Eventually([&] {
        // The wx thread waits here while the owner thread runs the call, so the model's page and
        // the notebook's are compared in one try.
        InvokeOnOwner(owner.Hwnd(), [&] { active = sheet.GetActiveIndex(); });
        return active == 1 && static_cast<wxNotebook*>(wx::NativeOf(tabs))->GetSelection() == 1;
    }));
    HWND exposurePage = 0;
    InvokeOnOwner(owner.Hwnd(), [&] { exposurePage = exposure.GetHwnd(); });
    OnWx([&] {
        auto* edit = dynamic_cast<wxTextCtrl*>(wx::NativeOf(FindDlgItem(exposurePage, kPageEdit)));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue(), "Exposure");
        EXPECT_TRUE(edit->IsShownOnScreen());
        // The page refuses to be left: the notebook stays where the model is.
        static_cast<wxNotebook*>(wx::NativeOf(tabs))->SetSelection(2);
    });
    wx::Flush();
    // The model is asked first, as it decides; the notebook is then given time to come back to the
    // same page.
    InvokeOnOwner(owner.Hwnd(), [&] { active = sheet.GetActiveIndex(); });
    EXPECT_EQ(active, 1);
    EXPECT_TRUE(Eventually(
        [&] { return static_cast<wxNotebook*>(wx::NativeOf(tabs))->GetSelection() == 1; }));
}

TEST_F(WxSmoke, WizardTurnsItsPagesThroughTheNativeNextButton) {
    const DialogTemplate templates[] = {PageTemplate("Step one"), PageTemplate("Step two")};
    Module module("wx_smoke_wizard");
    module.AddDialog(160, templates[0]);
    module.AddDialog(161, templates[1]);
    CPropertyPage first(module, 160);
    CPropertyPage second(module, 161);
    CPropertySheet wizard("Setup");
    OwnerThread owner(wizard, [&] {
        wizard.AddPage(&first);
        wizard.AddPage(&second);
        // Set before Create, so the window is built with the wizard's buttons. In this mode the
        // title is the caption of the current page, "Step one", and not the sheet's own "Setup".
        wizard.SetWizardMode();
        const bool made = wizard.Create();
        wizard.ShowWindow(SW_SHOW);
        return made;
    });
    const HWND h = owner.Hwnd();
    OnWx([&] {
        EXPECT_EQ(static_cast<wxTopLevelWindow*>(wx::NativeOf(h))->GetTitle(), "Step one");
        auto* next = dynamic_cast<wxButton*>(wx::NativeOf(FindDlgItem(h, ID_WIZNEXT)));
        ASSERT_NE(next, nullptr);
        EXPECT_TRUE(next->IsShownOnScreen());
        Fire(next, wxEVT_BUTTON, next->GetId());
    });
    HWND secondPage = 0;
    ASSERT_TRUE(Eventually([&] {
        // The second page has no window handle until the owner thread has handled Next and turned
        // to it, so a handle other than 0 shows that the click arrived.
        InvokeOnOwner(h, [&] { secondPage = second.GetHwnd(); });
        return secondPage != 0;
    }));
    EXPECT_TRUE(Eventually([&] {
        auto* edit = dynamic_cast<wxTextCtrl*>(wx::NativeOf(FindDlgItem(secondPage, kPageEdit)));
        return edit != nullptr && edit->IsShownOnScreen() &&
               static_cast<wxTopLevelWindow*>(wx::NativeOf(h))->GetTitle() == "Step two";
    }));
}

// A save dialog whose panel has two groups of radio buttons; the panel
// notes its buttons' states when it goes.
class PanelDialog : public CFileDialog {
public:
    // The ids must stay consecutive and in this order: CheckRadioButton clears a range of ids
    // before it checks one, and the loop at WM_DESTROY walks from kEight to kSum.
    static constexpr UINT kEight = 1201;
    static constexpr UINT kSixteen = 1202;
    static constexpr UINT kCurrent = 1203;
    static constexpr UINT kAll = 1204;
    static constexpr UINT kSum = 1205;

    PanelDialog()
        : CFileDialog(false, "tif", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "TIFF files (*.tif)|*.TIF|PGM files (*.pgm)|*.PGM||") {}
    bool OnInitDialog() override {
        CFileDialog::OnInitDialog();
        CheckRadioButton(kEight, kSixteen, kSixteen);
        CheckRadioButton(kCurrent, kSum, kAll);
        return true;
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_DESTROY) {
            std::string states;
            // Gives one digit per button in id order. The states set at the start would read
            // 01010, for 16 bit and All; with Sum picked instead of All they read 01001. The child
            // buttons still exist at WM_DESTROY, so they can be asked.
            for (UINT id = kEight; id <= kSum; ++id) states += IsDlgButtonChecked(id) ? '1' : '0';
            TheNotes().Add("panel " + states);
        }
        return CFileDialog::WindowProc(message, wParam, lParam);
    }
};

DialogTemplate PanelTemplate() {
    DialogTemplate t;
    t.style = WS_CHILD | WS_VISIBLE;
    t.cx = 300;
    t.cy = 60;
    // WS_GROUP starts a group, and the radio buttons after it belong to it until the next
    // WS_GROUP. The order of the items therefore makes the two groups and the index of each button
    // in them: Current 0, All 1, Sum 2.
    t.items = {
        {IDC_STATIC, WindowKind::Button, "Bit depth", BS_GROUPBOX | WS_VISIBLE, 5, 2, 140, 50},
        {PanelDialog::kEight, WindowKind::Button, "&8 bit",
         BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 10, 12, 60, 10},
        {PanelDialog::kSixteen, WindowKind::Button, "&16 bit", BS_AUTORADIOBUTTON | WS_VISIBLE, 10,
         24, 60, 10},
        {IDC_STATIC, WindowKind::Static, "Frames", WS_VISIBLE, 150, 2, 60, 8},
        {PanelDialog::kCurrent, WindowKind::Button, "&Current",
         BS_AUTORADIOBUTTON | WS_GROUP | WS_VISIBLE, 150, 12, 60, 10},
        {PanelDialog::kAll, WindowKind::Button, "&All", BS_AUTORADIOBUTTON | WS_VISIBLE, 150, 24,
         60, 10},
        {PanelDialog::kSum, WindowKind::Button, "&Sum", BS_AUTORADIOBUTTON | WS_VISIBLE, 150, 36,
         60, 10},
    };
    return t;
}

TEST_F(WxSmoke, FileDialogIsNativeWithThePanelsRadiosAndCaseFreeFilters) {
    Module module("wx_smoke_file_dialog");
    const DialogTemplate panel = PanelTemplate();  // the module keeps its address
    module.AddDialog(142, panel);
    const orva::testing::TempDir dir;
    const std::filesystem::path& folder = dir.path();
    // Kept to be compared at the end: choosing a file in another folder must leave the process's
    // current directory as it was.
    const auto cwd = std::filesystem::current_path();

    std::string written;
    // DoModal blocks until the dialog is answered, so it needs a thread of its own while the test
    // plays the user. `written` is read only after the join.
    std::thread owner([&] {
        PanelDialog dialog;
        dialog.GetOFN().flags |= OFN_ENABLETEMPLATE;
        dialog.GetOFN().module = &module;
        dialog.GetOFN().templateId = 142;
        dialog.GetOFN().initialDir = folder.string();
        if (dialog.DoModal() == IDOK) {
            written = dialog.GetPathName();
            std::ofstream(written) << "image";
        }
    });

    wxFileDialog* native = nullptr;
    ASSERT_TRUE(Eventually([&] { return (native = wx::NativeFileDialog(0)) != nullptr; }));
    OnWx([&] {
        native = wx::NativeFileDialog(0);
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->GetMessage(), "Save As");
        // Each pattern gains its lower-case form, so "*.TIF" becomes "*.TIF;*.tif" and files match
        // in either spelling where the native dialog heeds case. The closing bars of the model's
        // filter are gone, as wx expects none.
        EXPECT_EQ(native->GetWildcard(),
                  "TIFF files (*.tif)|*.TIF;*.tif|PGM files (*.pgm)|*.PGM;*.pgm");
        EXPECT_EQ(native->GetFilterIndex(), 0);
        // The panel's two groups as the panel set them: 16 bit, and All.
        const auto groups = wx::NativeFileDialogChoices(0);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0]->GetSelection(), 1);
        EXPECT_EQ(groups[1]->GetSelection(), 1);
        groups[1]->SetSelection(2);  // the user picks Sum
        native->SetPath(wxString::FromUTF8((folder / "shot").string()));
        Fire(native, wxEVT_BUTTON, wxID_OK);
    });
    owner.join();
    // The path was given without an extension; "tif", the dialog's default, was added to it.
    EXPECT_EQ(written, (folder / "shot.tif").string());
    EXPECT_TRUE(std::filesystem::exists(folder / "shot.tif"));
    TheNotes().WaitFor("panel 01001");  // the panel read Sum, as after its own click
    EXPECT_EQ(std::filesystem::current_path(), cwd);
}

}  // namespace
}  // namespace orva::ui

// UI threads parked at a message boundary by another thread (wherever the
// UI thread's loop is), and a second UI thread with modeless and modal
// windows while its starter waits for it without pumping.
#include <gtest/gtest.h>

#include "platform/sys/sync.h"
#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

constexpr UINT kWake = 32791;

const DialogTemplate kModal{
    "Busy",
    WS_POPUP | WS_CAPTION | WS_VISIBLE,
    0,
    {},
    0,
    0,
    100,
    40,
    {{IDOK, WindowKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 5, 5, 40, 14}}};

// A UI thread another thread can park before its next message.
class BlockableThread : public UiThread {
    ORVA_DECLARE_MESSAGE_MAP()
public:
    // The tests keep these threads as local variables, so the default of deleting itself at its
    // end must be off.
    BlockableThread() { SetAutoDelete(false); }

    std::function<void()> start;  // posted as the thread's first task
    std::atomic<int> wakes{0};

    bool InitInstance() override {
        {
            sys::CheckedLock hold(blockLock_);
            running_ = true;
            request_ = false;
        }
        ack_.Reset();
        // No one else has to free this window: it deletes itself in PostNcDestroy. As the main
        // window it also ends the thread's loop when it is destroyed.
        auto* main = new OwnedByWindow;
        main->Create();
        SetMainWnd(main);
        if (start) {
            // Posting instead of calling lets InitInstance return first, so a modal loop opened by
            // the task runs nested in the thread's main loop.
            PostTask(CurrentThreadId(), start);
        }
        return true;
    }
    int ExitInstance() override {
        {
            sys::CheckedLock hold(blockLock_);
            running_ = false;
        }
        // Wakes a Block that is already waiting on ack_ when the thread ends without taking
        // another message.
        ack_.Set();
        return UiThread::ExitInstance();
    }
    bool PreTranslateMessage(MSG& msg) override {
        // The exchange takes the request exactly once, so one Block parks the thread once, at
        // whichever message its loop filters next.
        if (request_.exchange(false)) {
            // release_ must be reset before ack_ is set. Once Block sees the acknowledgement its
            // caller may call Unblock, and a reset after that would wipe out the release and leave
            // the thread parked.
            release_.Reset();
            ack_.Set();
            release_.Wait();
        }
        return UiThread::PreTranslateMessage(msg);
    }

    bool Block() ACQUIRE(blockHeld_) {
        // The lock is kept on return even when the result is false, so each Block needs its
        // Unblock, also for a thread that has ended.
        blockHeld_.lock();
        bool running = false;
        {
            sys::CheckedLock hold(blockLock_);
            running = running_;
        }
        if (running) {
            ack_.Reset();
            request_ = true;
            // The request is looked at only while a message is being filtered, so a loop asleep
            // with an empty queue needs this message to get there. It is dispatched after the
            // release and counted by OnWake.
            PostThreadMessage(kWake, 0, 0);
            ack_.Wait();
        }
        return running;
    }
    void Unblock() RELEASE(blockHeld_) {
        // The release comes before the unlock. The other way round, another thread's Block could
        // start in between and have its parked thread let go by this late signal.
        release_.Set();
        blockHeld_.unlock();
    }

private:
    void OnWake(WPARAM, LPARAM) { ++wakes; }

    sys::CheckedRecursiveMutex blockHeld_;  // held from Block to Unblock, across calls
    sys::CheckedMutex blockLock_;
    bool running_ GUARDED_BY(blockLock_) = false;
    std::atomic<bool> request_{false};
    sys::Event ack_{sys::Event::Mode::ManualReset, true};
    sys::Event release_{sys::Event::Mode::ManualReset, false};
};
ORVA_BEGIN_MESSAGE_MAP(BlockableThread, UiThread)
OnThreadMessageEntry<&BlockableThread::OnWake>(kWake), ORVA_END_MESSAGE_MAP()

                                                           struct Place {
    const char* name;
    // May stay inside a nested modal loop until leave presses its button.
    std::function<void()> enter;         // runs on the UI thread
    std::function<void(UiTest&)> wait;   // the test waits until the thread sits there
    std::function<void(UiTest&)> leave;  // the test lets it go on
};

class BlockTest : public UiTest {
protected:
    testing::ScriptedHost& Host() { return host_; }
};

TEST_F(BlockTest, AThreadMessageParksTheThreadWhereverItsLoopIs) {
    // Written by host callbacks on the UI thread and by the test thread, so it is atomic. 0 means
    // no modal window is known yet.
    std::atomic<HWND> dialog{0};
    const Place places[] = {
        {"main loop", [] {}, [](UiTest&) {}, [](UiTest&) {}},
        {"modal dialog",
         [] {
             Dialog d;
             d.SetTemplate(&kModal);
             d.DoModal();
         },
         [&](UiTest&) {
             while (dialog.load() == 0) std::this_thread::yield();
         },
         [&](UiTest&) { PressModalButton(dialog.exchange(0), IDOK); }},
        {"message box", [] { MessageBox(0, "Busy box", "Box", MB_OK); },
         [&](UiTest&) { dialog = Host().WaitForModal("Box"); },
         [&](UiTest&) { PressModalButton(dialog.exchange(0), IDOK); }},
        {"message box from a modal dialog",
         [] {
             Dialog d;
             d.SetTemplate(&kModal);
             // The task is queued before DoModal and runs inside its loop, so the box is nested in
             // the dialog. The captured reference holds because d lives until DoModal returns,
             // which this task brings about with EndDialog.
             PostTask(CurrentThreadId(), [&d] {
                 MessageBox(d.GetHwnd(), "Inner box", "Box", MB_OK);
                 d.EndDialog(IDOK);
             });
             d.DoModal();
         },
         [&](UiTest&) {
             while (dialog.load() == 0) std::this_thread::yield();
             // The outer dialog's handle only showed that its loop had started. The button to
             // press later belongs to the inner box, so that handle replaces it.
             dialog = 0;
             dialog = Host().WaitForModal("Box");
         },
         [&](UiTest&) { PressModalButton(dialog.exchange(0), IDOK); }},
    };
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        dialog = 0;
        // The place's name decides which host expectations are set: "box" expects a message box,
        // "dialog" the Busy dialog, and the last place matches both. Renaming a place can change
        // what its round expects.
        if (std::string(p.name).find("box") != std::string::npos) {
            host_.ExpectMessageBoxLater("Box", "");
        }
        if (std::string(p.name).find("dialog") != std::string::npos) {
            host_.OnDialog("Busy", [&](HWND h) { dialog = h; });
        }
        BlockableThread t;
        t.start = p.enter;
        ASSERT_TRUE(t.CreateThread());
        // CreateThread can return before the new thread has stored its id, and until then there is
        // no id to invoke on.
        while (t.GetThreadId() == 0) {
            std::this_thread::yield();
        }
        InvokeOnThread(t.GetThreadId(), [] {});  // its start routine has run
        p.wait(*this);
        // Comparing the count with the round number shows that each wake message is delivered once
        // after the release, neither lost while parked nor handled twice.
        for (int round = 1; round <= 3; ++round) {
            EXPECT_TRUE(t.Block());
            t.Unblock();
            driver_.DrainQueues();
            EXPECT_EQ(t.wakes.load(), round);
        }
        p.leave(*this);
        // The window may be destroyed only on the thread that owns it. As it is the main window,
        // its end posts the quit that ends the loop.
        InvokeOnThread(t.GetThreadId(), [&t] { t.GetMainWnd()->DestroyWindow(); });
        ASSERT_TRUE(Ended(t));
        EXPECT_FALSE(t.Block());  // an ended thread is not waited for
        t.Unblock();
    }
}

// --- Second UI thread ----------------------------------------------------------

enum : UINT { kCountdown = 1128 };

const DialogTemplate kSearch{
    "Tessmar",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    0,
    {},
    0,
    0,
    182,
    46,
    {{IDC_STATIC, WindowKind::Static, "Searching for cameras...", WS_VISIBLE, 7, 7, 120, 8},
     {kCountdown, WindowKind::Static, "", WS_VISIBLE, 7, 20, 120, 8},
     {IDCANCEL, WindowKind::Button, "Cancel", WS_VISIBLE | BS_DEFPUSHBUTTON, 130, 25, 45, 14}}};
const DialogTemplate kChooser{
    "Select Camera",
    WS_POPUP | WS_CAPTION | WS_VISIBLE,
    0,
    {},
    0,
    0,
    217,
    90,
    {{IDOK, WindowKind::Button, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON, 160, 7, 50, 14}}};

TEST_F(UiTest, ASecondUiThreadRunsItsWindowsWhileItsStarterWaitsWithoutPumping) {
    std::atomic<HWND> search{0};
    std::atomic<HWND> chooser{0};
    std::atomic<int> searchCloses{0};
    host_.OnDialog("Select Camera", [&](HWND h) { chooser = h; });
    host_.ExpectMessageBoxLater("Tessmar", "No cameras were found");

    class SearchDialog : public Dialog {
    public:
        explicit SearchDialog(std::atomic<int>& closes) : closes_(closes) {}
        void OnCancel() override {
            ++closes_;
            Dialog::OnCancel();
        }

    private:
        std::atomic<int>& closes_;
    };

    // Thread B: the search; thread A: the thread that waits for it.
    FnThread b([&](FnThread&) {
        // Lives on the stack of the start routine, so its destructor destroys the window when the
        // routine returns. The last check of the test relies on this.
        SearchDialog modeless(searchCloses);
        modeless.CreateIndirect(kSearch);
        modeless.ShowWindow(SW_SHOW);
        modeless.SetDlgItemText(kCountdown, "Timeout in 30 seconds");
        // Stored before DoModal starts the chooser, whose handle the test waits for. Once chooser
        // is set, search is known to be set too.
        search = modeless.GetHwnd();
        Dialog select;
        select.SetTemplate(&kChooser);
        select.DoModal();
        MessageBox(0, "No cameras were found", "Tessmar", MB_OK);
        // The quit is queued before the main loop begins, so returning true enters Run, which ends
        // when it fetches it.
        PostQuitMessage(0);
        return true;
    });
    FnThread a([&](FnThread&) {
        b.CreateThread();
        // This thread serves no messages while it waits, so the test would hang if thread B's
        // windows needed it for anything.
        b.Handle()->Wait();  // no pumping meanwhile
        // Returning false skips the message loop and goes straight to ExitInstance.
        return false;
    });
    ASSERT_TRUE(a.CreateThread());
    while (chooser.load() == 0) {
        std::this_thread::yield();
    }
    // The modal chooser runs; a cross-thread close of the modeless window
    // returns once thread B has handled it.
    EXPECT_EQ(GetWindowTextOf(FindDlgItem(search.load(), kCountdown)), "Timeout in 30 seconds");
    EXPECT_TRUE(driver_.Read(search.load()).visible);
    SendMessage(search.load(), WM_CLOSE, 0, 0);
    // WM_CLOSE must reach OnCancel exactly once. The checks after it show that cancelling hides
    // this modeless dialog but leaves its window in existence.
    EXPECT_EQ(searchCloses.load(), 1);
    EXPECT_FALSE(driver_.Read(search.load()).visible);
    EXPECT_TRUE(IsWindow(search.load()));
    PressModalButton(chooser.load(), IDOK);
    PressModalButton(host_.WaitForModal("Tessmar"), IDOK);
    ASSERT_TRUE(Ended(a));
    EXPECT_TRUE(b.Handle()->Ended());
    EXPECT_FALSE(IsWindow(search.load()));
}

}  // namespace
}  // namespace orva::ui::test

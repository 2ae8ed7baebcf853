// Queues across threads: order, sends, mutual sends, ended threads, stale
// handles, quit and restart, timers.
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// Checks posts, sends, tasks, timers and quitting, within one thread and across several.
// Cross-thread tests give a window to a WindowThread or FnThread, wait until its handle is
// published in an atomic, and then post or send to it, or run code on its thread with PostTask and
// InvokeOnThread. A RecordingWindow keeps the messages it received, which are read on the owning
// thread. Timer tests stay on the test thread and move a virtual clock by hand. Results written by
// another thread are read after a join, a wait for its end or an atomic flag.
constexpr UINT kNumbered = WM_APP + 10;
constexpr UINT kGo = WM_APP + 11;
constexpr UINT kPing = WM_APP + 12;

// A UI thread owning one recording window; the test talks to it from outside.
class WindowThread {
public:
    // The window is created inside the thread's start function because a window belongs to the
    // thread that creates it. The constructor spins until the handle is published, so Hwnd() is
    // usable as soon as the object exists.
    WindowThread()
        : thread_([this](FnThread&) {
              window_.Create();
              hwnd_.store(window_.GetHwnd());
              return true;
          }) {
        thread_.CreateThread();
        while (hwnd_.load() == 0) {
            std::this_thread::yield();
        }
    }
    ~WindowThread() { Stop(); }

    // PostQuitMessage acts on the calling thread, so it has to be run on the window's thread.
    // Waiting for the end here keeps the members alive until the thread has finished with them.
    void Stop() {
        InvokeOnThread(thread_.GetThreadId(), [] { PostQuitMessage(0); });
        Ended(thread_);
    }

    HWND Hwnd() const { return hwnd_.load(); }
    FnThread& Thread() { return thread_; }
    RecordingWindow& Window() { return window_; }  // owner thread only

private:
    RecordingWindow window_;
    std::atomic<HWND> hwnd_{0};
    // Declared last so that window_ and hwnd_, which the start function uses through this, are
    // built before it and destroyed after it.
    FnThread thread_;
};

TEST(MessagingTest, PostedMessagesArriveInOrderFromEveryPoster) {
    struct Case {
        const char* name;
        bool fromWorker;
    };
    for (const Case& c : {Case{"from the test thread", false}, Case{"from a worker", true}}) {
        SCOPED_TRACE(c.name);
        WindowThread t;
        auto post = [&] {
            for (WPARAM i = 0; i < 200; ++i) {
                EXPECT_TRUE(PostMessage(t.Hwnd(), kNumbered, i, 0));
            }
        };
        if (c.fromWorker) {
            std::thread worker(post);
            // Joined before the reading task is posted, so the 200 messages are already queued
            // ahead of that task.
            worker.join();
        } else {
            post();
        }
        // A send is delivered before posted messages, so wait for the posts
        // through a posted task instead.
        std::vector<WPARAM> got;
        std::atomic<bool> read{false};
        // The task copies the list on the owner thread and sets read last, so the test sees a
        // complete copy. It captures locals by reference, which stay valid because the test spins
        // until read is set.
        PostTask(t.Thread().GetThreadId(), [&] {
            got = t.Window().Params(kNumbered);
            read = true;
        });
        while (!read) {
            std::this_thread::yield();
        }
        ASSERT_EQ(got.size(), 200u);
        for (WPARAM i = 0; i < 200; ++i) {
            EXPECT_EQ(got[i], i);
        }
    }
}

TEST(MessagingTest, CrossThreadSendReturnsTheHandlersResult) {
    WindowThread t;
    // The send blocks until the owner thread's handler has returned, and hands back its result: 21
    // doubled is 42.
    EXPECT_EQ(SendMessage(t.Hwnd(), RecordingWindow::kDouble, 21, 0), 42);
    std::thread worker(
        [&] { EXPECT_EQ(SendMessage(t.Hwnd(), RecordingWindow::kDouble, 5, 0), 10); });
    worker.join();
}

// Both handlers can be inside SendMessage at the same moment, each waiting for the other. This
// finishes only if a thread blocked in a send still serves the sends that come in; otherwise the
// test hangs in its wait loop.
TEST(MessagingTest, TwoThreadsSendingToEachOtherBothComplete) {
    WindowThread a;
    WindowThread b;
    std::atomic<int> done{0};
    auto wire = [&](WindowThread& self, HWND other) {
        // The handler is installed on the window's own thread, since that thread reads onMessage
        // while dispatching.
        InvokeOnThread(self.Thread().GetThreadId(), [&self, other, &done] {
            self.Window().onMessage = [other, &done](UINT m, WPARAM, LPARAM) -> LRESULT {
                if (m == kGo) {
                    // Each thread sends to the other while the other sends to it.
                    const LRESULT r = SendMessage(other, kPing, 0, 0);
                    EXPECT_EQ(r, 7);
                    ++done;
                    return 1;
                }
                return m == kPing ? 7 : 0;
            };
        });
    };
    wire(a, b.Hwnd());
    wire(b, a.Hwnd());
    for (int round = 0; round < 50; ++round) {
        PostMessage(a.Hwnd(), kGo, 0, 0);
        PostMessage(b.Hwnd(), kGo, 0, 0);
    }
    // 50 rounds with one kGo to each of the two windows make 100 completed sends.
    while (done.load() < 100) {
        std::this_thread::yield();
    }
    EXPECT_EQ(done.load(), 100);
}

TEST(MessagingTest, SendAndPostToAnEndedThreadFailAtOnce) {
    struct Case {
        const char* name;
        bool uiThread;
    };
    for (const Case& c : {Case{"UiThread", true}, Case{"plain thread", false}}) {
        SCOPED_TRACE(c.name);
        // Plain variables are enough: the other thread writes them, and the test reads them after
        // that thread has ended.
        HWND left = 0;
        ThreadId id = 0;
        if (c.uiThread) {
            FnThread t([&](FnThread& self) {
                auto* w = new OwnedByWindow;  // left behind: the thread's end destroys it
                w->Create();
                left = w->GetHwnd();
                id = CurrentThreadId();
                self.SetMainWnd(nullptr);
                PostQuitMessage(3);
                return true;
            });
            t.CreateThread();
            ASSERT_TRUE(Ended(t));
            EXPECT_EQ(t.ExitCode(), 3);
        } else {
            RecordingWindow* w = nullptr;
            std::thread plain([&] {
                w = new RecordingWindow;
                w->Create();
                left = w->GetHwnd();
                id = CurrentThreadId();
            });
            plain.join();
            delete w;  // its window went with its thread
        }
        EXPECT_FALSE(IsWindow(left));
        // A delivered kDouble with 1 would return 2, so 0 shows that no handler ran.
        EXPECT_EQ(SendMessage(left, RecordingWindow::kDouble, 1, 0), 0);
        EXPECT_FALSE(PostMessage(left, WM_NULL, 0, 0));
        EXPECT_FALSE(PostThreadMessage(id, WM_NULL, 0, 0));
        EXPECT_FALSE(InvokeOnThread(id, [] {}));
    }
}

TEST(MessagingTest, DestroyedWindowsRefusePostsAndTheirHandlesAreNeverReused) {
    std::set<HWND> seen;
    std::vector<HWND> destroyed;
    for (int i = 0; i < 100; ++i) {
        RecordingWindow w;
        ASSERT_TRUE(w.Create());
        // insert reports false for a handle already in the set, so a reused value fails here.
        EXPECT_TRUE(seen.insert(w.GetHwnd()).second);
        // Copied before the window goes, because GetHwnd() is 0 afterwards.
        const HWND h = w.GetHwnd();
        EXPECT_TRUE(w.DestroyWindow());
        EXPECT_EQ(w.GetHwnd(), 0u);
        destroyed.push_back(h);
    }
    // Checked after the last window was made, so an old handle given to a later window would show
    // up as alive.
    for (HWND h : destroyed) {
        EXPECT_FALSE(IsWindow(h));
        EXPECT_FALSE(PostMessage(h, WM_NULL, 0, 0));
        EXPECT_EQ(SendMessage(h, RecordingWindow::kDouble, 1, 0), 0);
        EXPECT_EQ(GetWindowTextOf(h), "");
    }
}

TEST(MessagingTest, DestructionRunsDestroyThenChildrenThenNcDestroyLast) {
    std::vector<std::string> order;
    class Node : public Window {
    public:
        Node(std::vector<std::string>& order, std::string name)
            : order_(order), name_(std::move(name)) {}
        LRESULT WindowProc(UINT m, WPARAM w, LPARAM l) override {
            // Recorded before the base class sees the message, so the entry precedes anything the
            // base does in response.
            if (m == WM_DESTROY) order_.push_back(name_ + ":destroy");
            if (m == WM_NCDESTROY) order_.push_back(name_ + ":ncdestroy");
            return Window::WindowProc(m, w, l);
        }
        void PostNcDestroy() override { order_.push_back(name_ + ":final"); }

    private:
        std::vector<std::string>& order_;
        std::string name_;
    };
    Node parent(order, "parent");
    Node child(order, "child");
    ASSERT_TRUE(parent.CreateEx({}));
    CreateParams p;
    p.style = WS_CHILD;
    p.parent = parent.GetHwnd();
    ASSERT_TRUE(child.CreateEx(p));
    parent.DestroyWindow();
    // WM_DESTROY reaches the parent and then the child; the child then finishes completely, final
    // hook included, before the parent gets WM_NCDESTROY.
    EXPECT_EQ(order, (std::vector<std::string>{"parent:destroy", "child:destroy", "child:ncdestroy",
                                               "child:final", "parent:ncdestroy", "parent:final"}));
    EXPECT_EQ(child.GetHwnd(), 0u);
}

TEST(MessagingTest, AnObjectMayDeleteItselfInItsFinalHook) {
    // Static because a local class cannot use its function's automatic variables. It is reset
    // below since a static keeps its value if the test runs again in the same process.
    static int finals;
    finals = 0;
    class SelfDeleting : public Window {
    public:
        void PostNcDestroy() override {
            ++finals;
            delete this;
        }
    };
    auto* w = new SelfDeleting;
    ASSERT_TRUE(w->CreateEx({}));
    // Taken now because closing the window deletes the object; w must not be used after the send.
    const HWND h = w->GetHwnd();
    SendMessage(h, WM_CLOSE, 0, 0);
    EXPECT_EQ(finals, 1);
    EXPECT_FALSE(IsWindow(h));
}

// --- Timers on the virtual clock --------------------------------------------

class FilterCounter : public UiThread {
public:
    // Counts the timer message and passes it on, so the base class still decides whether it is
    // dispatched.
    bool PreTranslateMessage(MSG& msg) override {
        if (msg.message == WM_TIMER) {
            ++timersFiltered;
        }
        return UiThread::PreTranslateMessage(msg);
    }
    int timersFiltered = 0;
};

class TimerTest : public UiTest {
protected:
    // The filter is attached to the test thread, whose messages then pass through it. TearDown
    // destroys the window before detaching the filter, so neither is left registered when the
    // members are destroyed.
    void SetUp() override {
        AttachThreadObject(&filter_);
        ASSERT_TRUE(window_.Create());
    }
    void TearDown() override {
        window_.DestroyWindow();
        AttachThreadObject(nullptr);
    }
    std::size_t Ticks() const { return window_.Params(WM_TIMER).size(); }

    FilterCounter filter_;
    RecordingWindow window_;
};

TEST_F(TimerTest, ADueTimerGivesOneMessageThroughTheFilterAlsoAfterALongGap) {
    window_.SetTimer(1, 2000);
    // One millisecond short of the 2000 ms period; the next step reaches it exactly.
    driver_.AdvanceClock(1999);
    EXPECT_EQ(Ticks(), 0u);
    driver_.AdvanceClock(1);
    EXPECT_EQ(Ticks(), 1u);
    EXPECT_EQ(filter_.timersFiltered, 1);
    driver_.AdvanceClock(2000);
    EXPECT_EQ(Ticks(), 2u);
    driver_.AdvanceClock(60000);  // timers coalesce: one message for the whole gap
    EXPECT_EQ(Ticks(), 3u);
    EXPECT_EQ(window_.Params(WM_TIMER), (std::vector<WPARAM>{1, 1, 1}));
}

TEST_F(TimerTest, KillTimerAndDestructionStopTheTimer) {
    window_.SetTimer(1, 2000);
    window_.SetTimer(2, 500);
    EXPECT_TRUE(window_.KillTimer(1));
    EXPECT_FALSE(window_.KillTimer(1));
    // Timer 2 comes due four times in these 2000 ms, yet gives one message, as the clock moves in
    // a single step. Timer 1 would be due as well had it not been killed.
    driver_.AdvanceClock(2000);
    EXPECT_EQ(window_.Params(WM_TIMER), (std::vector<WPARAM>{2}));

    // Only the window is destroyed; the object lives on, so its record can still be read.
    RecordingWindow other;
    ASSERT_TRUE(other.Create());
    other.SetTimer(5, 100);
    other.DestroyWindow();
    driver_.AdvanceClock(1000);  // nothing is delivered to the destroyed window
    EXPECT_TRUE(other.Params(WM_TIMER).empty());
}

// --- Quit and restart ---------------------------------------------------------

const DialogTemplate kNestTemplate{
    "Nest",
    WS_POPUP | WS_CAPTION | WS_VISIBLE,
    0,
    {},
    0,
    0,
    100,
    50,
    {{IDOK, WindowKind::Button, "OK", BS_DEFPUSHBUTTON | WS_VISIBLE, 10, 10, 40, 14}}};

TEST_F(UiTest, QuitInsideNestedModalLoopsEndsThemAllWithItsCode) {
    std::vector<INT_PTR> results;
    FnThread t([&](FnThread& self) {
        auto* main = new OwnedByWindow;
        main->Create();
        self.SetMainWnd(main);
        // Each level posts the next step before it enters DoModal, which blocks. The posted task
        // then runs inside that modal loop, so the quit is issued two loops deep.
        PostTask(CurrentThreadId(), [&results] {
            Dialog outer;
            outer.SetTemplate(&kNestTemplate);
            PostTask(CurrentThreadId(), [&results] {
                Dialog inner;
                inner.SetTemplate(&kNestTemplate);
                PostTask(CurrentThreadId(), [] { PostQuitMessage(7); });
                results.push_back(inner.DoModal());
            });
            results.push_back(outer.DoModal());
        });
        return true;
    });
    ASSERT_TRUE(t.CreateThread());
    ASSERT_TRUE(Ended(t));
    EXPECT_EQ(t.ExitCode(), 7);
    // One quit ends the inner loop and then the outer one, each returning -1 instead of a button
    // id, while code 7 still reaches the thread's exit code.
    EXPECT_EQ(results, (std::vector<INT_PTR>{-1, -1}));

    // A new UI thread starts in the same process and makes windows again.
    std::atomic<bool> created{false};
    FnThread again([&](FnThread&) {
        RecordingWindow w;
        created = w.Create();
        PostQuitMessage(0);
        return true;
    });
    ASSERT_TRUE(again.CreateThread());
    ASSERT_TRUE(Ended(again));
    EXPECT_TRUE(created);
    EXPECT_EQ(again.ExitCode(), 0);
}

TEST_F(UiTest, DestroyingTheMainWindowEndsTheThread) {
    std::atomic<HWND> main{0};
    auto* t = new FnThread([&](FnThread& self) {
        auto* w = new OwnedByWindow;
        w->Create();
        self.SetMainWnd(w);
        main = w->GetHwnd();
        return true;
    });
    t->SetAutoDelete(true);
    // The thread object deletes itself when it ends, so the handle is taken before the start and t
    // is not used after it.
    auto handle = t->Handle();
    ASSERT_TRUE(t->CreateThread());
    while (main.load() == 0) {
        std::this_thread::yield();
    }
    EXPECT_EQ(SendMessage(main.load(), WM_CLOSE, 0, 0), 0);
    while (!handle->Ended()) {
        std::this_thread::yield();
    }
    EXPECT_EQ(handle->ExitCode(), 0);
}

}  // namespace
}  // namespace orva::ui::test

namespace orva::ui::test {
namespace {

// The calls allowed from any thread, made from workers while the owner thread
// changes, destroys and recreates its windows (run under ThreadSanitizer too).
TEST_F(UiTest, AnyThreadCallsRaceSafelyWithTheOwner) {
    std::atomic<HWND> current{0};
    std::atomic<bool> stop{false};
    FnThread owner([&](FnThread&) {
        // Posted as a task so that the work runs from the thread's message loop, after the start
        // function has returned.
        PostTask(CurrentThreadId(), [&] {
            for (int i = 0; i < 200; ++i) {
                RecordingWindow w;
                w.Create();
                current = w.GetHwnd();
                for (int k = 0; k < 5; ++k) {
                    w.SetWindowText("text " + std::to_string(k));
                    MSG msg;
                    // Limited to ten messages a turn, because the workers keep posting and could
                    // otherwise hold the owner in this loop.
                    for (int n = 0; n < 10 && PeekMessage(msg, true); ++n) {
                        DispatchMessage(msg);
                    }
                }
                w.DestroyWindow();
            }
            stop = true;
            PostQuitMessage(0);
        });
        return true;
    });
    ASSERT_TRUE(owner.CreateThread());
    std::vector<std::thread> workers;
    for (int n = 0; n < 3; ++n) {
        workers.emplace_back([&] {
            for (int round = 0; round < 3000 && !stop; ++round) {
                // May be 0 before the first window exists, and may go stale between any two calls
                // below, which have to cope with both.
                const HWND h = current.load();
                PostMessage(h, WM_NULL, 0, 0);
                InvalidateRect(h, nullptr, true);
                BringWindowToTop(h);
                if (IsWindow(h)) {
                    const std::string text = GetWindowTextOf(h);
                    // Empty means the window went away after the IsWindow check, and "recording"
                    // that no text was set yet. Anything else must start with "text", so a
                    // half-written string would be noticed.
                    EXPECT_TRUE(text.empty() || text.rfind("text", 0) == 0 || text == "recording");
                }
                GetWindowThreadId(h);
            }
        });
    }
    for (auto& w : workers) {
        w.join();
    }
    ASSERT_TRUE(Ended(owner));
    EXPECT_FALSE(IsWindow(current.load()));
}

TEST_F(UiTest, PostedMessagesAndMouseInputAreLoggedAndDelivered) {
    RecordingWindow w;
    ASSERT_TRUE(w.Create());
    const ThreadId me = CurrentThreadId();
    ASSERT_TRUE(PostThreadMessage(me, WM_APP + 30, 1, 2));
    ASSERT_TRUE(w.PostMessage(WM_APP + 31, 3, 4));
    ASSERT_TRUE(driver_.Drag(w.GetHwnd(), {1, 2}, {30, 40}));
    driver_.DrainQueues();
    // A message posted to a thread has no window, so it is looked up under handle 0 and the
    // thread's id.
    const auto toThread = driver_.Log().PostedTo(0, me);
    ASSERT_EQ(toThread.size(), 1u);
    EXPECT_EQ(toThread[0].message, WM_APP + 30u);
    const auto toWindow = driver_.Log().PostedTo(w.GetHwnd());
    // The drag does not add to this count: its mouse input is not logged as posted messages.
    ASSERT_EQ(toWindow.size(), 1u);
    EXPECT_EQ(toWindow[0].wParam, 3u);
    std::vector<std::tuple<UINT, int, int>> mouse;
    for (const MSG& m : w.received) {
        // WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP have consecutive values, so the range
        // takes in exactly these three.
        if (m.message >= WM_MOUSEMOVE && m.message <= WM_LBUTTONUP) {
            mouse.emplace_back(m.message, GetXParam(m.lParam), GetYParam(m.lParam));
        }
    }
    // A drag is a press at the start, one move straight to the end point and a release there, with
    // no steps between.
    EXPECT_EQ(mouse, (std::vector<std::tuple<UINT, int, int>>{
                         {WM_LBUTTONDOWN, 1, 2}, {WM_MOUSEMOVE, 30, 40}, {WM_LBUTTONUP, 30, 40}}));
}

}  // namespace
}  // namespace orva::ui::test

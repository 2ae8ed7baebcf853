// Painting: invalidation from any thread, erase before paint, clip box,
// merged requests, hidden windows.
#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/tests/ui_test_util.h"

namespace orva::ui::test {
namespace {

// Runs windows through creation, invalidation and painting, and checks which messages reach them
// and which area they may draw on. A window logs each erase and paint with its clip box. The tests
// clear those logs, request a paint, drain the queues and compare. Where a window lives on its own
// thread, the test waits for its handle, and reads or destroys it by running code on that thread.
// Pending requests belong to the window, so several made before a paint come out as one.
class PaintedWindow : public Window {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_ERASEBKGND) {
            order.push_back("erase");
        }
        if (message == WM_PAINT) {
            PaintStruct ps;
            DC dc = BeginPaint(ps);  // erases first when asked
            order.push_back("paint");
            clips.push_back(dc.GetClipBox());
            dc.FillSolidRect(GetClientRect(), RGB(0, 128, 0));
            EndPaint(ps);
            return 0;
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    std::vector<std::string> order;
    std::vector<Rect> clips;
};

// Deletes itself once its window is gone, so it must be created with new, and its logs have to be
// copied out before the window is destroyed.
class OwnedPainted : public PaintedWindow {
public:
    void PostNcDestroy() override { delete this; }
};

// The first request carries the case's erase flag and the second passes false. In the "with erase"
// case the merged paint still erases, so a later request without erasing does not cancel an
// earlier one with it.
TEST_F(UiTest, AnInvalidationFromAWorkerGivesOnePaintOnTheOwner) {
    struct Case {
        const char* name;
        bool erase;
        std::vector<std::string> order;
    };
    for (const Case& c :
         {Case{"with erase", true, {"erase", "paint"}}, Case{"without", false, {"paint"}}}) {
        SCOPED_TRACE(c.name);
        std::atomic<HWND> hwnd{0};
        std::vector<std::string> order;
        std::vector<Rect> clips;
        FnThread t([&](FnThread& self) {
            auto* w = new OwnedPainted;
            CreateParams p;
            p.style = WS_VISIBLE;
            p.rect = {0, 0, 100, 80};
            w->CreateEx(p);
            self.SetMainWnd(w);
            // The paint of its creation first.
            MSG msg;
            while (PeekMessage(msg, true)) DispatchMessage(msg);
            // Blank again, so what the next paint leaves alone shows.
            DC(w->GetSurface()).FillSolidRect(w->GetClientRect(), GetSysColor(COLOR_WINDOW));
            // The creation paint has already been logged by the loop above. Clearing here leaves
            // only what the worker's requests cause.
            w->order.clear();
            w->clips.clear();
            // The handle is stored last because the test thread spins on it. Once it is non-zero,
            // the window is painted, blanked and has empty logs.
            hwnd = w->GetHwnd();
            return true;
        });
        ASSERT_TRUE(t.CreateThread());
        while (hwnd.load() == 0) std::this_thread::yield();
        std::thread worker([&] {
            const Rect a{10, 10, 20, 20};
            const Rect b{15, 5, 30, 12};
            // Two requests before the paint merge into one.
            InvokeOnThread(GetWindowThreadId(hwnd.load()), [&] {
                EXPECT_TRUE(InvalidateRect(hwnd.load(), &a, c.erase));
                EXPECT_TRUE(InvalidateRect(hwnd.load(), &b, false));
            });
        });
        worker.join();
        driver_.DrainQueues();
        // The window belongs to the other thread, so its logs and pixels are read there. The logs
        // are copied into the test's locals first, since DestroyWindow at the end deletes the
        // object.
        InvokeOnOwner(hwnd.load(), [&] {
            auto* w = static_cast<PaintedWindow*>(Window::FromHandle(hwnd.load()));
            order = w->order;
            clips = w->clips;
            // Pixel 15,15 lies inside the merged clip and turns green, although the handler fills
            // the whole client area. The clip box is what holds the fill back from 50,50.
            EXPECT_EQ(w->GetSurface().Pixel(15, 15), RGB(0, 128, 0));
            EXPECT_EQ(w->GetSurface().Pixel(50, 50),
                      GetSysColor(COLOR_WINDOW));  // outside the clip
            w->DestroyWindow();
        });
        ASSERT_TRUE(Ended(t));
        EXPECT_EQ(order, c.order);
        // The union of 10,10,20,20 and 15,5,30,12 takes the smaller left and top and the larger
        // right and bottom, giving 10,5,30,20. One entry also proves there was one paint.
        EXPECT_EQ(clips, (std::vector<Rect>{{10, 5, 30, 20}}));
    }
}

// A window that invalidates itself while it paints (a view whose new image
// size moved its scroll position) gets one more paint, with erasing, and then
// stays valid.
class RepaintingWindow : public PaintedWindow {
public:
    // The base handler runs first, so EndPaint has finished with the current request before the
    // new one is made. The flag is cleared before Invalidate, so the extra paint cannot ask for
    // another.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        const LRESULT result = PaintedWindow::WindowProc(message, wParam, lParam);
        if (message == WM_PAINT && invalidateOnce) {
            invalidateOnce = false;
            Invalidate(true);
        }
        return result;
    }
    bool invalidateOnce = false;
};

TEST_F(UiTest, AnInvalidationDuringThePaintGivesOneMorePaint) {
    RepaintingWindow w;
    CreateParams p;
    p.style = WS_VISIBLE;
    p.rect = {0, 0, 40, 30};
    ASSERT_TRUE(w.CreateEx(p));
    driver_.DrainQueues();  // the paint of its creation
    w.order.clear();
    w.clips.clear();
    w.invalidateOnce = true;
    w.InvalidateRect(Rect{1, 1, 5, 5}, false);
    driver_.DrainQueues();
    // The first paint was requested without erasing, the second by Invalidate(true). That is why
    // "erase" stands only between the two paints, and why the clip grows from the small rectangle
    // to the whole client area.
    EXPECT_EQ(w.order, (std::vector<std::string>{"paint", "erase", "paint"}));
    EXPECT_EQ(w.clips, (std::vector<Rect>{{1, 1, 5, 5}, {0, 0, 40, 30}}));
    w.DestroyWindow();
}

TEST_F(UiTest, InvalidationsFromWorkersRaceSafely) {
    std::atomic<HWND> hwnd{0};
    // Counted on the window's thread and read on the test's, hence atomic.
    std::atomic<int> paints{0};
    FnThread t([&](FnThread& self) {
        auto* w = new OwnedByWindow;
        w->onMessage = [&](UINT m, WPARAM, LPARAM) -> LRESULT {
            if (m == WM_PAINT) ++paints;
            return 0;
        };
        CreateParams p;
        p.style = WS_VISIBLE;
        p.rect = {0, 0, 50, 50};
        w->CreateEx(p);
        self.SetMainWnd(w);
        hwnd = w->GetHwnd();
        return true;
    });
    ASSERT_TRUE(t.CreateThread());
    while (hwnd.load() == 0) std::this_thread::yield();
    std::vector<std::thread> workers;
    for (int n = 0; n < 3; ++n) {
        workers.emplace_back([&] {
            for (int i = 0; i < 300; ++i) {
                // The rectangles stay inside the 50 by 50 window: left is at most 39 and right 44,
                // top at most 29 and bottom 34. For i = 45 the result is 5,15,10,20, and being odd
                // it asks for erasing.
                const Rect r{i % 40, i % 30, i % 40 + 5, i % 30 + 5};
                InvalidateRect(hwnd.load(), &r, (i & 1) != 0);
            }
        });
    }
    for (auto& w : workers) w.join();
    driver_.DrainQueues();
    // How many of the 900 requests merge depends on timing, so only a lower bound can be checked.
    EXPECT_GE(paints.load(), 1);
    SendMessage(hwnd.load(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(Ended(t));
}

TEST_F(UiTest, HiddenWindowsDoNotPaintUntilShown) {
    PaintedWindow w;
    CreateParams p;
    // The style is left without WS_VISIBLE, so the window starts hidden.
    p.rect = {0, 0, 40, 30};
    ASSERT_TRUE(w.CreateEx(p));
    w.Invalidate(true);
    driver_.DrainQueues();
    EXPECT_TRUE(w.order.empty());
    // Showing the window brings one full erase and paint, however the earlier request was handled
    // while it was hidden.
    w.ShowWindow(SW_SHOW);
    driver_.DrainQueues();
    EXPECT_EQ(w.order, (std::vector<std::string>{"erase", "paint"}));
    EXPECT_EQ(w.clips, (std::vector<Rect>{{0, 0, 40, 30}}));
}

TEST_F(UiTest, UpdateWindowPaintsAPendingRequestAtOnce) {
    struct Case {
        const char* name;
        bool shown;
        bool invalidated;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"shown with a request", true, true, {"erase", "paint"}},
        {"shown and valid", true, false, {}},
        {"hidden with a request", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedWindow w;
        CreateParams p;
        p.style = c.shown ? WS_VISIBLE : 0;
        p.rect = {0, 0, 40, 30};
        ASSERT_TRUE(w.CreateEx(p));
        driver_.DrainQueues();
        // Drops the creation paint of the shown cases, so the log starts empty in each case.
        w.order.clear();
        if (c.invalidated) w.Invalidate(true);
        // A posted message waits in the queue, so the ordinary paint (which
        // comes when the queue is idle) cannot have run yet.
        ASSERT_TRUE(PostMessage(w.GetHwnd(), WM_NULL, 0, 0));
        // The result is true even when nothing is painted, as for a valid or hidden window. Only
        // the zero handle at the end of the test gives false.
        EXPECT_TRUE(UpdateWindow(w.GetHwnd()));
        EXPECT_EQ(w.order, c.order);
        // The request was used up: nothing more paints once the queue drains.
        driver_.DrainQueues();
        EXPECT_EQ(w.order, c.order);
    }
    EXPECT_FALSE(UpdateWindow(0));
}

// A window's own WS_VISIBLE is not enough: under a hidden parent the child gets neither erase nor
// paint.
TEST_F(UiTest, AWindowVisibleFromItsCreationPaintsOnce) {
    struct Case {
        const char* name;
        bool parentShown;  // the child's parent (none for the top-level case)
        bool child;
        std::vector<std::string> order;
    };
    const Case cases[] = {
        {"top-level", false, false, {"erase", "paint"}},
        {"child of a shown parent", true, true, {"erase", "paint"}},
        {"child of a hidden parent", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintedWindow parent;
        CreateParams pp;
        pp.style = c.parentShown ? WS_VISIBLE : 0;
        pp.rect = {0, 0, 80, 60};
        if (c.child) ASSERT_TRUE(parent.CreateEx(pp));
        driver_.DrainQueues();
        PaintedWindow w;
        CreateParams p;
        p.style = WS_VISIBLE | (c.child ? WS_CHILD : 0);
        p.parent = c.child ? parent.GetHwnd() : 0;
        p.rect = {0, 0, 40, 30};
        ASSERT_TRUE(w.CreateEx(p));
        driver_.DrainQueues();
        EXPECT_EQ(w.order, c.order);
        // A single rectangle covering the full client area shows that creation asked for one whole
        // paint, not several partial ones.
        if (!c.order.empty()) EXPECT_EQ(w.clips, (std::vector<Rect>{{0, 0, 40, 30}}));
        w.DestroyWindow();
        if (c.child) parent.DestroyWindow();
    }
}

}  // namespace
}  // namespace orva::ui::test

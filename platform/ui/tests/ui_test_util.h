// Helpers of the UI tests: a UI thread running a given start routine, a
// window that records what it receives, and a fixture with the scripted host
// and the driver.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "platform/ui/constants.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/messaging.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"
#include "platform/ui/ui_thread.h"
#include "platform/ui/window.h"

namespace orva::ui::test {

// A UI thread whose start routine is a function; not deleted at its end.
class FnThread : public UiThread {
public:
    explicit FnThread(std::function<bool(FnThread&)> init) : init_(std::move(init)) {
        SetAutoDelete(false);
    }
    bool InitInstance() override { return init_(*this); }

private:
    std::function<bool(FnThread&)> init_;
};

// Records every message it receives (owner thread only).
class RecordingWindow : public Window {
public:
    static constexpr UINT kDouble = WM_APP + 1;  // answers twice wParam

    bool Create(HWND parent = 0) {
        CreateParams p;
        p.text = "recording";
        p.parent = parent;
        return CreateEx(p);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        received.push_back(MSG{GetHwnd(), message, wParam, lParam, 0});
        if (message == kDouble) {
            return static_cast<LRESULT>(wParam * 2);
        }
        if (onMessage) {
            if (LRESULT r = onMessage(message, wParam, lParam)) {
                return r;
            }
        }
        return Window::WindowProc(message, wParam, lParam);
    }
    // The numbers of the messages received of kind `message`.
    std::vector<WPARAM> Params(UINT message) const {
        std::vector<WPARAM> out;
        for (const MSG& m : received) {
            if (m.message == message) {
                out.push_back(m.wParam);
            }
        }
        return out;
    }

    std::vector<MSG> received;
    std::function<LRESULT(UINT, WPARAM, LPARAM)> onMessage;
};

// A recording window that deletes itself once its window is gone.
class OwnedByWindow : public RecordingWindow {
public:
    void PostNcDestroy() override { delete this; }
};

// Scripted host, driver on a virtual clock, and a recorder.
class UiTest : public ::testing::Test {
public:
    testing::ScriptedHost host_;
    testing::Driver driver_;
};

// Waits for a thread's end with a real-time guard: the UI threads' own waits
// run on the virtual clock, which is not advanced here.
inline bool Ended(UiThread& thread) {
    for (int i = 0; i < 20000; ++i) {
        if (thread.Handle()->Ended()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Returns once the thread's start routine (InitInstance) has run.
inline void WaitStarted(UiThread& thread) {
    while (thread.GetThreadId() == 0) {
        std::this_thread::yield();
    }
    InvokeOnThread(thread.GetThreadId(), [] {});
}

}  // namespace orva::ui::test

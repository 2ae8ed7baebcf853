// The test driver: user input to windows of any UI thread, the virtual clock,
// draining the queues, reads of control state and a log of posted messages.
//
// Input that a real user gives through the queue (clicks, keys, typing,
// mouse) is posted as input messages, so it passes the message filter of the
// owner thread. Choices in lists and scroll steps run the control's own user
// action on its owner thread, which sends the platform's notifications.
// Nothing here waits for the input to be handled: DrainQueues() does.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/clock.h"
#include "platform/ui/compose.h"
#include "platform/ui/controls.h"
#include "platform/ui/frame.h"
#include "platform/ui/host.h"
#include "platform/ui/messaging.h"

namespace orva::ui::testing {

// Records every change of the window tree and every posted message.
class Recorder : public UiObserver {
public:
    Recorder() { AddObserver(this); }
    ~Recorder() override { RemoveObserver(this); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void OnUiEvent(const UiEvent& event) override EXCLUDES(lock_);
    std::vector<UiEvent> Events() const EXCLUDES(lock_);
    // Messages posted to a window, or to a thread (hwnd 0 and its id).
    std::vector<MSG> PostedTo(HWND hwnd, ThreadId thread = 0) const EXCLUDES(lock_);
    void Clear() EXCLUDES(lock_);

private:
    mutable sys::CheckedMutex lock_;
    std::vector<UiEvent> events_ GUARDED_BY(lock_);
};

class Driver {
public:
    // Installs a virtual clock (for this test program and for the library)
    // unless `virtualClock` is false.
    explicit Driver(bool virtualClock = true);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    sys::VirtualClock& Clock() { return *clock_; }
    Recorder& Log() { return recorder_; }

    // --- Input (window: the dialog or parent; id: the control) ---
    bool Click(HWND window, UINT id);
    bool ClickWindow(HWND control);
    bool SetTextEnter(HWND window, UINT id, const std::string& text);
    bool Type(HWND window, UINT id, const std::string& text);
    bool Key(HWND window, UINT id, UINT key);  // id 0: the window itself
    bool Select(HWND window, UINT id, int index);
    bool Select(HWND window, UINT id, const std::string& text);
    bool DoubleClick(HWND window, UINT id, int index);
    bool Scroll(HWND window, UINT id, UINT code, int pos = 0);
    bool DragThumb(HWND window, UINT id, const std::vector<int>& positions);
    // A key with modifier keys (FSHIFT, FCONTROL, FALT) to `window`, as
    // accelerators see it.
    bool KeyChord(HWND window, UINT key, std::uint8_t modifiers);
    // Mouse in the client coordinates of `window`.
    bool MouseDown(HWND window, Point p);
    bool MouseMove(HWND window, Point p);
    bool MouseUp(HWND window, Point p);
    bool Drag(HWND window, Point from, Point to);

    // --- Frames ---
    // Chooses command `id` of `frame` as the user would from its menu: false
    // (and nothing sent) when its update handlers leave it disabled.
    bool Command(HWND frame, UINT id);
    // Opens popup `index` of the frame's menu bar: the items' states after
    // their update handlers ran.
    std::vector<MenuItemState> OpenMenu(HWND frame, int index);
    // Highlights menu item `id` (0: the menu closes).
    bool MenuSelect(HWND frame, UINT id);
    // A click on toolbar button `id` of the frame's toolbar.
    bool ClickToolbar(HWND frame, UINT id);
    // The window's own painted surface, and with its children composed on it.
    Surface Pixels(HWND window) const;
    Surface Composed(HWND window) const { return ComposeWindow(window); }

    // Moves the virtual clock and delivers what became due.
    void AdvanceClock(std::uint64_t millis);
    // Pumps the caller's own queue and returns once every UI thread waits in
    // its loop with nothing to take; fails the test after `limit` of real time.
    bool DrainQueues(std::chrono::milliseconds limit = std::chrono::seconds(20));

    // --- Reads ---
    HWND Item(HWND window, UINT id) const { return FindDlgItem(window, id); }
    ControlSnapshot Read(HWND control) const;
    ControlSnapshot Read(HWND window, UINT id) const { return Read(Item(window, id)); }
    std::string Text(HWND window, UINT id) const { return GetWindowTextOf(Item(window, id)); }

private:
    bool Focus(HWND control);

    std::unique_ptr<sys::VirtualClock> clock_;
    std::unique_ptr<sys::ScopedClock> programClock_;
    std::unique_ptr<ScopedUiClock> libraryClock_;
    Recorder recorder_;
};

}  // namespace orva::ui::testing

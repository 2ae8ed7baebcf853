// The state of one window, shared by its C++ object (which may change when a
// control is subclassed) and the window table. Internal to the library.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/ui/host.h"
#include "platform/ui/internal/queue.h"
#include "platform/ui/surface.h"
#include "platform/ui/window.h"

namespace orva::ui::detail {

struct ListItem {
    std::string text;
    std::uintptr_t data = 0;
};

// Control state; each kind uses the fields it needs.
struct ControlState {
    std::vector<ListItem> items;  // combo and list boxes
    int curSel = -1;
    int rangeMin = 0;  // up-down, trackbar, progress bar
    int rangeMax = 100;
    int pos = 0;
    int pageSize = 20;
    int lineSize = 1;
    int selStart = -1;  // trackbar selection
    int selEnd = -1;
    int check = 0;       // buttons
    UINT textLimit = 0;  // edits; 0 = none
    int editSelStart = 0;
    int editSelEnd = 0;
    bool caretScrolled = false;
    HWND buddy = 0;  // up-down buddy
};

struct WindowCore {
    HWND hwnd = 0;
    ThreadId thread = 0;
    std::shared_ptr<ThreadQueue> queue;
    WindowKind kind = WindowKind::Generic;

    // Owner-thread state.
    Window* object = nullptr;
    std::unique_ptr<Window> defaultObject;  // the framework's object of a template item
    UINT id = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    FontDesc font;
    HWND owner = 0;
    bool destroying = false;
    bool created = false;
    // BeginPaint ran during the current WM_PAINT (owner thread): the window
    // validated itself, and what it invalidated since stays invalid.
    bool paintBegun = false;
    ControlState ctl;

    // Readable from any thread: the text, and the rectangle (a child's screen
    // position reads its parent's, which may belong to another thread).
    mutable sys::CheckedMutex lock;
    std::string text GUARDED_BY(lock);
    Rect rect GUARDED_BY(lock);  // parent's client coordinates; screen for top-level windows
    std::atomic<std::uint64_t> zOrder{0};
    std::atomic<bool> shown{false};  // WS_VISIBLE, for the queue's paint choice
    Surface surface;                 // the client area's pixels (owner thread)

    std::string Text() const EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        return text;
    }
    void SetText(std::string value) EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        text = std::move(value);
    }
    Rect GetRect() const EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        return rect;
    }
    void SetRect(const Rect& r) EXCLUDES(lock) {
        sys::CheckedLock hold(lock);
        rect = r;
    }
};

// Aborts with a message when the calling thread does not own the window.
void AssertOwner(const WindowCore& core, const char* what);
// The window's core on the calling (owner) thread, or null.
WindowCore* OwnedCore(HWND hwnd);
// The object that handles the window's messages on the calling thread.
Window* ObjectOf(HWND hwnd);
// Calls the window procedure of an owned window.
LRESULT CallWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The built-in behaviour of the window's kind (controls, dialogs); sets
// `handled` when the kind took the message.
LRESULT KindProc(Window& self, WindowCore& core, UINT message, WPARAM wParam, LPARAM lParam,
                 bool& handled);
// Publishes a change of the window to the observers.
void PublishChange(const WindowCore& core, UiEventKind kind, long long value = 0,
                   const std::string& text = {});
// Publishes the whole list of a bar or strip (Menu, MenuStates, Bar, Status,
// Tabs) of window `hwnd` of the calling thread; nothing for other windows.
void PublishEntries(HWND hwnd, UiEventKind kind, long long value, std::vector<UiEntry> entries,
                    std::shared_ptr<const Surface> picture = {});

}  // namespace orva::ui::detail

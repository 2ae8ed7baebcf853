/*
 * Operates the UI from a test and records the events it reports. Mouse and key input is posted as
 * messages to the target window, while reads, selections and scrolling run in a callback handed to
 * InvokeOnOwner. Posted input may still be waiting when a call returns; DrainQueues pumps the
 * caller's own queue and waits for the other queues to fall quiet, so a test calls it before
 * checking results. Recorder keeps its events behind one lock and hands out copies.
 */
#include "platform/ui/testing/driver.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/ui/constants.h"
#include "platform/ui/window.h"

namespace orva::ui::testing {

void Recorder::OnUiEvent(const UiEvent& event) {
    sys::CheckedLock hold(lock_);
    events_.push_back(event);
}

std::vector<UiEvent> Recorder::Events() const {
    sys::CheckedLock hold(lock_);
    return events_;
}

std::vector<MSG> Recorder::PostedTo(HWND hwnd, ThreadId thread) const {
    sys::CheckedLock hold(lock_);
    std::vector<MSG> out;
    for (const UiEvent& e : events_) {
        // With hwnd 0 the window can't tell posts apart, so the thread has to match as well; for a
        // real window the thread argument is ignored.
        if (e.kind == UiEventKind::Posted && e.hwnd == hwnd && (hwnd != 0 || e.thread == thread)) {
            out.push_back(MSG{e.hwnd, e.message, e.wParam, e.lParam, 0});
        }
    }
    return out;
}

void Recorder::Clear() {
    sys::CheckedLock hold(lock_);
    events_.clear();
}

Driver::Driver(bool virtualClock) {
    if (virtualClock) {
        // Made first because both scoped clocks refer to it. Without a virtual clock clock_ stays
        // null, which AdvanceClock tests for.
        clock_ = std::make_unique<sys::VirtualClock>();
        programClock_ = std::make_unique<sys::ScopedClock>(*clock_);
        libraryClock_ = std::make_unique<ScopedUiClock>(*clock_);
    }
}

Driver::~Driver() {
    // Ends the scoped clocks in reverse order of their setup, while the clock they refer to still
    // exists.
    libraryClock_.reset();
    programClock_.reset();
}

bool Driver::Focus(HWND control) {
    return InvokeOnOwner(control, [control] {
        if (Window* w = Window::FromHandle(control)) {
            w->SetFocus();
        }
    });
}

bool Driver::ClickWindow(HWND control) {
    const ControlSnapshot s = Read(control);
    if (s.hwnd == 0 || !s.enabled || !s.visible) {
        return false;
    }
    return PostInputMessage(control, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(1, 1)) &&
           PostInputMessage(control, WM_LBUTTONUP, 0, MakeLParam(1, 1));
}

bool Driver::Click(HWND window, UINT id) { return ClickWindow(Item(window, id)); }

bool Driver::Type(HWND window, UINT id, const std::string& text) {
    const HWND control = Item(window, id);
    if (control == 0 || !Focus(control)) {
        return false;
    }
    // unsigned char keeps bytes above 127 positive: 0xE9 is sent as 233. Each byte is its own
    // WM_CHAR, and a failure part-way leaves the earlier ones posted.
    for (unsigned char c : text) {
        if (!PostInputMessage(control, WM_CHAR, c, 1)) {
            return false;
        }
    }
    return true;
}

bool Driver::SetTextEnter(HWND window, UINT id, const std::string& text) {
    const HWND control = Item(window, id);
    if (control == 0 || !Focus(control)) {
        return false;
    }
    // Select everything so the typing replaces it.
    InvokeOnOwner(control, [control] {
        if (auto* w = Window::FromHandle(control);
            w != nullptr && w->GetKind() == WindowKind::Edit) {
            static_cast<Edit*>(w)->SetSel(0, -1);
        }
    });
    // With no characters to type, nothing would replace the selection, so a backspace is posted to
    // remove it.
    if (text.empty()) {
        PostInputMessage(control, WM_CHAR, VK_BACK, 1);
    }
    return Type(window, id, text) && PostInputMessage(control, WM_KEYDOWN, VK_RETURN, 1) &&
           PostInputMessage(control, WM_KEYUP, VK_RETURN, 1);
}

bool Driver::Key(HWND window, UINT id, UINT key) {
    const HWND target = id == 0 ? window : Item(window, id);
    if (target == 0 || (id != 0 && !Focus(target))) {
        return false;
    }
    return PostInputMessage(target, WM_KEYDOWN, key, 1) &&
           PostInputMessage(target, WM_KEYUP, key, 1);
}

bool Driver::KeyChord(HWND window, UINT key, std::uint8_t modifiers) {
    // The modifiers go above kKeyModifierShift, and the 1 in the low bits is the repeat count.
    // Widening comes before the shift so that it happens in a pointer-sized type.
    const LPARAM lParam =
        static_cast<LPARAM>(static_cast<std::uintptr_t>(modifiers) << kKeyModifierShift) | 1;
    return PostInputMessage(window, WM_KEYDOWN, key, lParam) &&
           PostInputMessage(window, WM_KEYUP, key, lParam);
}

bool Driver::Command(HWND frame, UINT id) {
    bool enabled = false;
    // The lambda writes to a local by reference, so this and the similar methods below rely on
    // InvokeOnOwner finishing the call before it returns. enabled stays false if the handle isn't
    // a CFrameWnd.
    InvokeOnOwner(frame, [&] {
        if (auto* f = dynamic_cast<CFrameWnd*>(Window::FromHandle(frame)))
            enabled = f->QueryCommand(id).enabled;
    });
    return enabled && PostMessage(frame, WM_COMMAND, MakeWParam(id, 0), 0);
}

std::vector<MenuItemState> Driver::OpenMenu(HWND frame, int index) {
    std::vector<MenuItemState> items;
    InvokeOnOwner(frame, [&] {
        if (auto* f = dynamic_cast<CFrameWnd*>(Window::FromHandle(frame)))
            items = f->OpenMenuPopup(index);
    });
    return items;
}

bool Driver::MenuSelect(HWND frame, UINT id) {
    return PostMessage(frame, WM_MENUSELECT, MakeWParam(id, 0), 0);
}

bool Driver::ClickToolbar(HWND frame, UINT id) {
    bool ok = false;
    InvokeOnOwner(frame, [&] {
        auto* f = dynamic_cast<CFrameWnd*>(Window::FromHandle(frame));
        CToolBar* bar = f != nullptr ? f->GetToolBar() : nullptr;
        ok = bar != nullptr && bar->ClickButton(id);
    });
    return ok;
}

Surface Driver::Pixels(HWND window) const {
    Surface copy;
    InvokeOnOwner(window, [&] {
        // Copied inside the callback, so later painting doesn't change the caller's picture;
        // without a window the copy stays empty.
        if (Window* w = Window::FromHandle(window)) copy = w->GetSurface();
    });
    return copy;
}

bool Driver::Select(HWND window, UINT id, int index) {
    const HWND control = Item(window, id);
    bool ok = false;
    InvokeOnOwner(control, [&] { ok = UserSelect(control, index); });
    return ok;
}

bool Driver::Select(HWND window, UINT id, const std::string& text) {
    const ControlSnapshot s = Read(window, id);
    // The first exact match wins among duplicates. The index comes from an earlier snapshot, so it
    // holds as long as the list doesn't change before the selection runs.
    for (std::size_t i = 0; i < s.items.size(); ++i) {
        if (s.items[i] == text) {
            return Select(window, id, static_cast<int>(i));
        }
    }
    return false;
}

bool Driver::DoubleClick(HWND window, UINT id, int index) {
    const HWND control = Item(window, id);
    bool ok = false;
    InvokeOnOwner(control, [&] { ok = UserDoubleClick(control, index); });
    return ok;
}

bool Driver::Scroll(HWND window, UINT id, UINT code, int pos) {
    const HWND control = Item(window, id);
    bool ok = false;
    InvokeOnOwner(control, [&] { ok = UserScroll(control, code, pos); });
    return ok;
}

bool Driver::DragThumb(HWND window, UINT id, const std::vector<int>& positions) {
    const HWND control = Item(window, id);
    bool ok = false;
    InvokeOnOwner(control, [&] {
        ok = UserDragThumb(control, positions.data(), static_cast<int>(positions.size()));
    });
    return ok;
}

bool Driver::MouseDown(HWND window, Point p) {
    return PostInputMessage(window, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(p.x, p.y));
}

bool Driver::MouseMove(HWND window, Point p) {
    return PostInputMessage(window, WM_MOUSEMOVE, MK_LBUTTON, MakeLParam(p.x, p.y));
}

bool Driver::MouseUp(HWND window, Point p) {
    return PostInputMessage(window, WM_LBUTTONUP, 0, MakeLParam(p.x, p.y));
}

bool Driver::Drag(HWND window, Point from, Point to) {
    return MouseDown(window, from) && MouseMove(window, to) && MouseUp(window, to);
}

// The order matters: time moves first, then the queues are woken to notice it, then drained.
// Without a virtual clock just the last two steps happen.
void Driver::AdvanceClock(std::uint64_t millis) {
    if (clock_) {
        clock_->Advance(millis * 1000);
    }
    WakeAllQueues();
    DrainQueues();
}

ControlSnapshot Driver::Read(HWND control) const {
    ControlSnapshot s;
    InvokeOnOwner(control, [&] { ReadControl(control, s); });
    return s;
}

namespace {

// Pumps the calling thread's queue until it has nothing but (perhaps) a quit.
bool PumpOwn() {
    MSG msg;
    bool any = false;
    // Looks without removing first, so that WM_QUIT stays in the queue for the thread's own
    // message loop.
    while (PeekMessage(msg, false)) {
        if (msg.message == WM_QUIT) {
            break;
        }
        PeekMessage(msg, true);
        any = true;
        if (!FilterMessage(msg)) {
            DispatchMessage(msg);
        }
    }
    RunIdle(0);
    return any;
}

}  // namespace

bool Driver::DrainQueues(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        PumpOwn();
        std::uint64_t before = 0;
        // One quiet answer could fall between two messages, so the question is asked again 200
        // microseconds later and the number has to be the same both times.
        if (OtherQueuesQuiet(&before)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            std::uint64_t after = 0;
            MSG msg;
            // Looked at after the sleep, since another thread may have posted here meanwhile. A
            // waiting WM_QUIT counts as quiet, because PumpOwn leaves it in place and the loop
            // would otherwise run to its limit.
            const bool ownQuiet = !PeekMessage(msg, false) || msg.message == WM_QUIT;
            if (OtherQueuesQuiet(&after) && after == before && ownQuiet) {
                return true;
            }
        }
        // Tested after a pass, so even a limit of 0 gets one try. ADD_FAILURE marks the test as
        // failed without stopping it.
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "UI threads still busy after " << limit.count() << " ms";
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace orva::ui::testing

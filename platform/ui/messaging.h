// Queues and messages of UI threads.
//
// Every thread gets a queue when it first creates a window or asks for one
// (CurrentThreadId, GetMessage ...). A queue holds posted messages (first in,
// first out), messages sent from other threads, input, a quit request, paint
// requests and due timers, and they are taken in that order: sent (delivered
// inside GetMessage/PeekMessage, never returned), posted, input, quit, paint,
// timer.
//
// Posting or sending to a destroyed window, or to a thread that has ended,
// fails at once: Post* returns false and SendMessage returns 0.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/sys/clock.h"
#include "platform/ui/types.h"

namespace orva::ui {

// --- Any thread ---------------------------------------------------------
ORVA_UI_API bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// On the owner thread calls the window directly; from another thread blocks
// until the owner has handled it, delivering messages sent to the caller
// meanwhile (so two threads sending to each other both complete).
ORVA_UI_API LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// A message to the thread itself (no window): it reaches the thread object's
// PreTranslateMessage in every loop.
ORVA_UI_API bool PostThreadMessage(ThreadId thread, UINT message, WPARAM wParam, LPARAM lParam);
ORVA_UI_API bool IsWindow(HWND hwnd);
ORVA_UI_API std::string GetWindowTextOf(HWND hwnd);
// The thread owning the window; 0 for no window.
ORVA_UI_API ThreadId GetWindowThreadId(HWND hwnd);
ORVA_UI_API bool InvalidateRect(HWND hwnd, const Rect* rect, bool erase);
// Paints a shown window at once when a paint request is pending for it (on
// its owner thread, as a sent message is), instead of when its queue is next
// idle. False when the window or its thread is gone.
ORVA_UI_API bool UpdateWindow(HWND hwnd);
ORVA_UI_API bool BringWindowToTop(HWND hwnd);
// Input as a backend or the test driver delivers it (keys, characters,
// mouse): queued after posted messages.
ORVA_UI_API bool PostInputMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Runs `call` on the thread owning `hwnd` (directly when that is the calling
// thread), as a sent message is: it skips the message filter. Blocks until
// it ran; false when the window or its thread is gone.
ORVA_UI_API bool InvokeOnOwner(HWND hwnd, std::function<void()> call);
ORVA_UI_API bool InvokeOnThread(ThreadId thread, std::function<void()> call);
// Queues `call` to run on the thread in the order of its posted messages.
ORVA_UI_API bool PostTask(ThreadId thread, std::function<void()> call);

// --- The calling thread -------------------------------------------------
ORVA_UI_API ThreadId CurrentThreadId();
// Ends the thread's current message loop with `code`.
ORVA_UI_API void PostQuitMessage(int code);
// Blocks for the next message; false for WM_QUIT.
ORVA_UI_API bool GetMessage(MSG& msg);
ORVA_UI_API bool PeekMessage(MSG& msg, bool remove);
// The message filter of the thread: the thread object's PreTranslateMessage
// (thread messages reach the thread's handlers there), then the pre-translate
// chain of the target window and its parents up to its top-level window, where
// dialogs handle their keys. True when the message was taken.
ORVA_UI_API bool FilterMessage(MSG& msg);
// The pre-translate chain alone: the target window and its parents up to its
// top-level window.
ORVA_UI_API bool WalkPreTranslateTree(MSG& msg);
ORVA_UI_API LRESULT DispatchMessage(const MSG& msg);
// Takes one message, filters and dispatches it; false on WM_QUIT (which is
// then re-posted so the enclosing loop also ends).
ORVA_UI_API bool PumpMessage();
// The idle step every loop runs when its queue is empty (the thread object's
// OnIdle). Returns true while more idle work is wanted.
ORVA_UI_API bool RunIdle(long count);

// Installs a clock for the library's timers and waits (tests install a
// virtual clock; the library keeps its own pointer to the clock in force).
class ORVA_UI_API ScopedUiClock {
public:
    explicit ScopedUiClock(sys::Clock& clock);
    ~ScopedUiClock();
    ScopedUiClock(const ScopedUiClock&) = delete;
    ScopedUiClock& operator=(const ScopedUiClock&) = delete;

private:
    struct Impl;
    Impl* impl_;
};

// Wakes every queue so waits look at the clock again (after it moved).
ORVA_UI_API void WakeAllQueues();
// True when every UI thread other than the caller waits in its loop with
// nothing to take; `activity` receives a count that changes whenever any
// message moves.
ORVA_UI_API bool OtherQueuesQuiet(std::uint64_t* activity);

}  // namespace orva::ui

/*
 * Runs a message loop on a thread of its own and lets other threads wait for its end. CreateThread
 * starts Body on a detached thread. Body binds the object to that thread's queue, runs
 * InitInstance and then Run or ExitInstance, destroys the windows that are left and signals the
 * ThreadHandle last. Run alternates idle steps with fetching, filtering and dispatching messages
 * until WM_QUIT. The handle is shared, so a waiter can read the exit code after the object has
 * deleted itself.
 */
#include "platform/ui/ui_thread.h"

#include "platform/debug_output/debug_output.h"
#include "platform/sys/thread.h"
#include "platform/ui/constants.h"
#include "platform/ui/internal/queue.h"
#include "platform/ui/internal/window_core.h"
#include "platform/ui/messaging.h"
#include "platform/ui/window.h"

namespace orva::ui {

sys::WaitResult ThreadHandle::Wait(std::uint64_t timeoutMillis) {
    sys::CheckedLock hold(lock_);
    return ended_.WaitFor(hold, timeoutMillis, [&]() NO_THREAD_SAFETY_ANALYSIS { return done_; })
               ? sys::WaitResult::Signalled
               : sys::WaitResult::TimedOut;
}

bool ThreadHandle::Ended() {
    sys::CheckedLock hold(lock_);
    return done_;
}

int ThreadHandle::ExitCode() {
    sys::CheckedLock hold(lock_);
    return exitCode_;
}

void ThreadHandle::End(int exitCode) {
    {
        sys::CheckedLock hold(lock_);
        exitCode_ = exitCode;
        done_ = true;
    }
    ended_.NotifyAll();
}

UiThread::UiThread() : handle_(std::make_shared<ThreadHandle>()) {}

UiThread::~UiThread() = default;

bool UiThread::CreateThread() {
    // A local, not a member: with auto-delete on, the object may already be gone when Start
    // returns, so nothing after it may touch this.
    sys::Thread thread;
    if (!thread.Start([this] { Body(); })) {
        return false;
    }
    thread.Detach();  // its end is signalled through handle_
    return true;
}

void UiThread::Body() {
    auto queue = detail::CurrentQueue();
    queue->thread = this;
    // Published before InitInstance, so other threads can post while it still runs. Before this
    // point PostThreadMessage returns false.
    threadId_.store(queue->Id());
    // Keeps the handle alive past delete this, which destroys the handle_ member.
    std::shared_ptr<ThreadHandle> handle = handle_;
    const int code = InitInstance() ? Run() : ExitInstance();
    // Windows left at the end of the thread go with it.
    for (HWND h : detail::WindowsOfThread(queue->Id())) {
        if (detail::WindowCore* core = detail::OwnedCore(h); core != nullptr && core->object) {
            if ((core->style & WS_CHILD) == 0 || detail::ParentOf(h) == 0) {
                core->object->DestroyWindow();
            }
        }
    }
    for (HWND h : detail::WindowsOfThread(queue->Id())) {
        detail::RemoveWindow(h);
    }
    queue->thread = nullptr;
    queue.reset();
    detail::EndCurrentQueue();
    const bool autoDelete = autoDelete_;
    if (autoDelete) {
        delete this;
    }
    // Signalled last: once a waiter sees the end, it may destroy an object that does not delete
    // itself.
    handle->End(code);
}

bool UiThread::InitInstance() { return true; }

int UiThread::Run() {
    long idleCount = 0;
    MSG msg;
    for (;;) {
        while (!PeekMessage(msg, false)) {
            // Idle steps go on only while the queue is empty and OnIdle returns true. After that
            // GetMessage waits, and the next message restarts the count at 0.
            if (!OnIdle(idleCount++)) {
                break;
            }
        }
        if (!GetMessage(msg)) {
            quitCode_ = static_cast<int>(msg.wParam);
            return ExitInstance();
        }
        if (!FilterMessage(msg)) {
            DispatchMessage(msg);
        }
        idleCount = 0;
    }
}

int UiThread::ExitInstance() { return quitCode_; }

bool UiThread::PreTranslateMessage(MSG& msg) {
    if (msg.hwnd == 0) {
        DispatchThreadMessage(msg);
        // A thread message counts as consumed even without a map entry, since it has no window to
        // go to.
        return true;
    }
    return WalkPreTranslateTree(msg);
}

bool UiThread::OnIdle(long count) {
    // The first idle step lets the main window's bars follow their update handlers.
    if (count == 0 && mainWnd_ != nullptr && mainWnd_->GetHwnd() != 0) {
        mainWnd_->SendMessage(WM_IDLEUPDATECMDUI, 1, 0);
    }
    return false;
}

bool UiThread::PumpMessage() { return ::orva::ui::PumpMessage(); }

bool UiThread::DispatchThreadMessage(const MSG& msg) {
    MapCall call{msg.message, msg.wParam, msg.lParam};
    return DispatchMap(MapKind::ThreadMessage, 0, 0, call);
}

bool UiThread::PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    const ThreadId id = GetThreadId();
    return id != 0 && ::orva::ui::PostThreadMessage(id, message, wParam, lParam);
}

UiThread* UiThread::Current() {
    detail::ThreadQueue* q = detail::CurrentQueueIfAny();
    return q == nullptr ? nullptr : q->thread;
}

void AttachThreadObject(UiThread* thread) { detail::CurrentQueue()->thread = thread; }

}  // namespace orva::ui

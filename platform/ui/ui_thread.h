// User-interface threads: a start routine, a message loop, an end routine
// with an exit code, a message filter and a thread-message map.
//
//     class SearchThread : public UiThread {
//         bool InitInstance() override { ...; PostQuitMessage(0); return true; }
//     };
//     auto* t = new SearchThread;  // deletes itself at its end (auto-delete)
//     t->CreateThread();
//
// A thread with auto-delete off is waited for with Wait() and read with
// ExitCode(); one with auto-delete on is waited for through Handle(), which
// outlives the object.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/wait.h"
#include "platform/ui/message_map.h"
#include "platform/ui/types.h"

namespace orva::ui {

class Window;

// The end of a UI thread: awaitable with a time-out on the suite clock.
class ORVA_UI_API ThreadHandle {
public:
    sys::WaitResult Wait(std::uint64_t timeoutMillis = sys::kInfinite) EXCLUDES(lock_);
    bool Ended() EXCLUDES(lock_);
    int ExitCode() EXCLUDES(lock_);
    void End(int exitCode) EXCLUDES(lock_);

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition ended_;
    bool done_ GUARDED_BY(lock_) = false;
    int exitCode_ GUARDED_BY(lock_) = 0;
};

class ORVA_UI_API UiThread : public CmdTarget {
public:
    UiThread();
    ~UiThread() override;
    UiThread(const UiThread&) = delete;
    UiThread& operator=(const UiThread&) = delete;

    // Starts the thread: InitInstance, then (when it returned true) Run,
    // else ExitInstance. False when no thread could be started.
    bool CreateThread();

    virtual bool InitInstance();
    // The message loop; returns ExitInstance()'s code once WM_QUIT arrives.
    virtual int Run();
    // The end routine; the default returns the quit code.
    virtual int ExitInstance();
    // First step of the message filter in every loop. The default hands
    // thread messages to the thread's map and other messages to the window
    // chain (WalkPreTranslateTree).
    virtual bool PreTranslateMessage(MSG& msg);
    // The idle step; return true to be called again before waiting.
    virtual bool OnIdle(long count);
    bool PumpMessage();
    // Runs the thread-message map entry of msg.message; true when there was one.
    bool DispatchThreadMessage(const MSG& msg);

    ThreadId GetThreadId() const { return threadId_.load(); }
    std::shared_ptr<ThreadHandle> Handle() const { return handle_; }
    sys::WaitResult Wait(std::uint64_t timeoutMillis = sys::kInfinite) {
        return handle_->Wait(timeoutMillis);
    }
    int ExitCode() const { return handle_->ExitCode(); }
    bool PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

    Window* GetMainWnd() const { return mainWnd_; }
    void SetMainWnd(Window* window) { mainWnd_ = window; }
    bool AutoDelete() const { return autoDelete_; }
    void SetAutoDelete(bool autoDelete) { autoDelete_ = autoDelete; }

    // The UiThread object of the calling thread, or null.
    static UiThread* Current();

protected:
    // The quit code of the last WM_QUIT the loop took.
    int QuitCode() const { return quitCode_; }

private:
    void Body();

    std::shared_ptr<ThreadHandle> handle_;
    std::atomic<ThreadId> threadId_{0};
    Window* mainWnd_ = nullptr;
    bool autoDelete_ = true;
    int quitCode_ = 0;
};

// Makes the calling thread's loop functions treat `thread` as its thread
// object (for a thread that is no UiThread of its own, such as the main
// thread of a program); nullptr clears it.
ORVA_UI_API void AttachThreadObject(UiThread* thread);

}  // namespace orva::ui

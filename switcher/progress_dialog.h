// The progress window: a small topmost dialog with the action's text and an
// animated picture, run modally on a worker thread of its own while the main
// thread works, and closed from the main thread.
//
// The dialog itself comes from the application framework through
// ProgressDialogHost; this class holds the window's life: the shown and allow
// flags, the semaphore that orders the shown mark against a close, the worker
// thread and the wait for its end.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "platform/sys/sync.h"
#include "platform/sys/thread.h"

namespace orva::switcher {

// The framework's side of the progress dialog.
class ProgressDialogHost {
public:
    virtual ~ProgressDialogHost() = default;
    // Creates the dialog with text and runs it modally on the calling thread
    // until it is closed.
    virtual void RunModal(const std::string& text) = 0;
    // Closes the dialog from another thread (a WM_CLOSE sent to it). A close
    // that arrives before the dialog exists ends it as soon as it is created.
    virtual void SendClose() = 0;
    // The dialog's life as its owner sees it, on the main thread: the worker
    // is about to start with text; the worker has ended (shown or not).
    virtual void Starting(const std::string& /*text*/) {}
    virtual void Ended() {}
};

// The application framework of the program.
class ProgressUi {
public:
    virtual ~ProgressUi() = default;
    // Initialises the framework for the program; false when it cannot.
    virtual bool Initialise() = 0;
    // A new, hidden progress dialog.
    virtual std::unique_ptr<ProgressDialogHost> CreateDialog() = 0;
};

// The framework without windows: the dialog exists as a state that a close
// ends. Used until the program has a window framework, and by tests that do
// not look at the window.
class HeadlessProgressUi final : public ProgressUi {
public:
    bool Initialise() override { return true; }
    std::unique_ptr<ProgressDialogHost> CreateDialog() override;

    // Tests: runs on the dialog's thread before its window is created.
    std::function<void()> beforeCreate;
    // Tests: the closes sent to dialogs so far.
    int ClosesSent() const { return closesSent_.load(); }

private:
    friend class HeadlessDialog;
    std::atomic<int> closesSent_{0};
};

class ProgressDialog {
public:
    static constexpr std::uint64_t kSemaphoreWaitMillis = 5000;
    static constexpr std::uint64_t kEndPollMillis = 50;

    explicit ProgressDialog(std::unique_ptr<ProgressDialogHost> host);
    // Closes the window first when it still runs.
    ~ProgressDialog();
    ProgressDialog(const ProgressDialog&) = delete;
    ProgressDialog& operator=(const ProgressDialog&) = delete;

    // Starts the worker thread, which shows the dialog with text.
    bool Start(const std::string& text);
    // Closes the dialog (or stops it from being shown) and waits until the
    // worker thread has ended, looking every kEndPollMillis on the clock.
    void Close();

    bool Shown() const { return shown_.load(); }
    bool Allowed() const { return allow_.load(); }
    // Tests: runs on the worker thread before it takes the semaphore for the
    // shown mark.
    void SetBeforeShownMarkHook(std::function<void()> hook) { beforeShownMark_ = std::move(hook); }

private:
    void Worker();

    std::unique_ptr<ProgressDialogHost> host_;
    std::string text_;
    std::atomic<bool> shown_{false};
    std::atomic<bool> allow_{true};
    sys::Semaphore semaphore_{1, 100};
    sys::Thread thread_;
    bool started_ = false;
    std::function<void()> beforeShownMark_;
};

}  // namespace orva::switcher

// The scripted host of the UI tests: modal windows are answered from
// expectations; an unexpected message box or file dialog records a test
// failure naming its caption and text and is answered with its cancel (else
// default) button, so the test unwinds instead of hanging.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/sys/checked_mutex.h"
#include "platform/ui/host.h"

namespace orva::ui::testing {

class ScriptedHost : public Host {
public:
    // Installs itself as the process's host; the destructor restores the
    // previous host and fails the test for expectations that never matched.
    ScriptedHost();
    ~ScriptedHost() override;
    ScriptedHost(const ScriptedHost&) = delete;
    ScriptedHost& operator=(const ScriptedHost&) = delete;

    // A message box with this caption whose text contains `text` (empty:
    // any text) is answered with button `press` at once.
    ScriptedHost& ExpectMessageBox(const std::string& caption, const std::string& text, int press)
        EXCLUDES(lock_);
    // ... or left open for the test, which finds it with WaitForModal and
    // presses a button (PressModalButton or the driver).
    ScriptedHost& ExpectMessageBoxLater(const std::string& caption, const std::string& text)
        EXCLUDES(lock_);
    // When a modal dialog with this caption starts, `action` runs on its
    // thread inside its loop (queued as a posted task).
    ScriptedHost& OnDialog(const std::string& caption, std::function<void(HWND)> action)
        EXCLUDES(lock_);

    // When a file dialog with this caption starts, `script` runs on its
    // thread inside its loop (queued as a posted task). It may read the
    // file-type box and the panel, click panel controls (UserClick), and
    // must answer: AnswerFileDialog, or PressModalButton with IDCANCEL.
    ScriptedHost& ExpectFileDialog(const std::string& caption, std::function<void(HWND)> script)
        EXCLUDES(lock_);

    // Waits in real time (a hang guard, not a timing check) for a modal
    // window with this caption that was left open; 0 and a test failure when
    // none opened.
    HWND WaitForModal(const std::string& caption,
                      std::chrono::milliseconds limit = std::chrono::seconds(20)) EXCLUDES(lock_);

    // Every modal window seen, in order.
    std::vector<ModalWindowInfo> Seen() const EXCLUDES(lock_);

    void OnModalWindow(const ModalWindowInfo& info) override EXCLUDES(lock_);

private:
    struct Expectation {
        ModalKind kind;
        std::string caption;
        std::string text;
        int press = 0;  // 0: left open
        std::function<void(HWND)> action;
        bool met = false;
    };

    Host* previous_;
    mutable sys::CheckedMutex lock_;
    std::vector<Expectation> expectations_ GUARDED_BY(lock_);
    std::vector<ModalWindowInfo> seen_ GUARDED_BY(lock_);
    std::vector<ModalWindowInfo> open_ GUARDED_BY(lock_);  // left for the test
};

}  // namespace orva::ui::testing

// A user-interface thread that another thread can park at a message boundary:
// the host's thread of the plug-in calls blocks the GUI thread before it
// touches a camera session and releases it afterwards. The GUI thread parks
// in its message filter, which runs in every loop, modal ones included, so a
// block is seen at the next message even inside a dialog.
#pragma once

#include <atomic>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/ui_thread.h"

namespace orva::capture {

// The thread message that wakes the GUI thread for a block request.
inline constexpr ui::UINT kWmaBlockWake = 32791;

class CBlockableWinThread : public ui::UiThread {
public:
    CBlockableWinThread();
    ~CBlockableWinThread() override;

    // Parks the GUI thread and returns whether it runs; the block lock stays
    // held until Unblock. Called on the GUI thread itself, or with no thread
    // running, it returns without waiting.
    bool Block() ACQUIRE(blockLock_);
    void Unblock() RELEASE(blockLock_);
    bool IsRunning() const { return running_.load(); }

    bool InitInstance() override;
    int ExitInstance() override;
    bool PreTranslateMessage(ui::MSG& msg) override;

private:
    sys::CheckedRecursiveMutex blockLock_;
    std::atomic<bool> running_{false};
    std::atomic<bool> blockRequest_{false};
    sys::Event acknowledge_{sys::Event::Mode::ManualReset, true};
    sys::Event release_{sys::Event::Mode::ManualReset, false};
};

// Holds a block of the GUI thread for one scope.
class ScopedBlock {
public:
    explicit ScopedBlock(CBlockableWinThread& thread) NO_THREAD_SAFETY_ANALYSIS
        : thread_(thread),
          running_(thread.Block()) {}
    ~ScopedBlock() NO_THREAD_SAFETY_ANALYSIS { thread_.Unblock(); }
    ScopedBlock(const ScopedBlock&) = delete;
    ScopedBlock& operator=(const ScopedBlock&) = delete;
    bool Running() const { return running_; }

private:
    CBlockableWinThread& thread_;
    bool running_;
};

}  // namespace orva::capture

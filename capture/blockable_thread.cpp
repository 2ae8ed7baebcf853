#include "capture/blockable_thread.h"

#include "platform/ui/messaging.h"

namespace orva::capture {

CBlockableWinThread::CBlockableWinThread() = default;
CBlockableWinThread::~CBlockableWinThread() = default;

bool CBlockableWinThread::Block() {
    blockLock_.lock();
    // The GUI thread never waits for its own acknowledgement (a host callback
    // that runs on it and calls an export would otherwise hang).
    if (running_.load() && ui::CurrentThreadId() != GetThreadId()) {
        acknowledge_.Reset();
        blockRequest_ = true;
        // A thread that ended before the reset set nothing this wait could see.
        if (running_.load() && PostThreadMessage(kWmaBlockWake, 0, 0)) acknowledge_.Wait();
        blockRequest_ = false;
    }
    return running_.load();
}

void CBlockableWinThread::Unblock() {
    release_.Set();
    blockLock_.unlock();
}

bool CBlockableWinThread::PreTranslateMessage(ui::MSG& msg) {
    if (blockRequest_.exchange(false)) {
        release_.Reset();
        acknowledge_.Set();
        release_.Wait();
    }
    if (msg.hwnd == 0 && msg.message == kWmaBlockWake) return true;
    return ui::UiThread::PreTranslateMessage(msg);
}

bool CBlockableWinThread::InitInstance() {
    sys::CheckedRecursiveLock hold(blockLock_);
    running_ = true;
    blockRequest_ = false;
    acknowledge_.Reset();
    return true;
}

int CBlockableWinThread::ExitInstance() {
    running_ = false;
    acknowledge_.Set();
    return ui::UiThread::ExitInstance();
}

}  // namespace orva::capture

#include "capture/worker_thread.h"

namespace orva::capture {

CWorkerThread::CWorkerThread() = default;

CWorkerThread::~CWorkerThread() { StopWorker(); }

void CWorkerThread::StartWorker() {
    if (stop_.load()) return;
    {
        sys::CheckedLock hold(threadLock_);
        if (!thread_) {
            auto thread = std::make_unique<sys::Thread>();
            if (!thread->Start([this] { Body(); })) return;
            thread_ = std::move(thread);
        }
    }
    runAsked_ = true;
    wake_.Set();
}

void CWorkerThread::StopWorker() {
    std::unique_ptr<sys::Thread> thread;
    {
        sys::CheckedLock hold(threadLock_);
        if (!thread_) return;
        thread = std::move(thread_);
        stop_ = true;
    }
    wake_.Set();
    thread->Wait(sys::kInfinite);
    thread.reset();
    stop_ = false;
}

void CWorkerThread::Body() {
    for (;;) {
        wake_.Wait(sys::kInfinite);
        wake_.Reset();
        // A cycle that was asked for runs even when a stop follows at once:
        // a snap job handed over is never dropped.
        if (runAsked_.exchange(false)) Run();
        if (stop_.load()) return;
    }
}

}  // namespace orva::capture

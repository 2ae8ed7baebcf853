// A thread that sleeps until woken and then runs one cycle (Run) of its
// owner: the base of a session's streaming engine (snap jobs) and of an image
// document (display refreshes).
#pragma once

#include <atomic>
#include <memory>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/sync.h"
#include "platform/sys/thread.h"
#include "platform/sys/thread_annotations.h"

namespace orva::capture {

class CWorkerThread {
public:
    CWorkerThread();
    // Stops the thread. A derived class stops it in its own destructor, before
    // the members its Run uses are gone.
    virtual ~CWorkerThread();
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    // Wakes the thread (creating it on first use) so that it runs Run once;
    // nothing while a stop is under way.
    void StartWorker() EXCLUDES(threadLock_);
    // Ends the thread and waits for it (no time limit); nothing without one.
    // A cycle asked for before the stop still runs first.
    void StopWorker() EXCLUDES(threadLock_);

protected:
    virtual void Run() = 0;

private:
    void Body();

    sys::Event wake_{sys::Event::Mode::ManualReset, false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> runAsked_{false};
    sys::CheckedMutex threadLock_;
    std::unique_ptr<sys::Thread> thread_ GUARDED_BY(threadLock_);
};

}  // namespace orva::capture

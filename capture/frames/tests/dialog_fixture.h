// End-to-end set-up of the capture library's windows: the session fixture
// (simulated cameras through the management layer and the FireWire child)
// with the scripted host and the test driver of the window framework on the
// real clock, and a gate with which a test steps a job on a session's worker.
#pragma once

#include <cstdint>

#include "capture/tests/session_fixture.h"
#include "platform/sys/checked_mutex.h"
#include "platform/ui/testing/driver.h"
#include "platform/ui/testing/scripted_host.h"

namespace orva::capture::testing {

inline constexpr std::uint64_t kWaitMillis = 30000;

// Counts the steps a test allowed and the steps a worker finished.
class StepGate {
public:
    void Allow(int steps) EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        allowed_ = steps;
        changed_.NotifyAll();
    }
    // Worker side: waits until step `index` is allowed.
    bool WaitAllowed(int index) EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        return changed_.WaitFor(hold, kWaitMillis,
                                [&]() NO_THREAD_SAFETY_ANALYSIS { return allowed_ > index; });
    }
    void Finished(int steps) EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        done_ = steps;
        changed_.NotifyAll();
    }
    bool WaitDone(int steps) EXCLUDES(lock_) {
        sys::CheckedLock hold(lock_);
        return changed_.WaitFor(hold, kWaitMillis,
                                [&]() NO_THREAD_SAFETY_ANALYSIS { return done_ >= steps; });
    }

private:
    sys::CheckedMutex lock_;
    sys::CheckedCondition changed_;
    int allowed_ GUARDED_BY(lock_) = 0;
    int done_ GUARDED_BY(lock_) = 0;
};

class DialogTest : public SessionTest {
protected:
    ui::testing::ScriptedHost host_;
    ui::testing::Driver driver_{false};
};

}  // namespace orva::capture::testing

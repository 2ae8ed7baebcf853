// What the test drivers saw, in order, for the tests to compare.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/sys/checked_mutex.h"

namespace orva::wdm::testing {

class Trace {
public:
    static Trace& Get();
    void Add(std::string entry) EXCLUDES(mutex_);
    std::vector<std::string> Entries() const EXCLUDES(mutex_);
    // The entries that start with prefix, with the prefix removed.
    std::vector<std::string> With(const std::string& prefix) const EXCLUDES(mutex_);
    void Clear() EXCLUDES(mutex_);
    // Off: entries are dropped (a test that counts the requests' heap
    // allocations keeps the trace's own out of them).
    void SetRecording(bool on) { recording_.store(on); }
    bool Recording() const { return recording_.load(); }

private:
    mutable sys::CheckedMutex mutex_;
    std::vector<std::string> entries_ GUARDED_BY(mutex_);
    std::atomic<bool> recording_{true};
};

}  // namespace orva::wdm::testing

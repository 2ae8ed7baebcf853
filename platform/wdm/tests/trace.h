// What the test drivers saw, in order, for the tests to compare.
#pragma once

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

private:
    mutable sys::CheckedMutex mutex_;
    std::vector<std::string> entries_ GUARDED_BY(mutex_);
};

}  // namespace orva::wdm::testing

// A private namespace of shared objects for one test, removed afterwards.
#pragma once

#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/shm/shared_memory.h"

namespace orva::shm::test_support {

class PrivateNamespace {
public:
    PrivateNamespace() : scope_(NextName()) {}
    ~PrivateNamespace() {
        for (const auto& name : names_) SharedMemory::Unlink(name);
    }
    // Notes an object name to remove at the end of the test.
    const std::string& Use(std::string name) { return names_.emplace_back(std::move(name)); }

private:
    static std::string NextName() {
        static std::atomic<int> counter{0};
        return "orvatest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    }
    ScopedNamespace scope_;
    std::vector<std::string> names_;
};

}  // namespace orva::shm::test_support

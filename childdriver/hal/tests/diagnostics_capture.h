// Collects the HAL's diagnostics for one test.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "childdriver/hal/hal_diagnostics.h"

namespace hal::testing {

// Redirects the diagnostic sink to a list while an object lives, then restores the previous sink.
// The list is static and shared, so captures must not overlap.
class DiagnosticsCapture {
public:
    DiagnosticsCapture() : previous_(SetDiagnosticSink(&Collect)) { Lines().clear(); }
    ~DiagnosticsCapture() { SetDiagnosticSink(previous_); }
    DiagnosticsCapture(const DiagnosticsCapture&) = delete;
    DiagnosticsCapture& operator=(const DiagnosticsCapture&) = delete;

    // Returns a copy made under the lock, so later messages do not change it.
    std::vector<std::string> Taken() const {
        std::lock_guard lock(Mutex());
        return Lines();
    }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string>& Lines() {
        static std::vector<std::string> lines;
        return lines;
    }
    // Can run on any reporting thread, hence the lock.
    static void Collect(const char* text) {
        std::lock_guard lock(Mutex());
        Lines().emplace_back(text);
    }
    DiagnosticSink previous_;
};

}  // namespace hal::testing

// The debugger output of the process: where the driver sends its diagnostic
// messages when no debugger is attached to read them.
//
// Each call sends one message. Where it goes is chosen by ORVA_DEBUG_OUTPUT,
// read at every message:
//   unset, empty or "stderr"  standard error (a line break is added when the
//                             message has none, so messages stay apart)
//   "file:PATH"               appended to PATH in the same way
//   "none"                    dropped
// While a ScopedCapture exists, messages go to it instead (tests).
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orva::dbgout {

// Sends one message to the debugger output.
void Write(std::string_view message);

// Formats one message printf-style (cut at kMaxFormatted characters) and
// sends it; for diagnostics that carry numbers.
inline constexpr std::size_t kMaxFormatted = 511;
void WriteFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Collects every message sent while it exists, in order, instead of sending
// it on. Captures nest: the newest one receives the messages.
class ScopedCapture {
public:
    ScopedCapture();
    ~ScopedCapture();
    ScopedCapture(const ScopedCapture&) = delete;
    ScopedCapture& operator=(const ScopedCapture&) = delete;

    std::vector<std::string> Messages() const;
    void Clear();

private:
    friend void Write(std::string_view message);
    void Add(std::string_view message);

    mutable std::mutex mutex_;
    std::vector<std::string> messages_;
    ScopedCapture* previous_;
};

}  // namespace orva::dbgout

// The process-wide state of the debug log: its switches, its start time and
// its file. Shared by the log's own source files only.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace CV::logstate {

// The log file, appended to record by record. Opening, closing and writing
// take its lock, so a record is never written to a file being closed.
class LogFile {
public:
    // Closes a file still open, then opens path for appending; false when the
    // path cannot be opened (the log then has no file).
    bool OpenAppend(const std::string& path);
    // Closes the file, if one is open, without writing to it.
    void Close();
    // Writes lastRecord with its zero byte when a file is open, then closes it.
    void CloseWith(std::string_view lastRecord);
    // Writes the record with its zero byte and flushes; dropped when no file is open.
    void Write(std::string_view record);

private:
    struct Closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };
    void WriteLocked(std::string_view record);

    std::mutex mutex_;
    std::unique_ptr<std::FILE, Closer> file_;
};

struct LogState {
    // The registry switches; all off when the driver is loaded into a process.
    std::atomic<bool> outputEnabled{false};
    std::atomic<bool> outputSettings{false};
    std::atomic<bool> outputGetInfo{false};
    std::atomic<bool> outputFrame{false};
    std::atomic<bool> outputSparseTable{false};
    std::atomic<bool> outputNestedCalls{false};
    std::atomic<bool> outputToFile{false};

    std::string filePath;                      // changed only while the log starts
    std::atomic<std::int64_t> startMicros{0};  // wall clock, when the log started
    LogFile file;
};

LogState& State();

inline bool On(const std::atomic<bool>& flag) { return flag.load(std::memory_order_relaxed); }

// Reads the switches and the path from the driver's registry key. A missing
// key, or a missing or unreadable value, leaves what was there.
void ReadSwitches(LogState& state);

// Number of traced calls this thread is inside of.
std::int32_t TraceDepth();

}  // namespace CV::logstate

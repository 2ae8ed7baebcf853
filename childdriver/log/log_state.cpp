/*
 * Holds the one shared log state and serialises access to its file, whose public operations each
 * take the mutex.
 */
#include "childdriver/log/log_state.h"

namespace CV::logstate {

LogState& State() {
    static LogState state;
    return state;
}

bool LogFile::OpenAppend(const std::string& path) {
    std::lock_guard lock(mutex_);
    // Closes the old file before opening the new one; if that fails, none stays open.
    file_.reset();
    file_.reset(std::fopen(path.c_str(), "ab"));
    return file_ != nullptr;
}

void LogFile::Close() {
    std::lock_guard lock(mutex_);
    file_.reset();
}

void LogFile::CloseWith(std::string_view lastRecord) {
    std::lock_guard lock(mutex_);
    if (!file_) return;
    WriteLocked(lastRecord);
    file_.reset();
}

void LogFile::Write(std::string_view record) {
    std::lock_guard lock(mutex_);
    if (file_) WriteLocked(record);
}

// Takes no lock itself: callers hold mutex_ and have checked file_.
void LogFile::WriteLocked(std::string_view record) {
    // The record and its terminating zero byte; a failed write is ignored.
    std::fwrite(record.data(), 1, record.size(), file_.get());
    std::fputc('\0', file_.get());
    std::fflush(file_.get());
}

}  // namespace CV::logstate

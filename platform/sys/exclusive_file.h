// A file opened for appending by one writer at a time: while one holder has
// it open, another open of the same file (from this process or another)
// fails at once instead of waiting, as an open without sharing does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace orva::sys {

inline constexpr std::uint32_t kErrorSharingViolation = 32;

class ExclusiveAppendFile {
public:
    ExclusiveAppendFile() = default;
    ~ExclusiveAppendFile() { Close(); }
    ExclusiveAppendFile(const ExclusiveAppendFile&) = delete;
    ExclusiveAppendFile& operator=(const ExclusiveAppendFile&) = delete;

    // Opens path for writing at its end, creating it when missing. False with
    // the last error set when it cannot be opened, kErrorSharingViolation
    // while another holder has it.
    bool Open(const std::string& path);
    // Appends size bytes; false (last error set) when not all were written.
    bool Append(const void* data, std::size_t size);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace orva::sys

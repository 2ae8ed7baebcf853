// The calling thread's last system error, in the numbering of the platform the
// suite came from, and the texts for those numbers.
//
// Every stand-in that fails a call records why here, so that callers which
// report "the system's text for the last error" have something to show.
#pragma once

#include <cstdint>

namespace orva::sys {

// Error numbers the stand-ins produce.
enum ErrorCode : std::uint32_t {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotEnoughMemory = 8,
    kErrorGenFailure = 31,
    kErrorInvalidParameter = 87,
    kErrorInsufficientBuffer = 122,
    kErrorAlreadyExists = 183,
    kErrorWaitTimeout = 258,
    kErrorStillActive = 259,
    kErrorNotOwner = 288,
    kErrorTooManyPosts = 298,
    kErrorIoPending = 997,
    kErrorCancelled = 1223,
};

std::uint32_t GetLastError();
void SetLastError(std::uint32_t code);

// The error number for a POSIX errno value.
std::uint32_t ErrorFromErrno(int err);

// The text for an error number, or an empty string when there is none.
const char* ErrorText(std::uint32_t code);

}  // namespace orva::sys

/*
 * Keeps an error code for each thread and translates between errno values, these codes and English
 * texts. Code that fails in a system call passes errno through ErrorFromErrno() to SetLastError(),
 * and its caller reads the result with GetLastError(). Reading does not clear the code.
 */
#include "platform/sys/last_error.h"

#include <cerrno>
#include <iterator>

namespace orva::sys {
namespace {

// One per thread, so a failure in one thread cannot overwrite the code another is about to read.
thread_local std::uint32_t tLastError = kErrorSuccess;

struct ErrorEntry {
    std::uint32_t code;
    const char* text;
};

constexpr ErrorEntry kErrorTexts[] = {
    {kErrorSuccess, "The operation completed successfully."},
    {kErrorFileNotFound, "The file was not found."},
    {kErrorPathNotFound, "The path was not found."},
    {kErrorAccessDenied, "Access was denied."},
    {kErrorInvalidHandle, "The handle is not valid."},
    {kErrorNotEnoughMemory, "There is not enough memory to complete the operation."},
    {kErrorGenFailure, "A device attached to the system is not working."},
    {kErrorInvalidParameter, "A parameter is not valid."},
    {kErrorInsufficientBuffer, "The buffer is too small for the data."},
    {kErrorAlreadyExists, "The object already exists."},
    {kErrorWaitTimeout, "The wait timed out."},
    {kErrorStillActive, "The process is still running."},
    {kErrorNotOwner, "The caller does not own the mutex."},
    {kErrorTooManyPosts, "The semaphore would exceed its maximum count."},
    {kErrorIoPending, "The input/output operation is in progress."},
    {kErrorCancelled, "The operation was cancelled by the user."},
};

struct ErrnoEntry {
    int err;
    std::uint32_t code;
};

// Several errno values may share a code, as EACCES and EPERM do, so the mapping cannot be
// reversed.
constexpr ErrnoEntry kErrnoCodes[] = {
    {ENOENT, kErrorFileNotFound},     {ENOTDIR, kErrorPathNotFound},
    {EACCES, kErrorAccessDenied},     {EPERM, kErrorAccessDenied},
    {EBADF, kErrorInvalidHandle},     {ENOMEM, kErrorNotEnoughMemory},
    {EINVAL, kErrorInvalidParameter}, {EEXIST, kErrorAlreadyExists},
    {ETIMEDOUT, kErrorWaitTimeout},   {ECANCELED, kErrorCancelled},
};

}  // namespace

std::uint32_t GetLastError() { return tLastError; }

void SetLastError(std::uint32_t code) { tLastError = code; }

std::uint32_t ErrorFromErrno(int err) {
    for (const auto& e : kErrnoCodes) {
        if (e.err == err) return e.code;
    }
    // Any errno outside the table, EIO for example, becomes this general failure.
    return kErrorGenFailure;
}

const char* ErrorText(std::uint32_t code) {
    for (const auto& e : kErrorTexts) {
        if (e.code == code) return e.text;
    }
    // An unlisted code gives an empty string, never null; the texts are literals that callers must
    // not free.
    return "";
}

}  // namespace orva::sys

/*
 * Opens a file for appending under a non-blocking flock, so a second opener fails at once. Errors
 * reach the caller as false plus the thread's last error.
 */
#include "platform/sys/exclusive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/sys/last_error.h"

namespace orva::sys {

bool ExclusiveAppendFile::Open(const std::string& path) {
    Close();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return false;
    }
    // The lock belongs to this open, so a second open in the same process
    // conflicts with it as well.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved first, because close() may change errno.
        const int err = errno;
        ::close(fd);
        SetLastError(err == EWOULDBLOCK ? kErrorSharingViolation : ErrorFromErrno(err));
        return false;
    }
    fd_ = fd;
    return true;
}

bool ExclusiveAppendFile::Append(const void* data, std::size_t size) {
    if (fd_ < 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, bytes, size);
        if (n < 0) {
            // A signal interrupted the call before anything was written, so the same bytes are
            // tried again.
            if (errno == EINTR) continue;
            SetLastError(ErrorFromErrno(errno));
            return false;
        }
        // write() may take fewer bytes than asked: 4 of 10 leaves 6 for the next round. A later
        // failure leaves the earlier part in the file.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void ExclusiveAppendFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace orva::sys

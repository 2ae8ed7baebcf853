/*
 * Implements named mappings over POSIX shared memory, using flock on the object's descriptor to
 * tell whether anybody else holds it. Open tries for an exclusive lock: success means a sole
 * holder, who empties, sizes and initialises the object before changing to a shared lock. Failure
 * leads to a wait for the shared lock and a mapping of the contents as they are. The descriptor
 * stays open as long as the mapping, because closing it gives up the lock that marks this holder.
 */
#include "platform/shm/shared_memory.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/last_error.h"

namespace orva::shm {
namespace {

namespace sys = orva::sys;

constexpr std::size_t kMaxNameLength = 200;
// 16 MiB, or 16,777,216 bytes; a request of exactly this size is still accepted.
constexpr std::size_t kMaxSize = 16u << 20;

sys::Override<std::string>& NamespaceOverride() {
    static sys::Override<std::string> slot;
    return slot;
}

// A ScopedNamespace override wins over the environment variable, and an empty variable counts as
// unset.
std::string CurrentNamespace() {
    if (auto space = NamespaceOverride().Current()) return *space;
    const char* configured = std::getenv("ORVA_SHM_NAMESPACE");
    if (configured != nullptr && *configured != '\0') return configured;
    return "orva";
}

// A slash would break the single-component form that SystemName builds, and a NUL would cut the
// name short at c_str().
bool ValidName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxNameLength &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

bool Fail(int err) {
    sys::SetLastError(sys::ErrorFromErrno(err));
    return false;
}

// Closes a descriptor unless it has been handed on.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return fd_; }
    // Gives up ownership: the destructor then sees -1 and leaves the descriptor open.
    int Take() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A signal can interrupt a blocking flock, which is no real failure. With LOCK_NB a held lock
// gives another errno, so the loop ends at once.
int FlockRetrying(int fd, int op) {
    int r;
    while ((r = ::flock(fd, op)) < 0 && errno == EINTR) {
    }
    return r;
}

}  // namespace

std::string SystemName(std::string_view name) {
    return "/" + CurrentNamespace() + "." + std::string(name);
}

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : fd_(other.fd_), data_(other.data_), size_(other.size_) {
    // The source is emptied so that its destructor neither unmaps the memory nor closes the
    // descriptor now owned here.
    other.fd_ = -1;
    other.data_ = nullptr;
    other.size_ = 0;
}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    // Without this check, self-assignment would close the mapping and then copy the cleared
    // fields.
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        data_ = other.data_;
        size_ = other.size_;
        other.fd_ = -1;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

// Resetting the fields makes a second call harmless, which the destructor relies on after an
// explicit Close.
void SharedMemory::Close() {
    if (data_ != nullptr) ::munmap(data_, size_);
    if (fd_ >= 0) ::close(fd_);  // drops this holder's lock
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}

bool SharedMemory::Open(std::string_view name, std::size_t size, SharedMemory& out,
                        const std::function<void(void*)>& initialise) {
    if (!ValidName(name) || size == 0 || size > kMaxSize) {
        sys::SetLastError(sys::kErrorInvalidParameter);
        return false;
    }
    const std::string systemName = SystemName(name);
    // The mode given here is reduced by the process's umask, hence the separate fchmod. That
    // call's result is ignored, since it fails for a user who does not own the object.
    FdGuard fd(::shm_open(systemName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666));
    if (fd.Get() < 0) return Fail(errno);
    ::fchmod(fd.Get(), 0666);  // visible to every process, as the named objects it stands for

    // flock belongs to the open file description, so a second Open in the same process also counts
    // as another holder.
    const bool sole = FlockRetrying(fd.Get(), LOCK_EX | LOCK_NB) == 0;
    void* data = nullptr;
    if (sole) {
        // Nobody else holds the object: start it afresh.
        if (::ftruncate(fd.Get(), 0) < 0 || ::ftruncate(fd.Get(), static_cast<off_t>(size)) < 0) {
            return Fail(errno);
        }
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
        if (data == MAP_FAILED) return Fail(errno);
        if (initialise) initialise(data);
        // Changing to a shared lock lets waiting openers in, so initialise has to be finished by
        // now.
        if (FlockRetrying(fd.Get(), LOCK_SH) < 0) {
            // Saved first because munmap may change errno.
            const int err = errno;
            ::munmap(data, size);
            return Fail(err);
        }
    } else {
        // Waits while a first holder is still initialising the object.
        if (FlockRetrying(fd.Get(), LOCK_SH) < 0) return Fail(errno);
        struct stat st {};
        if (::fstat(fd.Get(), &st) < 0) return Fail(errno);
        // Grows a smaller object, as touching pages past its end would raise SIGBUS. A larger one
        // is never shrunk, since other holders may have all of it mapped.
        if (static_cast<std::size_t>(st.st_size) < size &&
            ::ftruncate(fd.Get(), static_cast<off_t>(size)) < 0) {
            return Fail(errno);
        }
        data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
        if (data == MAP_FAILED) return Fail(errno);
    }
    SharedMemory result;
    result.fd_ = fd.Take();
    result.data_ = data;
    result.size_ = size;
    // Whatever out held before is closed here, and only on success; a failed Open leaves out
    // untouched.
    out = std::move(result);
    return true;
}

void SharedMemory::Unlink(std::string_view name) {
    // A bad name is ignored, and so is the result of shm_unlink.
    if (ValidName(name)) ::shm_unlink(SystemName(name).c_str());
}

ScopedNamespace::ScopedNamespace(std::string space)
    : scope_(NamespaceOverride(), std::move(space)) {}

}  // namespace orva::shm

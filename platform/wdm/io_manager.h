// The I/O manager's user side: opens, closes, device controls, reads and
// writes of a simulated process turned into IRPs for driver stacks, and the
// events a process creates and hands to drivers by handle. platform/devio
// is built on these.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/checked_mutex.h"
#include "platform/sys/sync.h"
#include "platform/wdm/irp.h"
#include "platform/wdm/process.h"

namespace orva::wdm {

class FileNode;

// Where the end of a request is signalled besides the operation itself.
struct IoCompletionSignal {
    HANDLE eventHandle = 0;       // an event of the calling process, or 0
    sys::Event* event = nullptr;  // a process-local event, or null
};

// One request of a user thread. Its result is read without a lock once it
// is done (a synchronous request's caller reads it right after its call).
class IoOperation {
public:
    bool Done() const { return complete_.load(std::memory_order_acquire); }
    NTSTATUS Status() const { return status_.load(std::memory_order_acquire); }
    ULONG_PTR Information() const { return information_.load(std::memory_order_acquire); }
    // Waits on the suite clock; true once done.
    bool Wait(std::uint64_t timeoutMillis) EXCLUDES(mutex_);

private:
    friend struct IoOperationAccess;
    mutable sys::CheckedMutex mutex_;
    sys::CheckedCondition done_;
    // Written under mutex_ (complete_ last), read with or without it.
    std::atomic<bool> complete_{false};
    std::atomic<NTSTATUS> status_{STATUS_PENDING};
    std::atomic<ULONG_PTR> information_{0};
    PIRP irp_ GUARDED_BY(mutex_) = nullptr;  // until the request finished
    std::uint64_t thread_ = 0;               // the issuing thread
};

// Opens the enabled interface at path (IRP_MJ_CREATE with a new file
// object); *handle is a handle of the current process. An exclusive open
// refuses and is refused by any other open of the device
// (STATUS_SHARING_VIOLATION); other share modes are not enforced.
NTSTATUS UserOpen(const std::string& path, ACCESS_MASK access, bool overlapped, HANDLE* handle,
                  bool exclusive = false);
// Closes any handle of the current process; for a file, cleanup reaches the
// driver now and close once the file's last request has completed.
NTSTATUS UserClose(HANDLE handle);
// True when handle names a file of the current process opened without the
// overlapped flag (its requests always wait).
bool IsSynchronousFile(HANDLE handle);

// Sends a request; STATUS_PENDING while it runs on, else its final status.
// *operation follows it. Buffers must stay until it is done.
NTSTATUS UserDeviceControl(HANDLE handle, ULONG code, const void* input, ULONG inputLength,
                           void* output, ULONG outputLength, const IoCompletionSignal& signal,
                           std::shared_ptr<IoOperation>* operation);
NTSTATUS UserRead(HANDLE handle, void* buffer, ULONG length, const IoCompletionSignal& signal,
                  std::shared_ptr<IoOperation>* operation);
NTSTATUS UserWrite(HANDLE handle, const void* buffer, ULONG length,
                   const IoCompletionSignal& signal, std::shared_ptr<IoOperation>* operation);
// Cancels the calling thread's pending requests on handle.
NTSTATUS UserCancelIo(HANDLE handle);

// Events by handle. Names live in one namespace shared by the simulated
// processes; creating an existing name opens it (*existed set).
NTSTATUS UserCreateEvent(const std::string* name, bool manualReset, bool initialState,
                         HANDLE* handle, bool* existed);
NTSTATUS UserOpenEvent(const std::string& name, HANDLE* handle);
NTSTATUS UserSetEvent(HANDLE handle);
NTSTATUS UserResetEvent(HANDLE handle);
// STATUS_SUCCESS when signalled, STATUS_TIMEOUT, or STATUS_INVALID_HANDLE.
NTSTATUS UserWait(HANDLE handle, std::uint64_t timeoutMillis);

// Ends a process: cancels its requests, closes its handles (cleanup and
// close reach the drivers) and reports user memory that drivers still hold
// locked.
void EndProcess(Process& process, bool markEnded = true);

}  // namespace orva::wdm

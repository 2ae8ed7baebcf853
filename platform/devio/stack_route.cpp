// Requests of the calling thread's simulated process to driver stacks on
// platform/wdm, and events by handle.
#include "platform/devio/stack_route.h"

#include "platform/sys/last_error.h"
#include "platform/wdm/io_manager.h"
#include "platform/wdm/object.h"
#include "platform/wdm/process.h"

namespace orva::devio {
namespace {

// Sets the last error for status; true for success.
bool Result(wdm::NTSTATUS status) {
    // Informational statuses map to 0 and count as success. On success the last error keeps its
    // earlier value.
    const std::uint32_t error = ErrorFromStatus(status);
    if (error != 0) {
        sys::SetLastError(error);
        return false;
    }
    return true;
}

// Without an Overlapped the signal stays as constructed and names no event of the caller.
wdm::IoCompletionSignal SignalOf(const Overlapped* overlapped) {
    wdm::IoCompletionSignal signal;
    if (overlapped != nullptr) {
        signal.eventHandle = overlapped->hEvent;
        signal.event = overlapped->event;
    }
    return signal;
}

// Finishes a started request as the caller's call returns: pending on an
// overlapped handle with an Overlapped, else waited for.
bool Conclude(Handle handle, wdm::NTSTATUS status,
              const std::shared_ptr<wdm::IoOperation>& operation, std::uint32_t* bytes,
              Overlapped* overlapped) {
    // Stored even if the request has already finished, so GetOverlappedResult and
    // HasOverlappedCompleted take the stack route for this record.
    if (overlapped != nullptr) overlapped->operation = operation;
    if (status == wdm::STATUS_PENDING) {
        // A synchronous file waits even when the caller passed an Overlapped.
        if (overlapped != nullptr && !wdm::IsSynchronousFile(handle)) {
            sys::SetLastError(sys::kErrorIoPending);
            return false;
        }
        operation->Wait(sys::kInfinite);
        // The status passed in said only that the request was pending; the final one is known
        // after the wait.
        status = operation->Status();
    }
    if (bytes != nullptr)
        *bytes = operation != nullptr ? static_cast<std::uint32_t>(operation->Information()) : 0;
    return Result(status);
}

}  // namespace

// One bit of the value separates the routes without a lookup, so a closed stack handle still comes
// this way. So does kInvalidHandle, which has all bits set.
bool IsStackHandle(Handle handle) { return (handle & wdm::kProcessHandleBit) != 0; }

Handle OpenStack(const std::string& path, std::uint32_t access, std::uint32_t share,
                 std::uint32_t flags) {
    wdm::HANDLE handle = 0;
    // CreateFile sends every path missing from its table here, so the error for an unknown path
    // comes from this status. Of the share value only exclusive or not is passed on.
    const wdm::NTSTATUS status = wdm::UserOpen(path, access, (flags & kFlagOverlapped) != 0,
                                               &handle, share == kShareExclusive);
    if (!Result(status)) return kInvalidHandle;
    return handle;
}

bool CloseStackHandle(Handle handle) { return Result(wdm::UserClose(handle)); }

bool StackControl(Handle handle, std::uint32_t code, const void* input, std::uint32_t inputSize,
                  void* output, std::uint32_t outputSize, std::uint32_t* bytesReturned,
                  Overlapped* overlapped) {
    std::shared_ptr<wdm::IoOperation> operation;
    const wdm::NTSTATUS status = wdm::UserDeviceControl(
        handle, code, input, inputSize, output, outputSize, SignalOf(overlapped), &operation);
    // Without an operation there is nothing to wait for: the status is already final and the
    // caller's record is left alone.
    if (operation == nullptr) {
        if (bytesReturned != nullptr) *bytesReturned = 0;
        return Result(status);
    }
    return Conclude(handle, status, operation, bytesReturned, overlapped);
}

bool StackResult(Overlapped& overlapped, std::uint32_t* bytes, bool wait) {
    // Holds the operation through the wait, whatever happens to the caller's record.
    const std::shared_ptr<wdm::IoOperation> operation = overlapped.operation;
    if (!operation->Done()) {
        if (!wait) {
            sys::SetLastError(kErrorIoIncomplete);
            return false;
        }
        operation->Wait(sys::kInfinite);
    }
    if (bytes != nullptr) *bytes = static_cast<std::uint32_t>(operation->Information());
    return Result(operation->Status());
}

// The caller has checked that operation is set, as HasOverlappedCompleted does.
bool StackDone(const Overlapped& overlapped) { return overlapped.operation->Done(); }

bool CancelStackIo(Handle handle) { return Result(wdm::UserCancelIo(handle)); }

bool ReadFile(Handle handle, void* buffer, std::uint32_t length, std::uint32_t* bytesRead,
              Overlapped* overlapped) {
    // The DeviceDriver route answers before it returns, so overlapped is not passed on.
    if (!IsStackHandle(handle)) return DriverReadWrite(handle, buffer, length, bytesRead, false);
    if (buffer == nullptr && length != 0) return Result(wdm::STATUS_INVALID_PARAMETER);
    std::shared_ptr<wdm::IoOperation> operation;
    const wdm::NTSTATUS status =
        wdm::UserRead(handle, buffer, length, SignalOf(overlapped), &operation);
    if (operation == nullptr) return Result(status);
    return Conclude(handle, status, operation, bytesRead, overlapped);
}

bool WriteFile(Handle handle, const void* buffer, std::uint32_t length, std::uint32_t* bytesWritten,
               Overlapped* overlapped) {
    // Casting const away is sound because the true flag leads only to the driver's Write, which
    // takes constant bytes.
    if (!IsStackHandle(handle))
        return DriverReadWrite(handle, const_cast<void*>(buffer), length, bytesWritten, true);
    if (buffer == nullptr && length != 0) return Result(wdm::STATUS_INVALID_PARAMETER);
    std::shared_ptr<wdm::IoOperation> operation;
    const wdm::NTSTATUS status =
        wdm::UserWrite(handle, buffer, length, SignalOf(overlapped), &operation);
    if (operation == nullptr) return Result(status);
    return Conclude(handle, status, operation, bytesWritten, overlapped);
}

Handle CreateEvent(const char* name, bool manualReset, bool initialState) {
    const std::string text = name != nullptr ? name : "";
    wdm::HANDLE handle = 0;
    bool existed = false;
    // A null name is passed on as a null pointer, distinct from an empty name. The string must
    // outlive the call because its address is passed.
    const wdm::NTSTATUS status = wdm::UserCreateEvent(name != nullptr ? &text : nullptr,
                                                      manualReset, initialState, &handle, &existed);
    if (!Result(status)) return 0;
    // Written on success as well, as it is the caller's only way to tell a new event from an
    // existing one. Failure returns 0, not kInvalidHandle.
    sys::SetLastError(existed ? sys::kErrorAlreadyExists : sys::kErrorSuccess);
    return handle;
}

Handle OpenEvent(const char* name) {
    wdm::HANDLE handle = 0;
    // The null test comes first because a std::string must not be built from a null pointer. For
    // other failures Result has set the last error, so only the null case sets it below.
    if (name == nullptr || !Result(wdm::UserOpenEvent(name, &handle))) {
        if (name == nullptr) sys::SetLastError(sys::kErrorInvalidParameter);
        return 0;
    }
    return handle;
}

bool SetEvent(Handle handle) { return Result(wdm::UserSetEvent(handle)); }
bool ResetEvent(Handle handle) { return Result(wdm::UserResetEvent(handle)); }

std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t timeoutMillis) {
    // The 32-bit infinite value is translated to the 64-bit one; other timeouts widen unchanged.
    const std::uint64_t timeout = timeoutMillis == kInfiniteWait ? sys::kInfinite : timeoutMillis;
    const wdm::NTSTATUS status = wdm::UserWait(handle, timeout);
    if (status == wdm::STATUS_SUCCESS) return kWaitObject0;
    // Tested by hand because ErrorFromStatus counts STATUS_TIMEOUT as success.
    if (status == wdm::STATUS_TIMEOUT) return kWaitTimeout;
    // Called for the last error alone; its return value is not needed.
    Result(status);
    return kWaitFailed;
}

std::uint32_t MapUserBuffer(void* buffer, std::uint32_t size, bool writable) {
    // The address belongs to the calling thread's current process, so UnmapUserBuffer must be
    // called while that same process is current.
    return wdm::CurrentProcess().Map(buffer, size, writable).value;
}

void UnmapUserBuffer(std::uint32_t address) {
    wdm::CurrentProcess().Unmap(wdm::UserAddress{address});
}

// The qualifier selects the wdm function; this one has the same name and parameter.
void EndProcess(wdm::Process& process) { wdm::EndProcess(process); }

}  // namespace orva::devio

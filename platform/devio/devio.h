// Device I/O: device interfaces found by GUID, opened as files and driven
// with I/O control requests that may complete later (overlapped).
//
// Every call is turned into a request to an in-process driver (DeviceDriver)
// that registered the interface: our own kernel drivers, or a simulated
// device in tests. Handles are 32-bit tokens; an unknown or closed handle
// fails with kErrorInvalidHandle.
//
// Buffers of a pending request belong to the driver until the request
// completes or is cancelled; the driver writes the output only through
// IoRequest::Complete, so a cancelled request never touches its buffers again.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "platform/devio/guid.h"
#include "platform/sys/sync.h"

namespace orva::wdm {
class IoOperation;
class Process;
}  // namespace orva::wdm

namespace orva::devio {

using Handle = std::uint32_t;
inline constexpr Handle kInvalidHandle = 0xFFFFFFFFu;

// Error numbers of device I/O beyond platform/sys/last_error.h.
inline constexpr std::uint32_t kErrorSharingViolation = 32;
inline constexpr std::uint32_t kErrorNoMoreItems = 259;
inline constexpr std::uint32_t kErrorOperationAborted = 995;
inline constexpr std::uint32_t kErrorIoIncomplete = 996;
inline constexpr std::uint32_t kErrorInvalidFunction = 1;

// Access and sharing of CreateFile.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kShareExclusive = 0;
inline constexpr std::uint32_t kFlagOverlapped = 0x40000000u;

class IoRequest;

// The driver side of a device interface.
class DeviceDriver {
public:
    virtual ~DeviceDriver() = default;
    // A handle is opened on the device; a non-zero error number refuses it.
    virtual std::uint32_t Open() { return 0; }
    // The last handle of an open was closed (its requests are cancelled).
    virtual void Close() {}
    // One I/O control request: the driver completes it now or keeps it and
    // completes it later from any thread.
    virtual void Control(const std::shared_ptr<IoRequest>& request) = 0;
    // ReadFile and WriteFile on a handle of the device, answered at once: the
    // error number (0 on success) and the bytes moved. The default refuses.
    virtual std::uint32_t Write(std::span<const std::uint8_t> /*data*/, std::uint32_t* written) {
        *written = 0;
        return kErrorInvalidFunction;
    }
    virtual std::uint32_t Read(std::span<std::uint8_t> /*buffer*/, std::uint32_t* read) {
        *read = 0;
        return kErrorInvalidFunction;
    }
};

// One I/O control request as the driver sees it.
class IoRequest {
public:
    IoRequest(std::uint32_t code, std::span<const std::uint8_t> input,
              std::span<std::uint8_t> output);

    std::uint32_t Code() const { return code_; }
    // The input bytes; valid until the request completes.
    std::span<const std::uint8_t> Input() const { return input_; }
    std::size_t OutputSize() const { return output_.size(); }

    // Copies data (at most the output size) into the output and completes the
    // request with error (0: success). False when the request had completed or
    // been cancelled already: nothing is written then.
    bool Complete(std::uint32_t error, std::span<const std::uint8_t> data = {});
    bool Done() const;

    // Caller side.
    bool Wait(std::uint64_t timeoutMillis);  // true once complete
    std::uint32_t Error() const;
    std::uint32_t Bytes() const;
    void SetEvent(sys::Event* event) { event_ = event; }
    // Called once after the request completed (an event of the caller's
    // process to set).
    void OnComplete(std::function<void()> action) { onComplete_ = std::move(action); }

private:
    const std::uint32_t code_;
    const std::span<const std::uint8_t> input_;
    const std::span<std::uint8_t> output_;
    sys::Event* event_ = nullptr;  // set on completion
    std::function<void()> onComplete_;

    mutable std::mutex mutex_;
    std::condition_variable done_;
    bool complete_ = false;
    std::uint32_t error_ = 0;
    std::uint32_t bytes_ = 0;
};

// The caller's record of an overlapped request: the event it names (manual
// reset), as a sys::Event or as an event handle of the calling process, is
// reset when the request starts and set when it completes.
struct Overlapped {
    explicit Overlapped(sys::Event* e = nullptr, std::shared_ptr<IoRequest> r = nullptr)
        : event(e), request(std::move(r)) {}

    sys::Event* event = nullptr;
    std::shared_ptr<IoRequest> request;           // set by DeviceIoControl (DeviceDriver route)
    Handle hEvent = 0;                            // an event of the calling process, or 0
    std::shared_ptr<wdm::IoOperation> operation;  // set for requests to driver stacks
};

// --- interfaces -------------------------------------------------------------

// Registers a device interface under path; it stays until the returned
// registration is destroyed (handles open on it then fail their requests).
class InterfaceRegistration {
public:
    InterfaceRegistration(const Guid& guid, std::string path, std::shared_ptr<DeviceDriver> driver);
    ~InterfaceRegistration();
    InterfaceRegistration(const InterfaceRegistration&) = delete;
    InterfaceRegistration& operator=(const InterfaceRegistration&) = delete;

private:
    std::uint64_t id_;
};

// The path of the index-th present interface of guid, in registration order,
// copied with its terminator into buffer. False with kErrorNoMoreItems past
// the last one, with kErrorInsufficientBuffer (and *required set) when the
// buffer is too small.
bool GetDeviceInterfacePath(const Guid& guid, std::uint32_t index, char* buffer,
                            std::uint32_t size, std::uint32_t* required);

// --- files ------------------------------------------------------------------

// Opens the interface at path. kShareExclusive refuses a second open
// (kErrorSharingViolation). kInvalidHandle on failure, with the last error.
Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share,
                  std::uint32_t flags);
// Cancels the handle's pending requests and closes it.
bool CloseHandle(Handle handle);

// Sends a request. Returns true when it completed successfully at once. With
// an Overlapped on an overlapped handle, a request the driver keeps returns
// false with kErrorIoPending; without one the call waits for it.
bool DeviceIoControl(Handle handle, std::uint32_t code, const void* input, std::uint32_t inputSize,
                     void* output, std::uint32_t outputSize, std::uint32_t* bytesReturned,
                     Overlapped* overlapped);

// The result of an overlapped request; with wait, blocks until it completes,
// otherwise fails with kErrorIoIncomplete while it is pending.
bool GetOverlappedResult(Handle handle, Overlapped& overlapped, std::uint32_t* bytes, bool wait);
// True once the overlapped request completed (or none was started).
bool HasOverlappedCompleted(const Overlapped& overlapped);

// Completes every pending request of the handle with kErrorOperationAborted
// (DeviceDriver route); on a driver stack, cancels the calling thread's
// requests on the handle through the driver's cancel routines.
bool CancelIo(Handle handle);

// --- driver stacks (platform/wdm) --------------------------------------------
//
// Interfaces that drivers on platform/wdm enable are listed by
// GetDeviceInterfacePath after the DeviceDriver registrations of the same
// class, and CreateFile opens them on the top of their device's stack:
// IRP_MJ_CREATE with a new file object, the driver's status becoming the last
// error. CloseHandle sends IRP_MJ_CLEANUP at once and IRP_MJ_CLOSE once the
// file's last request has completed. DeviceIoControl passes buffers by the
// code's method (buffered: Information bytes copied back, never more than
// the output; in-direct and out-direct: input buffered, output as an MDL;
// neither: user addresses of the calling process), after checking the code's
// access bits against the handle's access. ReadFile and WriteFile go direct,
// buffered or neither by the device's flags. Handles of driver stacks and
// events belong to the calling thread's simulated process (platform/wdm/process.h).

// Reads or writes through a handle of a driver stack; overlapped as
// DeviceIoControl. On a DeviceDriver interface they are answered at once by
// the driver's Read and Write.
bool ReadFile(Handle handle, void* buffer, std::uint32_t length, std::uint32_t* bytesRead,
              Overlapped* overlapped);
bool WriteFile(Handle handle, const void* buffer, std::uint32_t length, std::uint32_t* bytesWritten,
               Overlapped* overlapped);

// Events by handle of the calling process. A name lives in one namespace
// shared by the simulated processes; creating an existing name opens that
// event and sets the last error kErrorAlreadyExists. name may be null.
Handle CreateEvent(const char* name, bool manualReset, bool initialState);
Handle OpenEvent(const char* name);
bool SetEvent(Handle handle);
bool ResetEvent(Handle handle);

inline constexpr std::uint32_t kWaitObject0 = 0;
inline constexpr std::uint32_t kWaitTimeout = 258;
inline constexpr std::uint32_t kWaitFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kInfiniteWait = 0xFFFFFFFFu;
// Waits for an event (or a thread) by handle, on the suite clock.
std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t timeoutMillis);

// An address of the calling process's simulated address space for buffer
// (for contracts that carry a buffer address in a record word); it stays
// until UnmapUserBuffer. 0 for a null or empty buffer.
std::uint32_t MapUserBuffer(void* buffer, std::uint32_t size, bool writable);
void UnmapUserBuffer(std::uint32_t address);

// Ends a simulated process: cancels its requests, closes its handles
// (cleanup and close reach the drivers) and reports memory still locked.
void EndProcess(wdm::Process& process);

// The error number for an NTSTATUS; success and informational statuses
// give 0.
std::uint32_t ErrorFromStatus(std::int32_t status);

}  // namespace orva::devio

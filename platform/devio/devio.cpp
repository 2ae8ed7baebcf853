/*
 * Keeps one table of registered interfaces and open handles, and turns open, control, read, write,
 * cancel and close calls into calls on the driver behind a handle. Paths that are not in the
 * table, and handles that IsStackHandle recognises, go to the driver-stack functions instead. The
 * table's mutex guards both lists and is released before a driver's methods run or a request is
 * completed, since either may call back into these functions. A control request is listed under
 * its handle before the driver gets it, so CancelIo, CloseHandle and the end of the registration
 * can all reach it.
 */
#include "platform/devio/devio.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/devio/stack_route.h"
#include "platform/sys/last_error.h"
#include "platform/wdm/interface.h"
#include "platform/wdm/process.h"

namespace orva::devio {
namespace {

// Handles refer to an interface by id rather than by path or guid, so registrations that share
// either stay distinct.
struct InterfaceEntry {
    std::uint64_t id;
    Guid guid;
    std::string path;
    std::shared_ptr<DeviceDriver> driver;
};

// Shares ownership of the driver, which therefore outlives its registration until the last calls
// on the handle are over.
struct HandleEntry {
    std::shared_ptr<DeviceDriver> driver;
    std::uint64_t interfaceId = 0;
    bool overlapped = false;
    // Weak, so the table does not keep finished requests alive; DeviceIoControl drops the expired
    // ones.
    std::vector<std::weak_ptr<IoRequest>> pending;
};

class Table {
public:
    std::mutex mutex;
    std::vector<InterfaceEntry> interfaces;
    std::map<Handle, HandleEntry> handles;
    // Starts at 1, so the default interfaceId of 0 in a HandleEntry matches no registration.
    std::uint64_t nextInterface = 1;
    Handle nextHandle = 0x100;

    // The caller holds mutex, and the pointer is good only while it does: another thread may erase
    // the entry afterwards.
    HandleEntry* Find(Handle handle) {
        auto it = handles.find(handle);
        return it == handles.end() ? nullptr : &it->second;
    }
    bool InterfaceOpen(std::uint64_t id) const {
        return std::any_of(handles.begin(), handles.end(),
                           [&](const auto& h) { return h.second.interfaceId == id; });
    }
};

// Built on first use, so a registration made during static initialisation of another source file
// already finds it.
Table& TheTable() {
    static Table table;
    return table;
}

bool Fail(std::uint32_t error) {
    sys::SetLastError(error);
    return false;
}

// Completes the requests of a handle that are still pending as cancelled.
void CancelAll(std::vector<std::weak_ptr<IoRequest>> pending) {
    for (auto& weak : pending) {
        // A reference that does not lock is a request already freed. One that completed in the
        // meantime refuses the second Complete and keeps its first result.
        if (auto request = weak.lock()) request->Complete(kErrorOperationAborted);
    }
}

}  // namespace

InterfaceRegistration::InterfaceRegistration(const Guid& guid, std::string path,
                                             std::shared_ptr<DeviceDriver> driver) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    id_ = t.nextInterface++;
    t.interfaces.push_back({id_, guid, std::move(path), std::move(driver)});
}

InterfaceRegistration::~InterfaceRegistration() {
    // The handles still open on the interface go with it, as when a device
    // is removed: their requests are cancelled and the handles become invalid.
    Table& t = TheTable();
    // Entries are moved here under the lock and ended after it, because completing a request and
    // closing a driver run outside code.
    std::vector<HandleEntry> gone;
    {
        std::lock_guard lock(t.mutex);
        // Removed in the same locked section as the handles, so no CreateFile can add a handle to
        // the interface between the two steps.
        std::erase_if(t.interfaces, [&](const InterfaceEntry& e) { return e.id == id_; });
        for (auto it = t.handles.begin(); it != t.handles.end();) {
            if (it->second.interfaceId == id_) {
                gone.push_back(std::move(it->second));
                it = t.handles.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (HandleEntry& h : gone) {
        // Cancelled before Close, so the driver is told of the close only when these requests have
        // ended.
        CancelAll(std::move(h.pending));
        h.driver->Close();
    }
}

bool GetDeviceInterfacePath(const Guid& guid, std::uint32_t index, char* buffer,
                            std::uint32_t size, std::uint32_t* required) {
    Table& t = TheTable();
    std::lock_guard lock(t.mutex);
    std::uint32_t seen = 0;
    for (const auto& e : t.interfaces) {
        // The guid is tested first, so seen counts matching entries only. With entries A, B, A and
        // index 1 for guid A, the first A raises seen to 1, B is passed over and the last A is
        // returned.
        if (!(e.guid == guid) || seen++ != index) continue;
        // One more than the length, for the terminator: a path of 10 characters needs 11, and a
        // size of 10 fails with *required set to 11.
        const auto needed = static_cast<std::uint32_t>(e.path.size() + 1);
        if (required != nullptr) *required = needed;
        if (buffer == nullptr || size < needed) return Fail(sys::kErrorInsufficientBuffer);
        std::memcpy(buffer, e.path.c_str(), needed);
        return true;
    }
    // Then the interfaces that drivers on platform/wdm enabled.
    const wdm::GUID wdmGuid{guid.data1,
                            guid.data2,
                            guid.data3,
                            {guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3],
                             guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]}};
    const std::vector<std::string> paths = wdm::EnabledInterfaces(wdmGuid);
    // The index runs on from the registrations counted above: with two of them, index 3 reads
    // paths[1]. The first test keeps the unsigned subtraction from wrapping.
    if (index >= seen && index - seen < paths.size()) {
        const std::string& path = paths[index - seen];
        const auto needed = static_cast<std::uint32_t>(path.size() + 1);
        if (required != nullptr) *required = needed;
        if (buffer == nullptr || size < needed) return Fail(sys::kErrorInsufficientBuffer);
        std::memcpy(buffer, path.c_str(), needed);
        return true;
    }
    return Fail(kErrorNoMoreItems);
}

Handle CreateFile(const std::string& path, std::uint32_t access, std::uint32_t share,
                  std::uint32_t flags) {
    Table& t = TheTable();
    std::shared_ptr<DeviceDriver> driver;
    Handle handle = kInvalidHandle;
    {
        std::lock_guard lock(t.mutex);
        auto it = std::find_if(t.interfaces.begin(), t.interfaces.end(),
                               [&](const InterfaceEntry& e) { return e.path == path; });
        if (it != t.interfaces.end()) {
            // An exclusive open is refused by any handle already on the interface, including one
            // whose driver is still in Open.
            if (share == kShareExclusive && t.InterfaceOpen(it->id)) {
                sys::SetLastError(kErrorSharingViolation);
                return kInvalidHandle;
            }
            // The handle is taken at once, so that a second exclusive open sees it.
            driver = it->driver;
            handle = t.nextHandle++;
            t.handles[handle] = HandleEntry{driver, it->id, (flags & kFlagOverlapped) != 0, {}};
        }
    }
    // Not a DeviceDriver interface: an interface of a driver stack, if any.
    if (driver == nullptr) return OpenStack(path, access, share, flags);
    // Open runs without the lock. If the driver refuses, the entry made above must go again, or it
    // would block later exclusive opens.
    if (const std::uint32_t error = driver->Open(); error != 0) {
        std::lock_guard lock(t.mutex);
        t.handles.erase(handle);
        sys::SetLastError(error);
        return kInvalidHandle;
    }
    return handle;
}

bool CloseHandle(Handle handle) {
    // Decided before the lookup, since stack handles have no entry in this table.
    if (IsStackHandle(handle)) return CloseStackHandle(handle);
    Table& t = TheTable();
    HandleEntry entry;
    {
        std::lock_guard lock(t.mutex);
        auto it = t.handles.find(handle);
        if (it == t.handles.end()) return Fail(sys::kErrorInvalidHandle);
        // Taken out under the lock, so of two threads closing the same handle only one finds it
        // and the driver gets a single Close.
        entry = std::move(it->second);
        t.handles.erase(it);
    }
    CancelAll(std::move(entry.pending));
    entry.driver->Close();
    return true;
}

bool DeviceIoControl(Handle handle, std::uint32_t code, const void* input, std::uint32_t inputSize,
                     void* output, std::uint32_t outputSize, std::uint32_t* bytesReturned,
                     Overlapped* overlapped) {
    Table& t = TheTable();
    // A null buffer is accepted with size 0. The check covers both routes.
    if ((input == nullptr && inputSize != 0) || (output == nullptr && outputSize != 0)) {
        return Fail(sys::kErrorInvalidParameter);
    }
    if (IsStackHandle(handle)) {
        return StackControl(handle, code, input, inputSize, output, outputSize, bytesReturned,
                            overlapped);
    }
    // The spans point at the caller's buffers without copying them, so both must stay valid until
    // the request ends.
    auto request = std::make_shared<IoRequest>(
        code, std::span(static_cast<const std::uint8_t*>(input), inputSize),
        std::span(static_cast<std::uint8_t*>(output), outputSize));
    // The request is complete before the handle's list publishes it: a
    // cancel from another thread may end it at once.
    if (overlapped != nullptr) {
        // Reset before the driver sees the request; a later reset could wipe out the signal of a
        // request completed at once.
        if (overlapped->event != nullptr) overlapped->event->Reset();
        request->SetEvent(overlapped->event);
        if (overlapped->hEvent != 0) {
            // The event handle belongs to the calling process, wherever the
            // request completes.
            ResetEvent(overlapped->hEvent);
            request->OnComplete([event = overlapped->hEvent, process = &wdm::CurrentProcess()] {
                wdm::ScopedProcess in(*process);
                SetEvent(event);
            });
        }
        overlapped->request = request;
    }
    std::shared_ptr<DeviceDriver> driver;
    bool asynchronous = false;
    {
        std::lock_guard lock(t.mutex);
        HandleEntry* entry = t.Find(handle);
        if (entry == nullptr) return Fail(sys::kErrorInvalidHandle);
        driver = entry->driver;
        // Both are needed: an Overlapped on a handle opened without kFlagOverlapped still waits
        // for the result below.
        asynchronous = entry->overlapped && overlapped != nullptr;
        // Keeps the list of a long-lived handle from growing with every call.
        std::erase_if(entry->pending, [](const auto& w) { return w.expired(); });
        entry->pending.push_back(request);
    }
    // The local shared_ptr keeps the driver alive even if another thread closes the handle during
    // the call.
    driver->Control(request);
    // A request the driver completed inside Control skips this and reports its result directly,
    // even on an overlapped handle.
    if (asynchronous && !request->Done()) return Fail(sys::kErrorIoPending);
    request->Wait(sys::kInfinite);
    // Set for failed requests too, as a driver may return data together with an error.
    if (bytesReturned != nullptr) *bytesReturned = request->Bytes();
    if (request->Error() != 0) return Fail(request->Error());
    return true;
}

bool DriverReadWrite(Handle handle, void* buffer, std::uint32_t length, std::uint32_t* bytes,
                     bool write) {
    // Cleared first, so the early failures below report 0 bytes.
    if (bytes != nullptr) *bytes = 0;
    if (buffer == nullptr && length != 0) return Fail(sys::kErrorInvalidParameter);
    std::shared_ptr<DeviceDriver> driver;
    {
        Table& t = TheTable();
        std::lock_guard lock(t.mutex);
        HandleEntry* entry = t.Find(handle);
        if (entry == nullptr) return Fail(sys::kErrorInvalidHandle);
        driver = entry->driver;
    }
    std::uint32_t moved = 0;
    auto* data = static_cast<std::uint8_t*>(buffer);
    // No IoRequest is made here, so the handle's pending list holds nothing for CancelIo to end.
    const std::uint32_t error = write ? driver->Write(std::span(data, length), &moved)
                                      : driver->Read(std::span(data, length), &moved);
    if (bytes != nullptr) *bytes = moved;
    return error == 0 ? true : Fail(error);
}

bool GetOverlappedResult(Handle /*handle*/, Overlapped& overlapped, std::uint32_t* bytes,
                         bool wait) {
    // The record itself tells the route, which is why the handle is not needed.
    if (overlapped.operation != nullptr) return StackResult(overlapped, bytes, wait);
    // A copy of its own keeps the request alive through the wait, even if the caller reuses the
    // record.
    const std::shared_ptr<IoRequest> request = overlapped.request;
    if (request == nullptr) return Fail(sys::kErrorInvalidParameter);
    if (!request->Done()) {
        if (!wait) return Fail(kErrorIoIncomplete);
        request->Wait(sys::kInfinite);
    }
    if (bytes != nullptr) *bytes = request->Bytes();
    if (request->Error() != 0) return Fail(request->Error());
    return true;
}

bool HasOverlappedCompleted(const Overlapped& overlapped) {
    if (overlapped.operation != nullptr) return StackDone(overlapped);
    // A record without a request counts as completed here, whereas GetOverlappedResult rejects it.
    return overlapped.request == nullptr || overlapped.request->Done();
}

bool CancelIo(Handle handle) {
    if (IsStackHandle(handle)) return CancelStackIo(handle);
    Table& t = TheTable();
    std::vector<std::weak_ptr<IoRequest>> pending;
    {
        std::lock_guard lock(t.mutex);
        HandleEntry* entry = t.Find(handle);
        if (entry == nullptr) return Fail(sys::kErrorInvalidHandle);
        // Leaves the handle with an empty list, so requests sent after this point are not
        // cancelled.
        pending.swap(entry->pending);
    }
    CancelAll(std::move(pending));
    return true;
}

}  // namespace orva::devio

/*
 * Carries user-mode calls on handles to the drivers as IRPs and brings their results back. An open
 * builds a FileNode that holds references on the top and bottom of the device stack; reads, writes
 * and device controls then go through Send, which ties a RequestRecord to an IRP, and
 * FinishRequest undoes the buffers and publishes the result when that IRP completes. Create,
 * cleanup and close go through SendSimple, which blocks. The file's operation list lets a cancel
 * find running requests, and each request holds a file reference, so close comes after the last of
 * them. Named events and process teardown are served here too.
 */
#include "platform/wdm/io_manager.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/deferred.h"
#include "platform/wdm/interface.h"
#include "platform/wdm/internal.h"
#include "platform/wdm/mdl.h"
#include "platform/wdm/pnp.h"
#include "platform/wdm/pool.h"
#include "platform/wdm/recycling.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {

namespace {

constexpr ULONG kSystemBufferTag = MakeTag("IoSb");

std::uint64_t ThisThread() { return std::hash<std::thread::id>{}(std::this_thread::get_id()); }

}  // namespace

// A file object with the stack it was opened on.
class FileNode final : public Object {
public:
    FileNode() : Object(*IoFileObjectType, &file) {}

    FILE_OBJECT file;
    PDEVICE_OBJECT top = nullptr;  // referenced
    PDEVICE_OBJECT pdo = nullptr;  // referenced
    Process* process = nullptr;
    // The access asked for at open; Granted checks each later request against it.
    ACCESS_MASK access = 0;
    bool exclusive = false;
    sys::CheckedMutex mutex;
    // The requests running on the file; each leaves the list as it finishes.
    std::vector<IoOperation*> operations GUARDED_BY(mutex);
    // Set while the I/O manager finishes a request on this thread.
    static thread_local bool tFinishingRequest;

protected:
    // The node outlives its last reference until Close has run, at once or from the work queue;
    // Close deletes it.
    void LastReferenceGone() override {
        if (KeGetCurrentIrql() > PASSIVE_LEVEL || tFinishingRequest) {
            // Close runs at passive level, and never inside the completion of
            // a request (where the completing driver may hold its locks).
            CurrentSystem().workQueue.Post([this] { Close(); });
            return;
        }
        Close();
    }

private:
    void Close();
};

thread_local bool FileNode::tFinishingRequest = false;

struct IoOperationAccess {
    // Must run before the IRP is sent. Afterwards the request could already have finished, and
    // irp_ would be set again to an IRP that is gone.
    static void Start(IoOperation& op, PIRP irp) {
        sys::CheckedLock hold(op.mutex_);
        op.irp_ = irp;
        op.thread_ = ThisThread();
    }
    static void Finish(IoOperation& op, NTSTATUS status, ULONG_PTR information) {
        {
            sys::CheckedLock hold(op.mutex_);
            // Status and information are stored first and complete_ last with release order, so a
            // thread that reads complete_ with acquire order sees both values.
            op.status_.store(status, std::memory_order_relaxed);
            op.information_.store(information, std::memory_order_relaxed);
            op.complete_.store(true, std::memory_order_release);
            // From here HoldIrp gives null, which matters because the IRP is freed soon after its
            // finish callback returns.
            op.irp_ = nullptr;
        }
        op.done_.NotifyAll();
    }
    // The operation's IRP with a hold taken, if it is still running and was
    // issued by the calling thread (or by any thread when anyThread).
    static PIRP HoldIrp(IoOperation& op, bool anyThread) {
        // Finish clears irp_ under this same lock, and the IRP is freed only after that. An IRP
        // found here is therefore still alive, and the added hold keeps it so once the lock is
        // left.
        sys::CheckedLock hold(op.mutex_);
        if (op.Done() || op.irp_ == nullptr) return nullptr;
        if (!anyThread && op.thread_ != ThisThread()) return nullptr;
        op.irp_->state_->holds.fetch_add(1);
        return op.irp_;
    }
};

// Returns false when the time-out passes first; the request goes on running then. A finished
// operation is answered without taking the lock.
bool IoOperation::Wait(std::uint64_t timeoutMillis) {
    if (Done()) return true;
    sys::CheckedLock hold(mutex_);
    return done_.WaitFor(hold, timeoutMillis, [this] { return Done(); });
}

namespace {

// One event object of a process.
class EventObject final : public Object {
public:
    explicit EventObject(std::string name) : Object(*ExEventObjectType, &event, std::move(name)) {}
    KEVENT event;

protected:
    void LastReferenceGone() override;
};

// The map holds plain pointers without references, so that a name does not keep its event alive.
// An event takes its own entry out when its last reference goes.
struct EventNamespace {
    sys::CheckedMutex mutex;
    std::map<std::string, EventObject*> names GUARDED_BY(mutex);
};

EventNamespace& Names() {
    static EventNamespace n;
    return n;
}

void EventObject::LastReferenceGone() {
    if (!Name().empty()) {
        EventNamespace& n = Names();
        sys::CheckedLock hold(n.mutex);
        auto it = n.names.find(Name());
        // Between the last reference going and this lock, UserCreateEvent may have put a new event
        // under the same name. That entry belongs to the new object and has to stay.
        if (it != n.names.end() && it->second == this) n.names.erase(it);
    }
    delete this;
}

// What the I/O manager keeps of one user request until it finishes: the
// operation the caller follows lies inside it, and its memory comes from the
// issuing thread's cache, so that a steady stream of requests allocates
// nothing here.
struct RequestRecord {
    IoOperation operation;
    // The record itself, from the send until the request finished.
    std::shared_ptr<RequestRecord> self;
    FileNode* file = nullptr;  // referenced
    Process* process = nullptr;
    std::array<UserAddress, 2> mapped{};  // the input and output of a neither request
    std::size_t mappedCount = 0;
    void* copyBackTo = nullptr;  // buffered output
    ULONG copyBackLength = 0;
    bool capInformation = false;  // Information never more than the output
    ULONG outputLength = 0;
    PKEVENT userEvent = nullptr;  // referenced event object body
    sys::Event* event = nullptr;

    // At most two addresses fit, and at() throws beyond that; a neither request uses up to two,
    // the other kinds one.
    void AddMapped(UserAddress address) { mapped.at(mappedCount++) = address; }
};

std::shared_ptr<RequestRecord> NewRequestRecord() {
    return std::allocate_shared<RequestRecord>(RecyclingAllocator<RequestRecord>());
}

// Runs as the finish callback of the IRP, or directly from Send when the request could not be
// filled in. The order matters: buffers are copied back and released first, then the operation is
// published, then the events are signalled, and the file reference goes last.
void FinishRequest(RequestRecord& r, PIRP irp) {
    // Keeps the record to the end of this call, and lets it go then.
    const std::shared_ptr<RequestRecord> self = std::move(r.self);
    NTSTATUS status = irp->IoStatus.Status;
    ULONG_PTR information = irp->IoStatus.Information;
    // A driver that reports 100 bytes for a 64-byte output is cut to 64. Reads do not set
    // capInformation, so their count passes unchanged while the copy below stays bounded by
    // copyBackLength.
    if (r.capInformation && information > r.outputLength) information = r.outputLength;
    if (irp->AssociatedIrp.SystemBuffer != nullptr) {
        // NT_ERROR covers only the error severity, so a warning such as STATUS_BUFFER_OVERFLOW
        // still delivers the partial output.
        if (r.copyBackTo != nullptr && !NT_ERROR(status)) {
            std::memcpy(r.copyBackTo, irp->AssociatedIrp.SystemBuffer,
                        std::min<ULONG_PTR>(information, r.copyBackLength));
        }
        ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, kSystemBufferTag);
        irp->AssociatedIrp.SystemBuffer = nullptr;
    }
    if (irp->MdlAddress != nullptr) {
        PMDL mdl = irp->MdlAddress;
        irp->MdlAddress = nullptr;
        // The pages are unlocked before the user addresses they lie under are unmapped below.
        if ((mdl->MdlFlags & MDL_PAGES_LOCKED) != 0) MmUnlockPages(mdl);
        IoFreeMdl(mdl);
    }
    for (std::size_t i = 0; i < r.mappedCount; ++i) r.process->Unmap(r.mapped[i]);
    // Once this is published the caller may read the output or reuse its buffers, so the copying
    // and unmapping have to be over. The record itself survives through self even if the caller
    // lets its pointer go now.
    IoOperationAccess::Finish(r.operation, status, information);
    {
        sys::CheckedLock hold(r.file->mutex);
        // A cancel that still meets the operation in the list finds no IRP in it and skips it.
        // After a failed fill the operation was not listed, and the erase removes nothing.
        std::erase(r.file->operations, &r.operation);
    }
    if (r.userEvent != nullptr) {
        // Signalled after the result is published, so a thread woken by the event finds the
        // operation done.
        KeSetEvent(r.userEvent, 0, FALSE);
        ObDereferenceObject(r.userEvent);
    }
    if (r.event != nullptr) r.event->Set();
    // The reference may be the last one, when the handle was closed while the request ran. The
    // flag then sends Close to the work queue instead of running it inside the driver's
    // completion.
    FileNode::tFinishingRequest = true;
    r.file->Dereference();
    FileNode::tFinishingRequest = false;
}

FileNode* ReferenceFile(HANDLE handle, NTSTATUS* status) {
    // Asks for no access here, since the callers that need a right check the file's own mask with
    // Granted.
    return static_cast<FileNode*>(
        ReferenceObjectByHandle(handle, 0, *IoFileObjectType, KernelMode, status));
}

// Both rights must be present when both are needed: a GENERIC_READ handle fails a control code
// that wants read and write. A code that needs neither passes with any mask.
bool Granted(ACCESS_MASK have, ULONG need) {
    const bool read = (have & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) != 0;
    const bool write = (have & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA)) != 0;
    if ((need & FILE_READ_ACCESS) != 0 && !read) return false;
    if ((need & FILE_WRITE_ACCESS) != 0 && !write) return false;
    return true;
}

// Sends a request of the current process on file: the IRP's next location
// is filled by fill(PIRP, PIO_STACK_LOCATION) -> NTSTATUS, which may map
// buffers (recorded in r). Fill is a template parameter so that the caller's
// lambda is called directly, without a heap-held std::function per request.
template <typename Fill>
NTSTATUS Send(FileNode* file, const std::shared_ptr<RequestRecord>& r,
              const IoCompletionSignal& signal, const Fill& fill,
              std::shared_ptr<IoOperation>* operation) {
    // Send takes over the caller's reference on file. The early returns drop it themselves; once
    // the IRP exists, FinishRequest does.
    r->file = file;
    r->process = &CurrentProcess();
    if (signal.eventHandle != 0) {
        PVOID body = nullptr;
        const NTSTATUS st = ObReferenceObjectByHandle(signal.eventHandle, EVENT_MODIFY_STATE,
                                                      *ExEventObjectType, UserMode, &body, nullptr);
        if (!NT_SUCCESS(st)) {
            file->Dereference();
            return st;
        }
        r->userEvent = static_cast<PKEVENT>(body);
        // Cleared before the send, so that a signal left from an earlier request is not taken for
        // the end of this one.
        KeClearEvent(r->userEvent);
    }
    r->event = signal.event;
    if (r->event != nullptr) r->event->Reset();
    // Nothing is sent to a deleted device. FinishRequest will not run on this path, so the
    // references are given back here.
    if (NodeOf(file->top)->deleted.load() || NodeOf(file->pdo)->deleted.load()) {
        if (r->userEvent != nullptr) ObDereferenceObject(r->userEvent);
        file->Dereference();
        return STATUS_DELETE_PENDING;
    }
    // The caller follows the operation inside the record.
    *operation = std::shared_ptr<IoOperation>(r, &r->operation);
    // From here the record holds itself, which lets the caller drop its operation while the driver
    // still has the IRP. FinishRequest ends the cycle by moving self out.
    r->self = r;
    RequestRecord* record = r.get();
    PIRP irp = AllocateIoManagerIrp(file->top->StackSize,
                                    [record](PIRP done) { FinishRequest(*record, done); });
    irp->RequestorMode = UserMode;
    irp->Tail.Overlay.OriginalFileObject = &file->file;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->FileObject = &file->file;
    const NTSTATUS filled = fill(irp, next);
    // The driver has not seen the IRP. FinishRequest undoes whatever fill had set up before it
    // failed, completes the operation with the failure and signals the events; the IRP is then
    // freed here because no completion will do it.
    if (!NT_SUCCESS(filled)) {
        irp->IoStatus.Status = filled;
        FinishRequest(*r, irp);
        IoFreeIrp(irp);
        return filled;
    }
    {
        // Listed before the send, because the request may finish inside IoCallDriver. An entry
        // added after that would point at a finished record and stay. A cancel that comes before
        // Start finds no IRP yet and passes over it.
        sys::CheckedLock hold(file->mutex);
        file->operations.push_back(&r->operation);
    }
    IoOperationAccess::Start(r->operation, irp);
    const NTSTATUS status = IoCallDriver(file->top, irp);
    // The IRP may already be freed here, so only the record is read. A request that was pending
    // but has finished meanwhile reports its final status instead of STATUS_PENDING.
    if (status == STATUS_PENDING && !r->operation.Done()) return STATUS_PENDING;
    r->operation.Wait(sys::kInfinite);
    return r->operation.Status();
}

// Describes the user buffer at address by the IRP's MDL, probed and locked
// in the caller's process as the I/O manager does for direct requests.
NTSTATUS LockForIrp(PIRP irp, UserAddress address, ULONG length, LOCK_OPERATION operation) {
    PMDL mdl = IoAllocateMdl(address, length, FALSE, FALSE, irp);
    // MmProbeAndLockPages reports bad memory by raising, not by a return value. The catch turns
    // that into the request's status.
    try {
        MmProbeAndLockPages(mdl, UserMode, operation);
    } catch (const StructuredException& e) {
        // Cleared so that FinishRequest does not free the same MDL again. The mapping is already
        // recorded in the request and is undone there.
        irp->MdlAddress = nullptr;
        IoFreeMdl(mdl);
        return e.code;
    }
    return STATUS_SUCCESS;
}

// Sends a create, cleanup or close and blocks until it completes, without a time-out, so a driver
// that holds the IRP holds the caller as well. It needs a level at which a wait may block.
NTSTATUS SendSimple(FileNode* file, UCHAR major) {
    struct Result {
        KEVENT done;
        NTSTATUS status = STATUS_SUCCESS;
    };
    // Shared by the waiter and the callback: the waiter can wake and return while KeSetEvent is
    // still working on the event, and a result on the stack would be gone by then.
    auto result = std::make_shared<Result>();
    KeInitializeEvent(&result->done, NotificationEvent, FALSE);
    PIRP irp = AllocateIoManagerIrp(file->top->StackSize, [result](PIRP done) {
        result->status = done->IoStatus.Status;
        KeSetEvent(&result->done, 0, FALSE);
    });
    irp->RequestorMode = UserMode;
    irp->Tail.Overlay.OriginalFileObject = &file->file;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = major;
    next->FileObject = &file->file;
    if (major == IRP_MJ_CREATE) next->Parameters.Create.DesiredAccess = file->access;
    // The return value is not used, since it may be STATUS_PENDING; the callback stores the final
    // status.
    IoCallDriver(file->top, irp);
    KeWaitForSingleObject(&result->done, Executive, KernelMode, FALSE, nullptr);
    return result->status;
}

}  // namespace

void FileNode::Close() {
    // A deleted device gets no close request, but the references and counts below are still given
    // back.
    if (!NodeOf(top)->deleted.load()) SendSimple(this, IRP_MJ_CLOSE);
    ObDereferenceObject(top);
    // Kept in a local because the node is deleted before the last use of the device.
    PDEVICE_OBJECT bottom = pdo;
    if (exclusive) NodeOf(bottom)->exclusiveFile.store(false);
    // fetch_sub gives the count before the change, so 1 means that this was the last open file.
    // The reference on the bottom device is held until LastFileClosed has returned.
    const bool last = NodeOf(bottom)->openFiles.fetch_sub(1) == 1;
    delete this;
    if (last) LastFileClosed(bottom);
    ObDereferenceObject(bottom);
}

NTSTATUS UserOpen(const std::string& path, ACCESS_MASK access, bool overlapped, HANDLE* handle,
                  bool exclusive) {
    *handle = 0;
    PDEVICE_OBJECT top = ReferenceInterfaceTarget(path);
    if (top == nullptr) return STATUS_OBJECT_NAME_NOT_FOUND;
    auto* file = new FileNode;
    // The file takes over the reference that ReferenceInterfaceTarget took.
    file->top = top;
    file->pdo = BottomOfStack(top);
    ObReferenceObject(file->pdo);
    file->file.DeviceObject = top;
    file->file.Flags = overlapped ? 0 : FO_SYNCHRONOUS_IO;
    file->process = &CurrentProcess();
    file->access = access;
    DeviceNode* bottom = NodeOf(file->pdo);
    const int before = bottom->openFiles.fetch_add(1);
    // A refused open ends without cleanup or close.
    auto abandon = [&](NTSTATUS status) {
        PDEVICE_OBJECT pdo = file->pdo;
        if (file->exclusive) bottom->exclusiveFile.store(false);
        ObDereferenceObject(top);
        file->top = nullptr;
        const bool last = bottom->openFiles.fetch_sub(1) == 1;
        // Deleting the node directly goes round LastReferenceGone, so no close request is sent for
        // a file whose create did not succeed.
        delete file;
        if (last) LastFileClosed(pdo);
        ObDereferenceObject(pdo);
        return status;
    };
    // Only exclusive opens are enforced: one refuses, and is refused by,
    // any other open of the device.
    if (exclusive && (before > 0 || bottom->exclusiveFile.exchange(true))) {
        // With one file open, an exclusive open reads 1 in before and is refused without touching
        // the flag; the count goes to 2 and back to 1, so the file is not taken for the last one.
        return abandon(STATUS_SHARING_VIOLATION);
    }
    // Set only after the claim is won. An open refused above still has false here, so abandon
    // leaves the claim of the other file in place.
    file->exclusive = exclusive;
    if (!exclusive && bottom->exclusiveFile.load()) return abandon(STATUS_SHARING_VIOLATION);
    const NTSTATUS status = SendSimple(file, IRP_MJ_CREATE);
    if (!NT_SUCCESS(status)) return abandon(status);
    *handle = CurrentProcess().AddHandle(file, access);
    return STATUS_SUCCESS;
}

NTSTATUS UserClose(HANDLE handle) {
    // The handle leaves the table first, so no new request can start through it while the cleanup
    // runs.
    Object* object = CurrentProcess().RemoveHandle(handle);
    if (object == nullptr) return STATUS_INVALID_HANDLE;
    if (object->Type() == *IoFileObjectType) {
        auto* file = static_cast<FileNode*>(object);
        // Cleanup is sent at the closing of the handle, while close waits for the last reference
        // and thus for requests still running.
        if (!NodeOf(file->top)->deleted.load()) SendSimple(file, IRP_MJ_CLEANUP);
    }
    object->Dereference();
    return STATUS_SUCCESS;
}

bool IsSynchronousFile(HANDLE handle) {
    NTSTATUS status;
    FileNode* file = ReferenceFile(handle, &status);
    // A handle that is not a file also counts as not synchronous.
    if (file == nullptr) return false;
    const bool sync = (file->file.Flags & FO_SYNCHRONOUS_IO) != 0;
    file->Dereference();
    return sync;
}

NTSTATUS UserDeviceControl(HANDLE handle, ULONG code, const void* input, ULONG inputLength,
                           void* output, ULONG outputLength, const IoCompletionSignal& signal,
                           std::shared_ptr<IoOperation>* operation) {
    NTSTATUS status;
    FileNode* file = ReferenceFile(handle, &status);
    if (file == nullptr) return status;
    // The access a control code needs is encoded in the code itself.
    if (!Granted(file->access, AccessOf(code))) {
        file->Dereference();
        return STATUS_ACCESS_DENIED;
    }
    const std::shared_ptr<RequestRecord> r = NewRequestRecord();
    return Send(
        file, r, signal,
        [&](PIRP irp, PIO_STACK_LOCATION next) -> NTSTATUS {
            next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
            next->Parameters.DeviceIoControl.IoControlCode = code;
            next->Parameters.DeviceIoControl.InputBufferLength = inputLength;
            next->Parameters.DeviceIoControl.OutputBufferLength = outputLength;
            const ULONG method = MethodOf(code);
            // The driver gets the caller's addresses themselves, without a system buffer or an
            // MDL. An address that does not map is not refused here; it is passed on without being
            // recorded for unmapping.
            if (method == METHOD_NEITHER) {
                Process& p = CurrentProcess();
                UserAddress in = p.Map(const_cast<void*>(input), inputLength, false);
                UserAddress out = p.Map(output, outputLength, true);
                if (in) r->AddMapped(in);
                if (out) r->AddMapped(out);
                next->Parameters.DeviceIoControl.Type3InputBuffer = in;
                irp->UserBuffer = out;
                return STATUS_SUCCESS;
            }
            // A buffered request shares one buffer for both directions: 8 bytes in and 32 out
            // allocate 32. A direct request with the same lengths allocates 8 for the input, and
            // its output goes through the MDL.
            const ULONG systemLength =
                method == METHOD_BUFFERED ? std::max(inputLength, outputLength) : inputLength;
            if (systemLength > 0) {
                irp->AssociatedIrp.SystemBuffer =
                    ExAllocatePoolWithTag(NonPagedPool, systemLength, kSystemBufferTag);
                if (irp->AssociatedIrp.SystemBuffer == nullptr)
                    return STATUS_INSUFFICIENT_RESOURCES;
                if (inputLength > 0)
                    std::memcpy(irp->AssociatedIrp.SystemBuffer, input, inputLength);
            }
            if (method == METHOD_BUFFERED) {
                r->copyBackTo = output;
                r->copyBackLength = outputLength;
                r->capInformation = true;
                r->outputLength = outputLength;
                return STATUS_SUCCESS;
            }
            if (outputLength > 0) {
                Process& p = CurrentProcess();
                UserAddress out = p.Map(output, outputLength, true);
                if (!out) return STATUS_INVALID_PARAMETER;
                // Recorded before the lock is tried, so that a failure in LockForIrp still leads
                // to the unmapping.
                r->AddMapped(out);
                // The access is seen from the device: an out-direct request writes into the
                // buffer, an in-direct one reads from it.
                return LockForIrp(irp, out, outputLength,
                                  method == METHOD_OUT_DIRECT ? IoWriteAccess : IoReadAccess);
            }
            return STATUS_SUCCESS;
        },
        operation);
}

namespace {

NTSTATUS ReadWrite(HANDLE handle, UCHAR major, void* buffer, ULONG length,
                   const IoCompletionSignal& signal, std::shared_ptr<IoOperation>* operation) {
    NTSTATUS status;
    FileNode* file = ReferenceFile(handle, &status);
    if (file == nullptr) return status;
    if (!Granted(file->access, major == IRP_MJ_READ ? FILE_READ_ACCESS : FILE_WRITE_ACCESS)) {
        file->Dereference();
        return STATUS_ACCESS_DENIED;
    }
    const std::shared_ptr<RequestRecord> r = NewRequestRecord();
    // The flags of the top device choose how the buffer travels: a system buffer, a locked MDL, or
    // the plain user address when neither flag is set.
    const ULONG flags = file->top->Flags;
    return Send(
        file, r, signal,
        [&](PIRP irp, PIO_STACK_LOCATION next) -> NTSTATUS {
            next->MajorFunction = major;
            next->Parameters.Read.Length = length;  // Write shares the layout
            // An empty transfer still goes to the driver, with no buffer of any kind.
            if (length == 0) return STATUS_SUCCESS;
            Process& p = CurrentProcess();
            if ((flags & DO_BUFFERED_IO) != 0) {
                irp->AssociatedIrp.SystemBuffer =
                    ExAllocatePoolWithTag(NonPagedPool, length, kSystemBufferTag);
                if (irp->AssociatedIrp.SystemBuffer == nullptr)
                    return STATUS_INSUFFICIENT_RESOURCES;
                if (major == IRP_MJ_WRITE) {
                    std::memcpy(irp->AssociatedIrp.SystemBuffer, buffer, length);
                } else {
                    r->copyBackTo = buffer;
                    r->copyBackLength = length;
                }
                return STATUS_SUCCESS;
            }
            // A read needs a writable mapping, since the driver stores into the buffer.
            UserAddress at = p.Map(buffer, length, major == IRP_MJ_READ);
            if (!at) return STATUS_INVALID_PARAMETER;
            r->AddMapped(at);
            if ((flags & DO_DIRECT_IO) != 0) {
                return LockForIrp(irp, at, length,
                                  major == IRP_MJ_READ ? IoWriteAccess : IoReadAccess);
                return STATUS_SUCCESS;
            }
            irp->UserBuffer = at;
            return STATUS_SUCCESS;
        },
        operation);
}

}  // namespace

NTSTATUS UserRead(HANDLE handle, void* buffer, ULONG length, const IoCompletionSignal& signal,
                  std::shared_ptr<IoOperation>* operation) {
    return ReadWrite(handle, IRP_MJ_READ, buffer, length, signal, operation);
}

NTSTATUS UserWrite(HANDLE handle, const void* buffer, ULONG length,
                   const IoCompletionSignal& signal, std::shared_ptr<IoOperation>* operation) {
    // The cast lets both directions share ReadWrite, which for a write copies from the buffer or
    // maps it without write access.
    return ReadWrite(handle, IRP_MJ_WRITE, const_cast<void*>(buffer), length, signal, operation);
}

namespace {

void CancelOperations(FileNode* file, bool anyThread) {
    // Each IRP is held before the file's lock is left: its request may
    // finish (and its record go) at any time after that.
    std::vector<PIRP> irps;
    {
        sys::CheckedLock hold(file->mutex);
        for (IoOperation* op : file->operations) {
            if (PIRP irp = IoOperationAccess::HoldIrp(*op, anyThread)) irps.push_back(irp);
        }
    }
    // Cancelling can complete the request at once, and FinishRequest takes the file's lock. Doing
    // this under that lock would block the thread on itself.
    for (PIRP irp : irps) {
        IoCancelIrp(irp);
        ReleaseIrpHold(irp);
    }
}

}  // namespace

NTSTATUS UserCancelIo(HANDLE handle) {
    NTSTATUS status;
    FileNode* file = ReferenceFile(handle, &status);
    if (file == nullptr) return status;
    // Cancels just the requests the calling thread issued, and succeeds even when there are none.
    CancelOperations(file, false);
    file->Dereference();
    return STATUS_SUCCESS;
}

NTSTATUS UserCreateEvent(const std::string* name, bool manualReset, bool initialState,
                         HANDLE* handle, bool* existed) {
    if (existed != nullptr) *existed = false;
    EventNamespace& n = Names();
    EventObject* object = nullptr;
    if (name != nullptr && !name->empty()) {
        // Lookup and insertion share one lock, so two threads creating the same name end up with
        // one event.
        sys::CheckedLock hold(n.mutex);
        auto it = n.names.find(*name);
        // TryReference fails for an event whose last reference is gone but whose entry is still
        // there; a new event then takes over the name. An event that is found keeps its own type
        // and state, whatever the caller asked for.
        if (it != n.names.end() && it->second->TryReference()) {
            object = it->second;
            if (existed != nullptr) *existed = true;
        } else {
            object = new EventObject(*name);
            KeInitializeEvent(&object->event,
                              manualReset ? NotificationEvent : SynchronizationEvent,
                              initialState ? TRUE : FALSE);
            n.names[*name] = object;
        }
    } else {
        object = new EventObject({});
        KeInitializeEvent(&object->event, manualReset ? NotificationEvent : SynchronizationEvent,
                          initialState ? TRUE : FALSE);
    }
    *handle = CurrentProcess().AddHandle(object, EVENT_ALL_ACCESS);
    return STATUS_SUCCESS;
}

NTSTATUS UserOpenEvent(const std::string& name, HANDLE* handle) {
    EventNamespace& n = Names();
    EventObject* object = nullptr;
    {
        sys::CheckedLock hold(n.mutex);
        auto it = n.names.find(name);
        // An event on its way out counts as not found.
        if (it == n.names.end() || !it->second->TryReference()) return STATUS_OBJECT_NAME_NOT_FOUND;
        object = it->second;
    }
    *handle = CurrentProcess().AddHandle(object, EVENT_ALL_ACCESS);
    return STATUS_SUCCESS;
}

namespace {

// The reference lasts through action, so the event stays valid even if another thread closes the
// handle meanwhile.
NTSTATUS WithEvent(HANDLE handle, const std::function<void(PKEVENT)>& action) {
    PVOID body = nullptr;
    const NTSTATUS status = ObReferenceObjectByHandle(handle, EVENT_MODIFY_STATE,
                                                      *ExEventObjectType, UserMode, &body, nullptr);
    if (!NT_SUCCESS(status)) return status;
    action(static_cast<PKEVENT>(body));
    ObDereferenceObject(body);
    return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS UserSetEvent(HANDLE handle) {
    return WithEvent(handle, [](PKEVENT e) { KeSetEvent(e, 0, FALSE); });
}

NTSTATUS UserResetEvent(HANDLE handle) {
    return WithEvent(handle, [](PKEVENT e) { KeClearEvent(e); });
}

NTSTATUS UserWait(HANDLE handle, std::uint64_t timeoutMillis) {
    PVOID body = nullptr;
    const NTSTATUS status =
        ObReferenceObjectByHandle(handle, SYNCHRONIZE, nullptr, UserMode, &body, nullptr);
    if (!NT_SUCCESS(status)) return status;
    const POBJECT_TYPE type = Object::FromBody(body)->Type();
    if (type != *ExEventObjectType && type != *PsThreadType) {
        ObDereferenceObject(body);
        return STATUS_OBJECT_TYPE_MISMATCH;
    }
    const bool signalled = WaitObject(static_cast<DISPATCHER_HEADER*>(body), timeoutMillis);
    ObDereferenceObject(body);
    return signalled ? STATUS_SUCCESS : STATUS_TIMEOUT;
}

// Cancels first, then closes, then checks for leftovers. Cancelling lets drivers give up requests
// that would otherwise keep their files referenced after the handles are gone.
void EndProcess(Process& process, bool markEnded) {
    // UserClose works on the current process, so this one has to be current throughout.
    ScopedProcess acting(process);
    for (HANDLE handle : process.Handles()) {
        ACCESS_MASK access = 0;
        Object* object = process.ReferenceHandle(handle, &access);
        if (object == nullptr) continue;
        if (object->Type() == *IoFileObjectType)
            CancelOperations(static_cast<FileNode*>(object), true);
        object->Dereference();
    }
    for (HANDLE handle : process.Handles()) UserClose(handle);
    // Closes put off to the work queue and similar late work should be over before the pinned
    // memory is examined.
    FlushDeferredWork();
    for (const std::string& region : process.PinnedRegions()) {
        Bugcheck(Check::LockedPagesAtProcessEnd,
                 "process \"" + process.Name() + "\" ended with user memory " + region +
                     " still locked by a driver",
                 std::string("process end"));
    }
    if (markEnded) process.MarkEnded();
}

}  // namespace orva::wdm

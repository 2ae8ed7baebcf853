// CvEMFW I/O control interface: admission, the handlers of the device
// contract and the notification request.
#include <cstdio>
#include <cstring>

#include "kernel/em1394/emfw.h"

namespace orva::em1394 {

namespace {

// Open codes need a camera connection and a working device, Device codes only a working device.
// Unknown codes are refused before Handle sees them.
enum class Group { Open, Device, Unknown };

// A new code needs an entry here as well as a case in Handle; with only the case it would be
// refused as Unknown. PD_CAM_OPEN belongs to Device because no connection exists yet when it
// arrives.
Group GroupOf(ULONG code) {
    switch (code) {
        case PD_CAM_OPEN:
        case PD_GET_VER:
        case PD_LOAD_PCIFLASH:
        case PD_LOAD_CAMBOOT:
        case PD_LOAD_CAMFLASH_START:
        case PD_LOAD_CAMFLASH:
        case PD_LOAD_CAMEEPROM:
        case PD_GET_BRIDGE_CONSOLE_POS:
        case PD_GET_BRIDGE_CONSOLE_BUFFER_SIZE:
        case PD_GET_BRIDGE_CONSOLE_BUFFER:
        case PD_SET_BRIDGE_CONSOLE_VERBOSITY:
        case PD_PUT_BRIDGE_CONSOLE_CHAR:
        case PD_SET_DEBUGGING_LEVELS:
        case PD_GET_QUADLET:
        case PD_RAW_COMM:
            return Group::Device;
        case PD_CAM_CLOSE:
        case PD_CAM_WRITE_READ:
        case PD_GET_IMAGE_DATA_GRAN:
        case PD_GET_IMAGE_DATA_STATUS:
        case PD_SET_IMAGE_DATA_IDLE:
        case PD_SET_IMAGE_DATA_ACTIVE:
        case PD_GET_INFO_DUMP:
        case PD_GET_INFO_LENGTH:
        case PD_GET_PIXTIME:
        case PD_GET_RETRIES:
        case PD_SET_RETRIES:
        case PD_GET_TIMEOUT:
        case PD_SET_TIMEOUT:
        case PD_ADD_TO_TABLE:
        case PD_FIX_TABLE:
        case PD_CLEAR_IRQS:
        case PD_GET_IRQCOUNT:
        case PD_GET_TABLE:
        case PD_RESET_INTERFACE:
        case PD_IO_COMPLETE:
        case PD_CLEANUP_IMAGE_DATA_IDLE:
        case PD_CHECK_STACKED_INTS:
        case PD_SEND_IMAGE_PARMS:
        case PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF:
        case PD_EVENT_NOTIFICATION_REQUEST:
        case PD_CAM_PREP_TRANSFER:
            return Group::Open;
        default:
            return Group::Unknown;
    }
}

// The buffered request's system buffer with its input and output lengths.
struct Buffers {
    // Input and output share this memory, so a handler must copy its input out before it writes a
    // result. It is null when a buffered request has no input and no output.
    UCHAR* data;
    ULONG in;
    ULONG out;
};

// Copies a record out of the input; false when the input is too short.
template <typename T>
bool ReadInput(const Buffers& b, T* value) {
    // Longer input is accepted and its tail ignored. On failure value is untouched, which lets the
    // setters read straight into the extension.
    if (b.data == nullptr || b.in < sizeof(T)) return false;
    std::memcpy(value, b.data, sizeof(T));
    return true;
}

// Writes a record to the output; false when the output is too short.
template <typename T>
bool WriteOutput(const Buffers& b, const T& value, PIRP irp) {
    if (b.data == nullptr || b.out < sizeof(T)) return false;
    std::memcpy(b.data, &value, sizeof(T));
    // The I/O manager copies back only as many bytes as Information says; left at 0, the caller
    // would get nothing.
    irp->IoStatus.Information = sizeof(T);
    return true;
}

void Banner(char (&text)[kInfoLength]) {
    // The caller may receive all 256 bytes, so the part after the text must be zero and not
    // leftover stack contents.
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, "\nOrva EM FireWire camera driver CvEMFW\n%d.%d\n%s\n", 2,
                  kDriverVersion.minor, "Orva camera suite kernel driver for EM cameras.");
}

// The I/O manager calls this with the cancel spin lock held, and the routine has to release it.
// Ownership of the request is then settled by the slot alone, as in CompleteNotificationRequest.
void NotificationCancel(PDEVICE_OBJECT device, PIRP irp) RELEASE(IoCancelSpinLock) {
    IoReleaseCancelSpinLock(irp->CancelIrql);
    EmFwDeviceExtension* ext = Ext(device);
    PIRP expected = irp;
    // Only the request still in the slot is this routine's to complete; a
    // completer that took it first completes it itself.
    if (!ext->NotificationRequest.compare_exchange_strong(expected, nullptr)) return;
    irp->IoStatus.Status = STATUS_CANCELLED;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

// Holds at most one request per device. The order is mark pending, set the cancel routine, publish
// in the slot, then look again for a cancellation or cleanup that came too early to find it there.
NTSTATUS PendNotification(EmFwDeviceExtension* ext, PIRP irp) {
    if (irp->AssociatedIrp.SystemBuffer == nullptr) return STATUS_INVALID_PARAMETER;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // The same record is read as input and returned as output, so both lengths must hold it.
    if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(KelboNotificationCB) ||
        stack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(KelboNotificationCB))
        return STATUS_BUFFER_TOO_SMALL;
    // A quick refusal while the request is still unmarked; the exchange below decides when two
    // requests arrive together.
    if (ext->NotificationRequest.load() != nullptr) return STATUS_DEVICE_NOT_READY;
    // Pending and cancellable before anyone else can see it in the slot.
    IoMarkIrpPending(irp);
    // If cancelled from here on but before publication, NotificationCancel finds another value in
    // the slot and returns without completing; the check after publication catches that case.
    IoSetCancelRoutine(irp, NotificationCancel);
    PIRP empty = nullptr;
    if (!ext->NotificationRequest.compare_exchange_strong(empty, irp)) {
        // Never published: no cancel routine can complete it.
        IoSetCancelRoutine(irp, nullptr);
        // The request is already marked pending, so it must be completed here and STATUS_PENDING
        // returned. Returning the error instead would make DispatchDeviceControl complete it a
        // second time.
        irp->IoStatus.Status = STATUS_DEVICE_NOT_READY;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_PENDING;
    }
    // A request cancelled, or whose file's cleanup ran, before it was in the
    // slot: nobody else will complete it, so it ends here (whoever empties
    // the slot first completes it).
    if (irp->Cancel || FileCleanedUp(stack->FileObject)) {
        PIRP self = irp;
        // If this exchange fails, someone else has taken the request and completes it, so it must
        // not be touched here.
        if (ext->NotificationRequest.compare_exchange_strong(self, nullptr)) {
            IoSetCancelRoutine(irp, nullptr);
            irp->IoStatus.Status = STATUS_CANCELLED;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
        }
    }
    return STATUS_PENDING;
}

// The transfer status that PD_GET_IMAGE_DATA_STATUS reports; a complete
// sequence and a camera error release the buffer.
ImageDataStatus ImageStatusQuery(EmFwDeviceExtension* ext) {
    // The gate keeps other requests from arming or freeing the buffer between the status decision
    // and the release below.
    BufferGateHold gate(ext);
    const ULONG f = ext->FrameBytes;
    const ULONG n = ext->FramesPerBuffer;
    // Read once, so that the done test, bytes_left and frame_cnt agree even if another frame ends
    // meanwhile.
    const ULONG e = ext->EndCount;
    const ULONG state = DeviceStateOf(ext);
    ImageDataStatus status{};
    if (state == SurpriseRemoved || state == Removed) {
        // With the device gone no more frames can come; done gives a polling caller an end to its
        // wait.
        status.cam_stat = kStatusDone;
        status.bytes_left = ext->BufferBytes;
    } else if (ext->CameraError.exchange(false)) {
        // The exchange has cleared the error, so one camera error is reported by one query only.
        ext->ImageStatus = kStatusTransferError;
        status.cam_stat = kStatusTransferError;
        status.bytes_left = n * f;
    } else {
        // A frame that has started but not ended makes the counts differ: 3 started and 2 ended
        // means in progress.
        const bool inFrame = ext->StartCount.load() != static_cast<LONG>(ext->EndCount.load());
        LONG now;
        // A circular transfer has no last frame, so it never reports done; it reports 101 once its
        // buffer is released.
        if (ext->Circular)
            now = !ext->BufferLocked ? kStatusNoBuffer
                                     : (inFrame ? kStatusFrameInProgress : kStatusAcquiring);
        else
            now = e >= n ? kStatusDone : (inFrame ? kStatusFrameInProgress : kStatusAcquiring);
        ext->ImageStatus = now;
        status.cam_stat = static_cast<ULONG>(now);
        // Counts ended frames only: with f = 1000 and e = 3 this is 3000, even while a fourth
        // frame is arriving.
        status.bytes_left = e * f;
    }
    // The release sets ImageStatus to 101, but the reply was filled before, so the caller still
    // reads 103 or 115. Only the error path sends the camera's stop command.
    if (ext->ImageStatus == static_cast<LONG>(kStatusDone) && !ext->Circular)
        ReleaseImageBuffer(ext, false);
    else if (ext->ImageStatus == static_cast<LONG>(kStatusTransferError))
        ReleaseImageBuffer(ext, true);
    status.frame_cnt = e;
    return status;
}

// Locks size bytes of the caller's memory at address for the receive
// engine and maps them; nothing stays held on failure.
NTSTATUS LockImageBuffer(EmFwDeviceExtension* ext, UserAddress address, ULONG size) {
    // Both callers hold the buffer gate and have released any earlier buffer. The old geometry and
    // counts are dropped even if locking fails, so frame geometry has to be sent after the buffer
    // is armed.
    ext->BufferUserAddress = address;
    ext->BufferSize = size;
    ext->FrameBytes = 0;
    ext->FramesPerBuffer = 0;
    ext->StartCount = 0;
    ext->EndCount = 0;
    ext->CameraError = false;
    ext->ImageStatus = kStatusAcquiring;
    PMDL mdl = IoAllocateMdl(address, size, FALSE, FALSE, nullptr);
    if (mdl == nullptr) return STATUS_UNSUCCESSFUL;
    try {
        // UserMode has the address checked as the caller's own, and write access is asked for
        // because reception stores into these pages. Failure is raised as an exception, not
        // returned.
        MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
    } catch (const StructuredException&) {
        // The pages were not locked, so only the MDL is freed.
        IoFreeMdl(mdl);
        return STATUS_ACCESS_VIOLATION;
    }
    // The user address is valid only in the caller's process; the system mapping also works from
    // other threads, such as the engine's worker.
    PVOID va = MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority);
    if (va == nullptr) {
        // Pages must be unlocked before the MDL that describes them is freed.
        MmUnlockPages(mdl);
        IoFreeMdl(mdl);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    ext->BufferMdl = mdl;
    ext->BufferAddress = static_cast<UCHAR*>(va);
    // Set last, after the MDL and the address are in place, since other paths take this flag as
    // proof of a usable buffer.
    ext->BufferLocked = true;
    return STATUS_SUCCESS;
}

// PD_SET_IMAGE_DATA_ACTIVE: the buffer arrives as the request's MDL.
NTSTATUS ArmInDirect(EmFwDeviceExtension* ext, PIRP irp, const Buffers& b) {
    BufferGateHold gate(ext);
    // An earlier buffer is given up before the new size is checked, so even a refused request ends
    // the previous one.
    if (ext->BufferLocked) ReleaseImageBuffer(ext, false);
    ULONG size = 0;
    if (!ReadInput(b, &size) || size == 0) return STATUS_UNSUCCESSFUL;
    // Never more than the request's buffer describes.
    if (irp->MdlAddress == nullptr || size > MmGetMdlByteCount(irp->MdlAddress))
        return STATUS_INVALID_PARAMETER;
    const UserAddress address{static_cast<std::uint32_t>(
        reinterpret_cast<std::uintptr_t>(MmGetMdlVirtualAddress(irp->MdlAddress)))};
    // A second MDL is built over the same memory because the I/O manager unlocks and frees the
    // request's own MDL at completion, while the image buffer must stay locked beyond it.
    const NTSTATUS status = LockImageBuffer(ext, address, size);
    if (!NT_SUCCESS(status)) return status;
    // When the transfer is already prepared, the camera is not sent a second start.
    if (!ext->Prepared) return StartCameraTransfer(ext, false);
    return STATUS_SUCCESS;
}

// PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF: the size and the buffer by user
// address, locked here in the caller's context.
NTSTATUS ArmLargeBuffer(EmFwDeviceExtension* ext, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    // With the neither method this is the caller's raw address; the I/O manager has neither
    // checked nor locked it.
    const UserAddress out = irp->UserBuffer;
    if (!out) return STATUS_UNSUCCESSFUL;
    BufferGateHold gate(ext);
    if (ext->BufferLocked) ReleaseImageBuffer(ext, false);
    ULONG size = 0;
    try {
        const UserAddress in = stack->Parameters.DeviceIoControl.Type3InputBuffer;
        ProbeForRead(in, sizeof size, 1);
        // Copied inside the try because the caller can unmap the memory even after the probe.
        // Later checks use this private copy, so a change by the caller has no effect on them.
        CopyFromUserMemory(&size, in, sizeof size);
    } catch (const StructuredException& e) {
        return e.code;
    }
    if (size == 0) return STATUS_UNSUCCESSFUL;
    // The size inside the input must not exceed the output length the caller declared for the
    // buffer: 5000 with a declared 4096 is refused.
    if (size > stack->Parameters.DeviceIoControl.OutputBufferLength)
        return STATUS_INVALID_PARAMETER;
    NTSTATUS status = LockImageBuffer(ext, out, size);
    if (!NT_SUCCESS(status)) return status;
    if (!ext->Prepared) {
        status = StartCameraTransfer(ext, false);
        if (!NT_SUCCESS(status)) {
            // The caller is told the request failed, so its pages must not stay locked.
            FreeImageBuffer(ext);
            return status;
        }
    }
    // Recorded only after everything succeeded, so a failed request never becomes the owner.
    ext->LargeBufferOwner = stack->FileObject;
    return STATUS_SUCCESS;
}

// The geometry of PD_SEND_IMAGE_PARMS and PD_FIX_TABLE. A geometry without a
// whole frame is refused before anything is stored or sent.
NTSTATUS StoreGeometry(EmFwDeviceExtension* ext, const Buffers& b) {
    ImageParms p{};
    if (!ReadInput(b, &p)) return STATUS_BUFFER_TOO_SMALL;
    // Rules out a division by zero and a count of zero frames: a frame of 1000 bytes needs a
    // buffer of at least 1000.
    if (p.image_size == 0 || p.buffer_size < p.image_size) return STATUS_INVALID_PARAMETER;
    ext->FrameBytes = p.image_size;
    // Whole frames only: 4500 / 1000 gives 4, and the last 500 bytes hold no frame, though
    // BufferBytes keeps 4500.
    ext->FramesPerBuffer = p.buffer_size / p.image_size;
    ext->BufferBytes = p.buffer_size;
    ext->Circular = static_cast<UCHAR>(p.circular & 0xFF);
    return STATUS_SUCCESS;
}

// Starts reception in a buffer armed before. The new geometry is stored before the buffer is
// checked, so it remains even when the request is refused: 4 frames of 1000 bytes need 4000 locked
// bytes.
NTSTATUS FixTable(EmFwDeviceExtension* ext, const Buffers& b) {
    BufferGateHold gate(ext);
    NTSTATUS status = StoreGeometry(ext, b);
    if (!NT_SUCCESS(status)) return status;
    // Reception needs an armed buffer that holds the N frames.
    if (!ext->BufferLocked ||
        std::uint64_t{ext->FramesPerBuffer} * ext->FrameBytes > ext->BufferSize)
        return STATUS_INVALID_PARAMETER;
    UpdatePadding(ext);
    // The result is not checked; reception is started even when the padding command fails.
    SendPacketPadding(ext);
    StopIsochStream(ext);  // a running layout is never replaced in place
    status = StartIsochStream(ext);
    // Clears away whatever a failed start has set up; the caller still gets the start's own
    // status.
    if (!NT_SUCCESS(status)) StopIsochStream(ext);
    return status;
}

// The bridge console buffer: its quadlets in host order.
NTSTATUS ConsoleBuffer(EmFwDeviceExtension* ext, PIRP irp, const Buffers& b) {
    // The size was stored by the last successful PD_GET_BRIDGE_CONSOLE_BUFFER_SIZE, which a caller
    // has to send first. It is at most 0xFFFF; zero gives success with no bytes.
    const ULONG size = ext->ConsoleBufferSize;
    if (size == 0) return STATUS_SUCCESS;
    if (b.data == nullptr || b.out < size) return STATUS_BUFFER_TOO_SMALL;
    auto* temp = static_cast<UCHAR*>(ExAllocatePoolWithTag(NonPagedPool, size, kPoolTag));
    if (temp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    // Read into a temporary block, so a failed read leaves the request's buffer as it was.
    const NTSTATUS status = PMAsyncRead(ext, 0x0001F040, temp, size);
    if (NT_SUCCESS(status)) {
        ULONG i = 0;
        for (; i + 4 <= size; i += 4) {
            // The camera's bytes are big-endian: 12 34 56 78 becomes the value 0x12345678, which
            // is then stored in host order.
            const ULONG v = (ULONG{temp[i]} << 24) | (ULONG{temp[i + 1]} << 16) |
                            (ULONG{temp[i + 2]} << 8) | temp[i + 3];
            std::memcpy(b.data + i, &v, 4);
        }
        // A tail of one to three bytes is no quadlet and is copied unchanged: size 10 gives two
        // quadlets and 2 raw bytes.
        if (i < size) std::memcpy(b.data + i, temp + i, size - i);
        irp->IoStatus.Information = size;
    }
    ExFreePoolWithTag(temp, kPoolTag);
    return status;
}

// Runs a request that DispatchDeviceControl has admitted, and returns its status. The dispatcher
// completes the request, except on STATUS_PENDING, so no case here may complete one and return
// another status.
NTSTATUS Handle(EmFwDeviceExtension* ext, PIRP irp, ULONG code, const Buffers& b) {
    switch (code) {
        case PD_CAM_CLOSE:
            return CameraConnectionClose(ext);
        case PD_CAM_OPEN: {
            CameraEventBlock block{};
            if (b.data == nullptr || b.in < kCameraEventBlockBytesRead || b.out < sizeof(USHORT))
                return STATUS_BUFFER_TOO_SMALL;
            // Copied out before the open status is written over the same memory; the two trailing
            // counts keep their zeros.
            std::memcpy(&block, b.data, kCameraEventBlockBytesRead);
            const USHORT status = CameraConnectionOpen(ext, block);
            // The open result goes into the output and the request succeeds even when the open was
            // refused, as a failed request would return no bytes.
            WriteOutput(b, status, irp);
            return STATUS_SUCCESS;
        }
        case PD_GET_IMAGE_DATA_STATUS:
            // Checked before the query runs, because the query clears a camera error and may
            // release the buffer; a reply that did not fit would lose that result.
            if (b.data == nullptr || b.out < sizeof(ImageDataStatus))
                return STATUS_BUFFER_TOO_SMALL;
            WriteOutput(b, ImageStatusQuery(ext), irp);
            return STATUS_SUCCESS;
        case PD_SET_IMAGE_DATA_IDLE: {
            if (ext->AbortEvent == nullptr) return STATUS_SUCCESS;
            NTSTATUS status;
            {
                // The inner scope gives the gate back before the abort event is set, so a thread
                // woken by it does not find the gate still held here.
                BufferGateHold gate(ext);
                status = ReleaseImageBuffer(ext, true);
            }
            // Set even when the release failed, so that waiters are woken in either case.
            KeSetEvent(ext->AbortEvent, IO_NO_INCREMENT, FALSE);
            return status;
        }
        case PD_SET_IMAGE_DATA_ACTIVE:
            return ArmInDirect(ext, irp, b);
        case PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF:
            return ArmLargeBuffer(ext, irp);
        case PD_SEND_IMAGE_PARMS: {
            const NTSTATUS status = StoreGeometry(ext, b);
            return NT_SUCCESS(status) ? SendFrameGeometry(ext) : status;
        }
        case PD_FIX_TABLE:
            return FixTable(ext, b);
        case PD_CAM_PREP_TRANSFER:
            return StartCameraTransfer(ext, true);
        case PD_GET_INFO_DUMP: {
            char text[kInfoLength];
            Banner(text);
            // A smaller buffer gets the start of the text and success, not an error: 100 bytes of
            // output receive the first 100.
            const ULONG n = b.out < kInfoLength ? b.out : kInfoLength;
            if (n && b.data) std::memcpy(b.data, text, n);
            irp->IoStatus.Information = n;
            return STATUS_SUCCESS;
        }
        case PD_GET_INFO_LENGTH:
            return WriteOutput(b, kInfoLength, irp) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case PD_GET_RETRIES:
            return WriteOutput(b, ext->Retries, irp) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case PD_SET_RETRIES:
            // Stored directly in the extension; input shorter than two bytes leaves the old value
            // in force.
            return ReadInput(b, &ext->Retries) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case PD_GET_TIMEOUT:
            return WriteOutput(b, ext->Timeout, irp) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case PD_SET_TIMEOUT:
            return ReadInput(b, &ext->Timeout) ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL;
        case PD_GET_VER: {
            const ULONG n = b.out < sizeof(DriverVersion) ? b.out : sizeof(DriverVersion);
            if (n && b.data) std::memcpy(b.data, &kDriverVersion, n);
            irp->IoStatus.Information = n;
            return STATUS_SUCCESS;
        }
        case PD_CLEAR_IRQS:
            // Both counts are reset together, because a difference between them reads as a frame
            // in progress.
            ext->StartCount = 0;
            ext->EndCount = 0;
            return STATUS_SUCCESS;
        case PD_GET_IRQCOUNT:
            return WriteOutput(
                       b,
                       InterruptCounts{ext->EndCount, static_cast<ULONG>(ext->StartCount.load())},
                       irp)
                       ? STATUS_SUCCESS
                       : STATUS_BUFFER_TOO_SMALL;
        case PD_IO_COMPLETE:
            return STATUS_UNSUCCESSFUL;
        case PD_CLEANUP_IMAGE_DATA_IDLE:
            // Tested first, so a refused request leaves geometry and status unchanged.
            if (b.data == nullptr || b.out < sizeof(USHORT)) return STATUS_BUFFER_TOO_SMALL;
            ext->FrameBytes = 0;
            ext->FramesPerBuffer = 0;
            ext->ImageStatus = kStatusDone;
            WriteOutput(b, USHORT{0}, irp);
            return STATUS_SUCCESS;
        case PD_EVENT_NOTIFICATION_REQUEST:
            return PendNotification(ext, irp);
        case PD_SET_DEBUGGING_LEVELS: {
            LONG value = 0;
            if (!ReadInput(b, &value)) return STATUS_BUFFER_TOO_SMALL;
            // 0x80000003 turns QuietTrace on for this device and sets the level to 3 for the whole
            // driver.
            ext->QuietTrace = (static_cast<ULONG>(value) >> 31) != 0;
            DebugLevel = value & 0x7FFFFFFF;
            return STATUS_SUCCESS;
        }
        case PD_GET_BRIDGE_CONSOLE_POS: {
            if (b.data == nullptr || b.out < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
            ULONG value = 0;
            const NTSTATUS status = ReadCameraQuadlet(ext, 0x0001F010, &value);
            WriteOutput(b, value, irp);
            return status;
        }
        case PD_GET_BRIDGE_CONSOLE_BUFFER_SIZE: {
            if (b.data == nullptr || b.out < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
            ULONG value = 0;
            const NTSTATUS status = ReadCameraQuadlet(ext, 0x0001F000, &value);
            // Only the low 16 bits are the size: 0x00011000 gives 0x1000. A failed read keeps the
            // previous size for ConsoleBuffer.
            if (NT_SUCCESS(status)) ext->ConsoleBufferSize = value & 0xFFFF;
            WriteOutput(b, ext->ConsoleBufferSize, irp);
            return status;
        }
        case PD_GET_BRIDGE_CONSOLE_BUFFER:
            return ConsoleBuffer(ext, irp, b);
        case PD_SET_BRIDGE_CONSOLE_VERBOSITY:
        case PD_PUT_BRIDGE_CONSOLE_CHAR: {
            ULONG value = 0;
            if (!ReadInput(b, &value)) return STATUS_BUFFER_TOO_SMALL;
            // Both codes write a single quadlet and differ only in the camera offset.
            return WriteCameraQuadlets(
                ext, code == PD_SET_BRIDGE_CONSOLE_VERBOSITY ? 0x0001F020 : 0x0001F030, &value, 1);
        }
        case PD_RAW_COMM: {
            // The packet must fit the camera's command area whole.
            if (b.in > 4096) return STATUS_UNSUCCESSFUL;
            // Unlike DispatchWrite, this sends the packet as it is, without filling in a length.
            NTSTATUS status = WriteCameraCommand(ext, b.data, b.in);
            if (!NT_SUCCESS(status)) return status;
            ULONG copied = 0;
            UCHAR none[1];
            // The reply overwrites the command in the shared buffer, which is why the write has to
            // finish first. Without a system buffer, none gives a valid pointer with a capacity of
            // 0.
            status = ReadCameraReplyRaw(ext, b.data ? b.data : none, b.data ? b.out : 0, &copied);
            irp->IoStatus.Information = copied;
            return status;
        }
        case PD_GET_QUADLET: {
            ULONG offsets[2] = {};
            if (!ReadInput(b, &offsets) || b.out < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
            // ReadCameraQuadlet takes only the low offset, so the high part must be 0xFFFF. The
            // upper 16 bits of this quadlet are not compared: 0xFFC0FFFF passes.
            if ((offsets[0] & 0xFFFF) != 0xFFFF) return STATUS_INVALID_PARAMETER;
            ULONG value = 0;
            const NTSTATUS status = ReadCameraQuadlet(ext, offsets[1], &value);
            WriteOutput(b, value, irp);
            return status;
        }
        // These codes are accepted but do nothing: the caller gets success and zero bytes.
        case PD_CAM_WRITE_READ:
        case PD_GET_IMAGE_DATA_GRAN:
        case PD_GET_PIXTIME:
        case PD_ADD_TO_TABLE:
        case PD_LOAD_PCIFLASH:
        case PD_LOAD_CAMBOOT:
        case PD_LOAD_CAMFLASH_START:
        case PD_LOAD_CAMFLASH:
        case PD_LOAD_CAMEEPROM:
        case PD_GET_TABLE:
        case PD_RESET_INTERFACE:
        case PD_CHECK_STACKED_INTS:
            return STATUS_SUCCESS;
        default:
            return STATUS_INVALID_DEVICE_REQUEST;
    }
}

}  // namespace

// Admits a request by device state and code group, runs Handle, and completes the request unless
// it is pending. IoIncrement and IoDecrement must stay paired on every path, or the outstanding
// count would no longer match the running requests.
NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    IoIncrement(ext);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const bool working = DeviceStateOf(ext) == Working;
    irp->IoStatus.Information = 0;
    NTSTATUS status;
    const Group group = GroupOf(code);
    // Comes before the group test, so even an unknown code gets the device state error here.
    if (!working && !ext->CameraOpen) {
        status = STATUS_INVALID_DEVICE_STATE;
    } else if (group == Group::Open) {
        if (!ext->CameraOpen) {
            status = STATUS_FILE_CLOSED;
        } else if (!working) {
            // A connection can still be closed after the device stopped working, so it does not
            // stay open. The caller gets the state error all the same.
            if (code == PD_CAM_CLOSE) CameraConnectionClose(ext);
            status = STATUS_INVALID_DEVICE_STATE;
        } else {
            const Buffers b{static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer),
                            stack->Parameters.DeviceIoControl.InputBufferLength,
                            stack->Parameters.DeviceIoControl.OutputBufferLength};
            status = Handle(ext, irp, code, b);
        }
    } else if (group == Group::Device) {
        if (!working) {
            status = STATUS_INVALID_DEVICE_STATE;
        } else {
            const Buffers b{static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer),
                            stack->Parameters.DeviceIoControl.InputBufferLength,
                            stack->Parameters.DeviceIoControl.OutputBufferLength};
            status = Handle(ext, irp, code, b);
        }
    } else {
        status = STATUS_INVALID_DEVICE_REQUEST;
    }
    // A pending request belongs to the notification slot or is already completed, so its memory
    // may be gone and must not be touched.
    if (status != STATUS_PENDING) {
        // A handler may have set a byte count before it failed; a failed request reports none.
        if (!NT_SUCCESS(status)) irp->IoStatus.Information = 0;
        irp->IoStatus.Status = status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }
    IoDecrement(ext);
    return status;
}

// Emptying the slot first makes this call the request's only owner, so a cancellation at the same
// time cannot complete it too.
void CompleteNotificationRequest(EmFwDeviceExtension* ext, ULONG mask, ULONG status) {
    PIRP irp = ext->NotificationRequest.exchange(nullptr);
    if (irp == nullptr) return;
    auto* record = static_cast<KelboNotificationCB*>(irp->AssociatedIrp.SystemBuffer);
    // A request waiting for bus reset (2) does not match a removal (1), as 2 & 1 is 0, and goes
    // back into the slot. The cancelled status skips this test.
    if (status != NOTIFICATION_STATUS_CANCELLED && (record->NotificationEventsMask & mask) == 0) {
        PIRP empty = nullptr;
        ext->NotificationRequest.compare_exchange_strong(empty, irp);
        return;
    }
    // Taken from the slot, the request is ours: a cancel routine already
    // running finds the slot empty and leaves it alone.
    IoSetCancelRoutine(irp, nullptr);
    record->EventsNotifiedMask = mask;
    record->NotificationStatus = status;
    // Success even for a cancelled notification, because the caller reads the reason from the
    // record, which has to be copied back.
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = sizeof(KelboNotificationCB);
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

namespace {

// Ends a read or write: it completes the request and gives back the count taken by IoIncrement.
// The request may be freed by then, so callers return at once and do not use it again.
NTSTATUS CompleteIo(EmFwDeviceExtension* ext, PIRP irp, NTSTATUS status, ULONG_PTR bytes) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? bytes : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    IoDecrement(ext);
    return status;
}

// Either event may be null and is then skipped. DispatchWrite clears both before a command and
// sets both after it.
void SignalUserEvents(EmFwDeviceExtension* ext, bool set) {
    for (PKEVENT e : {ext->IoSendEvent, ext->IoRecvEvent}) {
        if (e == nullptr) continue;
        if (set)
            KeSetEvent(e, IO_NO_INCREMENT, FALSE);
        else
            KeClearEvent(e);
    }
}

}  // namespace

// One command packet from the library: class, u16 big-endian length and the
// command bytes.
NTSTATUS DispatchWrite(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    IoIncrement(ext);
    if (DeviceStateOf(ext) != Working) {
        // A device that no longer works cannot go on receiving, so the stream is stopped before
        // the request is refused.
        StopIsochStream(ext);
        return CompleteIo(ext, irp, STATUS_INVALID_DEVICE_STATE, 0);
    }
    const ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.Write.Length;
    // An empty write succeeds without any traffic to the camera and leaves the events alone.
    if (length == 0) return CompleteIo(ext, irp, STATUS_SUCCESS, 0);
    // A packet needs its three head bytes, and must fit the camera's
    // 4096-byte command area whole.
    if (length < 3 || length > 4096) return CompleteIo(ext, irp, STATUS_UNSUCCESSFUL, 0);
    auto* packet =
        irp->MdlAddress
            ? static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority))
            : nullptr;
    if (packet == nullptr) return CompleteIo(ext, irp, STATUS_INSUFFICIENT_RESOURCES, 0);
    // Clears signals left by an earlier command, so that a waiter wakes for this one.
    SignalUserEvents(ext, false);
    // A zero length field is filled in from the write's size: 259 bytes carry 256 command bytes,
    // stored as 1 and 0. A nonzero field is sent as the caller wrote it.
    if (packet[1] == 0 && packet[2] == 0) {
        packet[1] = static_cast<UCHAR>((length - 3) >> 8);
        packet[2] = static_cast<UCHAR>(length - 3);
    }
    const NTSTATUS status = WriteCameraCommand(ext, packet, length);
    // Set whether or not the command succeeded, or a thread waiting on the events would hang after
    // a failure.
    SignalUserEvents(ext, true);
    // The state is read again because it can change while the command is under way.
    if (!NT_SUCCESS(status) || DeviceStateOf(ext) != Working) StopIsochStream(ext);
    return CompleteIo(ext, irp, status, length);
}

// The reply to the last command: a command reply without its class byte, a
// '#' bridge reply whole.
NTSTATUS DispatchRead(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    IoIncrement(ext);
    if (DeviceStateOf(ext) != Working) {
        StopIsochStream(ext);
        return CompleteIo(ext, irp, STATUS_INVALID_DEVICE_STATE, 0);
    }
    ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.Read.Length;
    if (length == 0) return CompleteIo(ext, irp, STATUS_SUCCESS, 0);
    // An oversized read is shortened, not refused; 4100 is the size of the extension's ReplyArea,
    // 4 + 4096 bytes.
    if (length > 4100) length = 4100;
    auto* buffer =
        irp->MdlAddress
            ? static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority))
            : nullptr;
    if (buffer == nullptr) return CompleteIo(ext, irp, STATUS_INSUFFICIENT_RESOURCES, 0);
    ULONG copied = 0;
    // The skip of 1 drops the class byte of a command reply. The count that comes back, not the
    // requested length, is what the caller sees as bytes read.
    const NTSTATUS status = ReadCameraReplyInto(ext, buffer, length, 1, &copied);
    if (!NT_SUCCESS(status) || DeviceStateOf(ext) != Working) StopIsochStream(ext);
    return CompleteIo(ext, irp, status, copied);
}

}  // namespace orva::em1394

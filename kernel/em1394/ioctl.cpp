// CvEMFW I/O control interface: admission, the handlers of the device
// contract and the notification request.
#include <cstdio>
#include <cstring>

#include "kernel/em1394/emfw.h"

namespace orva::em1394 {

namespace {

enum class Group { Open, Device, Unknown };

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
    UCHAR* data;
    ULONG in;
    ULONG out;
};

// Copies a record out of the input; false when the input is too short.
template <typename T>
bool ReadInput(const Buffers& b, T* value) {
    if (b.data == nullptr || b.in < sizeof(T)) return false;
    std::memcpy(value, b.data, sizeof(T));
    return true;
}

// Writes a record to the output; false when the output is too short.
template <typename T>
bool WriteOutput(const Buffers& b, const T& value, PIRP irp) {
    if (b.data == nullptr || b.out < sizeof(T)) return false;
    std::memcpy(b.data, &value, sizeof(T));
    irp->IoStatus.Information = sizeof(T);
    return true;
}

void Banner(char (&text)[kInfoLength]) {
    std::memset(text, 0, sizeof text);
    std::snprintf(text, sizeof text, "\nOrva EM FireWire camera driver CvEMFW\n%d.%d\n%s\n", 2,
                  kDriverVersion.minor, "Orva camera suite kernel driver for EM cameras.");
}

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

NTSTATUS PendNotification(EmFwDeviceExtension* ext, PIRP irp) {
    if (irp->AssociatedIrp.SystemBuffer == nullptr) return STATUS_INVALID_PARAMETER;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.InputBufferLength < sizeof(KelboNotificationCB) ||
        stack->Parameters.DeviceIoControl.OutputBufferLength < sizeof(KelboNotificationCB))
        return STATUS_BUFFER_TOO_SMALL;
    if (ext->NotificationRequest.load() != nullptr) return STATUS_DEVICE_NOT_READY;
    // Pending and cancellable before anyone else can see it in the slot.
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, NotificationCancel);
    PIRP empty = nullptr;
    if (!ext->NotificationRequest.compare_exchange_strong(empty, irp)) {
        // Never published: no cancel routine can complete it.
        IoSetCancelRoutine(irp, nullptr);
        irp->IoStatus.Status = STATUS_DEVICE_NOT_READY;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_PENDING;
    }
    if (irp->Cancel) {
        PIRP self = irp;
        if (ext->NotificationRequest.compare_exchange_strong(self, nullptr)) {
            IoSetCancelRoutine(irp, nullptr);
            irp->IoStatus.Status = STATUS_CANCELLED;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
        }
    }
    return STATUS_PENDING;
}

NTSTATUS Handle(EmFwDeviceExtension* ext, PIRP irp, ULONG code, const Buffers& b) {
    switch (code) {
        case PD_CAM_CLOSE:
            return CameraConnectionClose(ext);
        case PD_CAM_OPEN: {
            CameraEventBlock block{};
            if (b.data == nullptr || b.in < kCameraEventBlockBytesRead || b.out < sizeof(USHORT))
                return STATUS_BUFFER_TOO_SMALL;
            std::memcpy(&block, b.data, kCameraEventBlockBytesRead);
            const USHORT status = CameraConnectionOpen(ext, block);
            WriteOutput(b, status, irp);
            return STATUS_SUCCESS;
        }
        case PD_GET_IMAGE_DATA_STATUS: {
            if (b.data == nullptr || b.out < sizeof(ImageDataStatus))
                return STATUS_BUFFER_TOO_SMALL;
            ImageDataStatus status{};
            const bool gone =
                DeviceStateOf(ext) == SurpriseRemoved || DeviceStateOf(ext) == Removed;
            if (gone) {
                status.cam_stat = kStatusDone;
            } else if (ext->CameraError.exchange(false)) {
                ext->ImageStatus = kStatusTransferError;
                status.cam_stat = kStatusTransferError;
            } else {
                status.cam_stat = static_cast<ULONG>(ext->ImageStatus.load());
            }
            status.frame_cnt = ext->EndCount;
            WriteOutput(b, status, irp);
            return STATUS_SUCCESS;
        }
        case PD_SET_IMAGE_DATA_IDLE:
            if (ext->AbortEvent) KeSetEvent(ext->AbortEvent, IO_NO_INCREMENT, FALSE);
            return STATUS_SUCCESS;
        case PD_GET_INFO_DUMP: {
            char text[kInfoLength];
            Banner(text);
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
            ext->StartCount = 0;
            ext->EndCount = 0;
            return STATUS_SUCCESS;
        case PD_GET_IRQCOUNT:
            return WriteOutput(b, InterruptCounts{ext->EndCount, ext->StartCount}, irp)
                       ? STATUS_SUCCESS
                       : STATUS_BUFFER_TOO_SMALL;
        case PD_IO_COMPLETE:
            return STATUS_UNSUCCESSFUL;
        case PD_CLEANUP_IMAGE_DATA_IDLE:
            if (b.data == nullptr || b.out < sizeof(USHORT)) return STATUS_BUFFER_TOO_SMALL;
            ext->ImageStatus = kStatusDone;
            WriteOutput(b, USHORT{0}, irp);
            return STATUS_SUCCESS;
        case PD_EVENT_NOTIFICATION_REQUEST:
            return PendNotification(ext, irp);
        case PD_SET_DEBUGGING_LEVELS: {
            LONG value = 0;
            if (!ReadInput(b, &value)) return STATUS_BUFFER_TOO_SMALL;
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
        case PD_GET_QUADLET: {
            ULONG offsets[2] = {};
            if (!ReadInput(b, &offsets) || b.out < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
            if ((offsets[0] & 0xFFFF) != 0xFFFF) return STATUS_INVALID_PARAMETER;
            ULONG value = 0;
            const NTSTATUS status = ReadCameraQuadlet(ext, offsets[1], &value);
            WriteOutput(b, value, irp);
            return status;
        }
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
            // Codes of the contract that need the camera's command channel
            // and isochronous reception, not built yet.
            return STATUS_NOT_IMPLEMENTED;
    }
}

}  // namespace

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    IoIncrement(ext);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
    const bool working = DeviceStateOf(ext) == Working;
    irp->IoStatus.Information = 0;
    NTSTATUS status;
    const Group group = GroupOf(code);
    if (!working && !ext->CameraOpen) {
        status = STATUS_INVALID_DEVICE_STATE;
    } else if (group == Group::Open) {
        if (!ext->CameraOpen) {
            status = STATUS_FILE_CLOSED;
        } else if (!working) {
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
    if (status != STATUS_PENDING) {
        if (!NT_SUCCESS(status)) irp->IoStatus.Information = 0;
        irp->IoStatus.Status = status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }
    IoDecrement(ext);
    return status;
}

void CompleteNotificationRequest(EmFwDeviceExtension* ext, ULONG mask, ULONG status) {
    PIRP irp = ext->NotificationRequest.exchange(nullptr);
    if (irp == nullptr) return;
    auto* record = static_cast<KelboNotificationCB*>(irp->AssociatedIrp.SystemBuffer);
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
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = sizeof(KelboNotificationCB);
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

namespace {

NTSTATUS CompleteIo(EmFwDeviceExtension* ext, PIRP irp, NTSTATUS status, ULONG_PTR bytes) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? bytes : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    IoDecrement(ext);
    return status;
}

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
    if (DeviceStateOf(ext) != Working) return CompleteIo(ext, irp, STATUS_INVALID_DEVICE_STATE, 0);
    const ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.Write.Length;
    if (length == 0) return CompleteIo(ext, irp, STATUS_SUCCESS, 0);
    // A packet needs its three head bytes, and must fit the camera's
    // 4096-byte command area whole.
    if (length < 3 || length > 4096) return CompleteIo(ext, irp, STATUS_UNSUCCESSFUL, 0);
    auto* packet =
        irp->MdlAddress
            ? static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority))
            : nullptr;
    if (packet == nullptr) return CompleteIo(ext, irp, STATUS_INSUFFICIENT_RESOURCES, 0);
    SignalUserEvents(ext, false);
    if (packet[1] == 0 && packet[2] == 0) {
        packet[1] = static_cast<UCHAR>((length - 3) >> 8);
        packet[2] = static_cast<UCHAR>(length - 3);
    }
    const NTSTATUS status = WriteCameraCommand(ext, packet, length);
    SignalUserEvents(ext, true);
    return CompleteIo(ext, irp, status, length);
}

// The reply to the last command: a command reply without its class byte, a
// '#' bridge reply whole.
NTSTATUS DispatchRead(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    IoIncrement(ext);
    if (DeviceStateOf(ext) != Working) return CompleteIo(ext, irp, STATUS_INVALID_DEVICE_STATE, 0);
    ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.Read.Length;
    if (length == 0) return CompleteIo(ext, irp, STATUS_SUCCESS, 0);
    if (length > 4100) length = 4100;
    auto* buffer =
        irp->MdlAddress
            ? static_cast<UCHAR*>(MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority))
            : nullptr;
    if (buffer == nullptr) return CompleteIo(ext, irp, STATUS_INSUFFICIENT_RESOURCES, 0);
    ULONG copied = 0;
    const NTSTATUS status = ReadCameraReplyInto(ext, buffer, length, 1, &copied);
    return CompleteIo(ext, irp, status, copied);
}

}  // namespace orva::em1394

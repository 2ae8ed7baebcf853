// CvEMFW 1394 requests: IRBs sent synchronously to the bus driver below, and
// the camera connection built on them (maker check, user events, claim).
#include <cstring>

#include "kernel/em1394/emfw.h"
#include "platform/bus1394/irb.h"

namespace orva::em1394 {

namespace {

inline constexpr USHORT kHighOffset = 0xFFFF;
inline constexpr ULONG kRomVendorQuadlet = 0xF000040C;
inline constexpr ULONG kRomRootDirectory = 0xF0000414;
inline constexpr ULONG kDefaultCommandBase = 0xF000;

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

// Sends irb down the stack at PASSIVE_LEVEL and waits for it, holding one
// I/O reference meanwhile.
NTSTATUS PMSubmitIrbSync(EmFwDeviceExtension* ext, IRB& irb) {
    IoIncrement(ext);
    PIRP irp = IoAllocateIrp(static_cast<CCHAR>(ext->TopOfStackDeviceObject->StackSize), FALSE);
    if (irp == nullptr) {
        IoDecrement(ext);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_1394_CLASS;
    next->Parameters.Others.Argument1 = &irb;
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    NTSTATUS status = IoCallDriver(ext->TopOfStackDeviceObject, irp);
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    }
    status = irp->IoStatus.Status;
    IoFreeIrp(irp);
    IoDecrement(ext);
    return status;
}

ULONG PMGetGeneration(EmFwDeviceExtension* ext) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
    if (!NT_SUCCESS(PMSubmitIrbSync(ext, irb))) return 0;
    return irb.u.GetGenerationCount.GenerationCount;
}

// Reads bytes at {0xFFFF, offsetLow} of the camera into data (kernel memory).
NTSTATUS PMAsyncRead(EmFwDeviceExtension* ext, ULONG offsetLow, void* data, ULONG bytes) {
    PMDL mdl = IoAllocateMdl(data, bytes, FALSE, FALSE, nullptr);
    if (mdl == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    MmBuildMdlForNonPagedPool(mdl);
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    // One retry when a bus reset changed the generation under the request.
    for (int attempt = 0; attempt < 2; ++attempt) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ASYNC_READ;
        irb.u.AsyncRead.DestinationAddress.Off_High = kHighOffset;
        irb.u.AsyncRead.DestinationAddress.Off_Low = offsetLow;
        irb.u.AsyncRead.nNumberOfBytesToRead = bytes;
        irb.u.AsyncRead.Mdl = mdl;
        irb.u.AsyncRead.ulGeneration = PMGetGeneration(ext);
        status = PMSubmitIrbSync(ext, irb);
        if (status != STATUS_INVALID_GENERATION) break;
    }
    IoFreeMdl(mdl);
    return status;
}

NTSTATUS ReadCameraQuadlet(EmFwDeviceExtension* ext, ULONG offsetLow, ULONG* value) {
    UCHAR bytes[4] = {};
    const NTSTATUS status = PMAsyncRead(ext, offsetLow, bytes, 4);
    *value = (ULONG{bytes[0]} << 24) | (ULONG{bytes[1]} << 16) | (ULONG{bytes[2]} << 8) | bytes[3];
    return status;
}

USHORT CameraConnectionOpen(EmFwDeviceExtension* ext, const CameraEventBlock& block) {
    if (ext->CameraOpen) return kOpenAlreadyOpen;
    ULONG vendor = 0;
    NTSTATUS status = ReadCameraQuadlet(ext, kRomVendorQuadlet, &vendor);
    if (!NT_SUCCESS(status)) {
        DbgPrint("DRV: %s: Could not read MFR - Status (0x%08X)\n", "PD_CAM_OPEN_Handler",
                 static_cast<unsigned>(status));
        return kOpenDriverError;
    }
    const ULONG reference = ULONG{ORVA_FW_COMPANY_ID} << 8;
    if ((vendor & ~0xFFu) != reference) {
        DbgPrint("DRV: %s: Invalid Driver Loaded - Read(0x%08X):Ref(0x%08X)\n",
                 "PD_CAM_OPEN_Handler", static_cast<unsigned>(vendor),
                 static_cast<unsigned>(reference));
        return kOpenDriverError;
    }
    const HANDLE handles[5] = {block.ioSend, block.ioRecv, block.sot, block.eot, block.abort};
    PKEVENT events[5] = {};
    USHORT result = kOpenOk;
    for (int i = 0; i < 5; ++i) {
        PVOID object = nullptr;
        if (!NT_SUCCESS(ObReferenceObjectByHandle(
                handles[i], EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr))) {
            for (int j = 0; j < i; ++j) ObDereferenceObject(events[j]);
            for (auto& e : events) e = nullptr;
            result = kOpenBadEvent;
            break;
        }
        events[i] = static_cast<PKEVENT>(object);
    }
    ext->Retries = 1000;
    ext->Timeout = 1000;
    ext->ImageStatus = 0;
    ext->StartCount = 0;
    ext->EndCount = 0;
    ext->QuietTrace = 1;
    if (result == kOpenOk) {
        ext->IoSendEvent = events[0];
        ext->IoRecvEvent = events[1];
        ext->SotEvent = events[2];
        ext->EotEvent = events[3];
        ext->AbortEvent = events[4];
        ext->CameraOpen = true;
    }
    return result;
}

NTSTATUS CameraConnectionClose(EmFwDeviceExtension* ext) {
    ext->CameraOpen = false;
    PKEVENT* events[5] = {&ext->IoSendEvent, &ext->IoRecvEvent, &ext->SotEvent, &ext->EotEvent,
                          &ext->AbortEvent};
    for (PKEVENT* e : events) {
        if (*e) ObDereferenceObject(*e);
        *e = nullptr;
    }
    return STATUS_SUCCESS;
}

}  // namespace orva::em1394

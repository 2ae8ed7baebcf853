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

// Octlet compare-and-swap at {0xFFFF, offsetLow}: compare and swap as the
// request carries them; the old value comes back in old.
NTSTATUS PMAsyncLock(EmFwDeviceExtension* ext, ULONG offsetLow, const ULONG (&compare)[2],
                     const ULONG (&swap)[2], UCHAR (&old)[8]) {
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    for (int attempt = 0; attempt < 2; ++attempt) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ASYNC_LOCK;
        auto& r = irb.u.AsyncLock;
        r.DestinationAddress.Off_High = kHighOffset;
        r.DestinationAddress.Off_Low = offsetLow;
        r.nNumberOfArgBytes = r.nNumberOfDataBytes = 8;
        r.fulTransactionType = LOCK_TRANSACTION_COMPARE_SWAP;
        r.Arguments[0] = compare[0];
        r.Arguments[1] = compare[1];
        r.DataValues[0] = swap[0];
        r.DataValues[1] = swap[1];
        r.pBuffer = old;
        r.ulGeneration = PMGetGeneration(ext);
        status = PMSubmitIrbSync(ext, irb);
        if (status != STATUS_INVALID_GENERATION) break;
    }
    return status;
}

NTSTATUS PMGetLocalHostUniqueId(EmFwDeviceExtension* ext) {
    ULONG id[2] = {};
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_LOCAL_HOST_INFO;
    irb.u.GetLocalHostInformation.nLevel = GET_HOST_UNIQUE_ID;
    irb.u.GetLocalHostInformation.Information = id;
    const NTSTATUS status = PMSubmitIrbSync(ext, irb);
    ext->HostUniqueIdLow = id[0];
    ext->HostUniqueIdHigh = id[1];
    return status;
}

// Looks for key in the configuration ROM directory at offset; on success
// offset points at what the entry refers to.
NTSTATUS FindRomDirectoryEntry(EmFwDeviceExtension* ext, ULONG& offset, UCHAR key, ULONG* entry) {
    ULONG header = 0;
    NTSTATUS status = ReadCameraQuadlet(ext, offset, &header);
    if (!NT_SUCCESS(status)) return status;
    const ULONG length = header >> 16;
    if (length == 0) return STATUS_INVALID_PARAMETER;
    for (ULONG i = 0; i < length; ++i) {
        offset += 4;
        status = ReadCameraQuadlet(ext, offset, entry);
        if (!NT_SUCCESS(status)) return status;
        if ((*entry >> 24) == key) {
            offset += 4 * (*entry & 0xFFFFFF);
            return STATUS_SUCCESS;
        }
    }
    return STATUS_INVALID_PARAMETER;
}

// Makes the camera ours: its command base from the ROM, then the owner
// register swapped from free to the host's unique id. STATUS_SHARING_VIOLATION
// when another host owns it.
NTSTATUS ClaimCamera(EmFwDeviceExtension* ext) {
    if (ext->Claimed) return STATUS_SUCCESS;
    NTSTATUS status = PMGetLocalHostUniqueId(ext);
    if (!NT_SUCCESS(status)) return status;
    ULONG offset = kRomRootDirectory;
    ULONG entry = 0;
    status = FindRomDirectoryEntry(ext, offset, 0xD1, &entry);
    if (!NT_SUCCESS(status)) return status;
    status = FindRomDirectoryEntry(ext, offset, 0xD4, &entry);
    if (status == STATUS_INVALID_PARAMETER) {
        ext->CommandBase = kDefaultCommandBase;
    } else if (!NT_SUCCESS(status)) {
        return status;
    } else {
        status = FindRomDirectoryEntry(ext, offset, 0x40, &entry);
        if (status == STATUS_INVALID_PARAMETER)
            ext->CommandBase = kDefaultCommandBase;
        else if (!NT_SUCCESS(status))
            return status;
        else
            ext->CommandBase = entry & 0xFFFFFF;
    }
    UCHAR old[8] = {};
    status = PMAsyncLock(ext, ext->CommandBase, {0xFFFFFFFF, 0xFFFFFFFF},
                         {ext->HostUniqueIdHigh, ext->HostUniqueIdLow}, old);
    if (!NT_SUCCESS(status)) return status;
    for (UCHAR b : old) {
        if (b != 0xFF) return STATUS_SHARING_VIOLATION;
    }
    ext->Claimed = true;
    return STATUS_SUCCESS;
}

NTSTATUS ReleaseCamera(EmFwDeviceExtension* ext) {
    ext->Claimed = false;
    UCHAR old[8] = {};
    return PMAsyncLock(ext, ext->CommandBase, {ext->HostUniqueIdHigh, ext->HostUniqueIdLow},
                       {0xFFFFFFFF, 0xFFFFFFFF}, old);
}

void DropUserEvents(EmFwDeviceExtension* ext) {
    PKEVENT* events[5] = {&ext->IoSendEvent, &ext->IoRecvEvent, &ext->SotEvent, &ext->EotEvent,
                          &ext->AbortEvent};
    for (PKEVENT* e : events) {
        if (*e) ObDereferenceObject(*e);
        *e = nullptr;
    }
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
        ext->Claimed = false;
        const NTSTATUS claim = ClaimCamera(ext);
        if (NT_SUCCESS(claim)) {
            ext->CameraOpen = true;
        } else {
            // A connection that cannot send or read is no connection: it
            // stays closed and the caller learns why.
            DropUserEvents(ext);
            result = claim == STATUS_SHARING_VIOLATION ? kOpenAlreadyOpen : kOpenDriverError;
        }
    }
    return result;
}

NTSTATUS CameraConnectionClose(EmFwDeviceExtension* ext) {
    ext->CameraOpen = false;
    NTSTATUS status = STATUS_SUCCESS;
    if (DeviceStateOf(ext) == Working && ext->Claimed) status = ReleaseCamera(ext);
    ext->Claimed = false;
    DropUserEvents(ext);
    return status;
}

}  // namespace orva::em1394

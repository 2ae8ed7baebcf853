// CvEMFW framework: driver entry and unload, the device object, the I/O
// reference count, Plug and Play, power, create, close and cleanup.
#include <cstring>

#include "kernel/em1394/emfw.h"

namespace orva::em1394 {

// Attaches a device object to a driver stack and answers its system requests; DriverEntry installs
// the dispatch table and AddDevice builds the extension that the handlers share. The OutstandingIO
// count ties them together: it rests at 1 on an idle device, requests add a reference while they
// need the device, and StopEvent and RemoveEvent signal that the count has come down to 1 and 0.
// Stop and remove handling and device power-downs wait on those events. DeviceState decides which
// requests are accepted, and WMI callbacks read and write the debug level.
std::atomic<LONG> DebugLevel{1};

namespace {

// QueryRegInfo gives WMI a pointer to this string, so its buffer has to last from DriverEntry
// until DriverUnload.
UNICODE_STRING registryPathCopy{};

const GUID kInterfaceClass{
    kEmInterfaceGuid.data1,
    kEmInterfaceGuid.data2,
    kEmInterfaceGuid.data3,
    {kEmInterfaceGuid.data4[0], kEmInterfaceGuid.data4[1], kEmInterfaceGuid.data4[2],
     kEmInterfaceGuid.data4[3], kEmInterfaceGuid.data4[4], kEmInterfaceGuid.data4[5],
     kEmInterfaceGuid.data4[6], kEmInterfaceGuid.data4[7]}};

// Keeps one step of history: the old state moves to PrevDevState before the new one is stored,
// both under StateLock. Two calls in a row lose the older state: Working, PendingStop, Stopped
// leaves PendingStop as the previous one.
void SetState(EmFwDeviceExtension* ext, ULONG state) {
    KIRQL irql;
    KeAcquireSpinLock(&ext->StateLock, &irql);
    ext->PrevDevState = ext->DeviceState.load();
    ext->DeviceState = state;
    KeReleaseSpinLock(&ext->StateLock, irql);
}

// Undoes the latest SetState when a stop or remove query is cancelled. The caller must first check
// that the matching pending state is still current, or it would bring back an unrelated state.
void RestoreState(EmFwDeviceExtension* ext) {
    KIRQL irql;
    KeAcquireSpinLock(&ext->StateLock, &irql);
    ext->DeviceState = ext->PrevDevState;
    KeReleaseSpinLock(&ext->StateLock, irql);
}

// Sets no completion routine, and the next driver reuses this stack location, so irp must not be
// touched after the call.
NTSTATUS PassDown(EmFwDeviceExtension* ext, PIRP irp) {
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(ext->TopOfStackDeviceObject, irp);
}

// STATUS_MORE_PROCESSING_REQUIRED halts completion at this driver and so gives irp back to the
// waiting thread; with STATUS_SUCCESS the request could be gone before that thread reads its
// status.
NTSTATUS SignalOnCompletion(PDEVICE_OBJECT, PIRP, PVOID context) {
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Passes irp down and waits until the lower drivers have finished it; the
// caller completes it.
NTSTATUS PassDownAndWait(EmFwDeviceExtension* ext, PIRP irp) {
    // The event lives on this stack, so the function must not return before the completion routine
    // has run. The KernelMode wait also keeps the stack resident.
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, SignalOnCompletion, &done, TRUE, TRUE, TRUE);
    NTSTATUS status = IoCallDriver(ext->TopOfStackDeviceObject, irp);
    // A status other than STATUS_PENDING means the lower drivers have already finished, so there
    // is nothing to wait for.
    if (status == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        status = irp->IoStatus.Status;
    }
    return status;
}

// Returns the status it was given instead of reading it back from irp, which may be freed once
// IoCompleteRequest has been called.
NTSTATUS Complete(PIRP irp, NTSTATUS status, ULONG_PTR information = 0) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

// Blocks until OutstandingIO is down to its base of 1. A caller with a reference of its own must
// drop it first, or it would wait for itself.
void WaitForStop(EmFwDeviceExtension* ext) {
    KeWaitForSingleObject(&ext->StopEvent, Executive, KernelMode, FALSE, nullptr);
}

// Holds one reference while the request is handled. Cases that break drop it at the end of the
// function; cases that return have already dropped it themselves.
NTSTATUS DispatchPnp(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    if (DeviceStateOf(ext) == Removed) return Complete(irp, STATUS_DELETE_PENDING);
    IoIncrement(ext);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_SUCCESS;
    switch (stack->MinorFunction) {
        case IRP_MN_START_DEVICE:
            // The lower drivers must start first. The interface is enabled and the state becomes
            // Working after they succeed; until then DispatchCreate refuses opens.
            status = PassDownAndWait(ext, irp);
            if (NT_SUCCESS(status)) {
                IoSetDeviceInterfaceState(&ext->InterfaceName, TRUE);
                SetState(ext, Working);
            }
            Complete(irp, status);
            break;
        case IRP_MN_QUERY_STOP_DEVICE:
        case IRP_MN_QUERY_REMOVE_DEVICE:
            SetState(ext, stack->MinorFunction == IRP_MN_QUERY_STOP_DEVICE ? PendingStop
                                                                           : PendingRemove);
            // On an idle device IoIncrement raised the count from 1 to 2 and cleared StopEvent;
            // this drop returns it to 1 and sets the event, so the wait ends at once. With one
            // other request running, the count goes from 3 to 2 and the wait lasts until that
            // request ends.
            IoDecrement(ext);
            WaitForStop(ext);
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(ext, irp);
        case IRP_MN_CANCEL_STOP_DEVICE:
        case IRP_MN_CANCEL_REMOVE_DEVICE: {
            const ULONG pending =
                stack->MinorFunction == IRP_MN_CANCEL_STOP_DEVICE ? PendingStop : PendingRemove;
            if (DeviceStateOf(ext) == pending) {
                irp->IoStatus.Status = STATUS_SUCCESS;
                status = PassDownAndWait(ext, irp);
                RestoreState(ext);
            }
            Complete(irp, status);
            break;
        }
        case IRP_MN_STOP_DEVICE:
            SetState(ext, Stopped);
            irp->IoStatus.Status = STATUS_SUCCESS;
            status = PassDown(ext, irp);
            break;
        case IRP_MN_SURPRISE_REMOVAL:
            SetState(ext, SurpriseRemoved);
            IoSetDeviceInterfaceState(&ext->InterfaceName, FALSE);
            StopIsochStream(ext);
            IoDecrement(ext);
            WaitForStop(ext);
            CompleteNotificationRequest(ext, kNotifyDeviceRemoved, 0);
            // IRP_MN_REMOVE_DEVICE checks for SurpriseRemoved and then skips its own free, so the
            // name is not freed twice.
            RtlFreeUnicodeString(&ext->InterfaceName);
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(ext, irp);
        case IRP_MN_REMOVE_DEVICE: {
            if (DeviceStateOf(ext) != SurpriseRemoved) {
                IoSetDeviceInterfaceState(&ext->InterfaceName, FALSE);
                RtlFreeUnicodeString(&ext->InterfaceName);
            }
            SetState(ext, Removed);
            IoWMIRegistrationControl(device, WMIREG_ACTION_DEREGISTER);
            PMBusResetNotification(ext, false);
            // Two drops: one for this request, one for the base reference set in AddDevice. On an
            // idle device the count runs 2, 1, 0, and reaching 0 sets RemoveEvent; otherwise the
            // last open request sets it.
            IoDecrement(ext);
            IoDecrement(ext);
            KeWaitForSingleObject(&ext->RemoveEvent, Executive, KernelMode, FALSE, nullptr);
            StopIsochStream(ext);
            // A connection left open by a process that ended without closing
            // it must not keep its event references or its buffer past the
            // device.
            if (ext->CameraOpen) CameraConnectionClose(ext);
            StopWorker(ext);
            CompleteNotificationRequest(ext, kNotifyDeviceRemoved, 0);
            irp->IoStatus.Status = STATUS_SUCCESS;
            // The request goes down while the lower device is still attached; detaching and
            // deleting come after. The extension is deleted with the device, so this case returns
            // here and must not reach the IoDecrement at the end.
            status = PassDown(ext, irp);
            IoDetachDevice(ext->TopOfStackDeviceObject);
            IoDeleteDevice(device);
            return status;
        }
        case IRP_MN_QUERY_CAPABILITIES: {
            PDEVICE_CAPABILITIES caps = stack->Parameters.DeviceCapabilities.Capabilities;
            if (caps->Version == 0 || caps->Size < sizeof(DEVICE_CAPABILITIES)) {
                status = Complete(irp, STATUS_UNSUCCESSFUL);
                break;
            }
            caps->Removable = TRUE;
            caps->SurpriseRemovalOK = FALSE;
            status = PassDownAndWait(ext, irp);
            // The copy keeps the power map that SystemPowerDone indexes by system state. The two
            // flags are set again because lower drivers may have overwritten them.
            ext->DeviceCapabilities = *caps;
            caps->Removable = TRUE;
            caps->SurpriseRemovalOK = FALSE;
            Complete(irp, status);
            break;
        }
        default:
            status = PassDown(ext, irp);
            break;
    }
    IoDecrement(ext);
    return status;
}

// --- power ---------------------------------------------------------------------

// The device state of a set request that finished below: recorded and
// reported on success. Ends the request's power handling.
NTSTATUS DeviceSetDone(PDEVICE_OBJECT device, PIRP irp, PVOID) {
    EmFwDeviceExtension* ext = Ext(device);
    if (NT_SUCCESS(irp->IoStatus.Status)) {
        PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
        // Recorded after the lower drivers have finished, so DispatchPower compares later requests
        // with a state that was reached, not just asked for.
        ext->DevPower = stack->Parameters.Power.State.DeviceState;
        PoSetPowerState(device, DevicePowerState, stack->Parameters.Power.State);
    }
    PoStartNextPowerIrp(irp);
    // Balances the reference taken in DispatchPower, or taken again in PowerDownAfterIo. It lasts
    // until here because the request outlives the dispatch call.
    IoDecrement(ext);
    return STATUS_SUCCESS;
}

// A device query that finished below.
NTSTATUS DeviceQueryDone(PDEVICE_OBJECT device, PIRP irp, PVOID) {
    PoStartNextPowerIrp(irp);
    IoDecrement(Ext(device));
    return STATUS_SUCCESS;
}

// Passes a device power request down (the caller marked it pending).
void PassDevicePowerDown(EmFwDeviceExtension* ext, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(
        irp, stack->MinorFunction == IRP_MN_SET_POWER ? DeviceSetDone : DeviceQueryDone, nullptr,
        TRUE, TRUE, TRUE);
    PoCallDriver(ext->TopOfStackDeviceObject, irp);
}

// Carries the request to the worker thread: PassDownAfterIo allocates it, PowerDownAfterIo frees
// it along with the work item.
struct PowerDownWait {
    PIO_WORKITEM item;
    PIRP irp;
};

// In a work item: waits until no other I/O runs, then passes the request on.
void PowerDownAfterIo(PDEVICE_OBJECT device, PVOID context) {
    auto* wait = static_cast<PowerDownWait*>(context);
    EmFwDeviceExtension* ext = Ext(device);
    PIRP irp = wait->irp;
    IoFreeWorkItem(wait->item);
    ExFreePoolWithTag(wait, kPoolTag);
    // This request's own reference is not "other I/O": it is dropped for the
    // wait and taken again for the send.
    IoDecrement(ext);
    KeWaitForSingleObject(&ext->StopEvent, Executive, KernelMode, FALSE, nullptr);
    IoIncrement(ext);
    PassDevicePowerDown(ext, irp);
}

// Moves the wait to a system worker thread, so that DispatchPower can return STATUS_PENDING at
// once instead of blocking.
void PassDownAfterIo(EmFwDeviceExtension* ext, PIRP irp) {
    auto* wait = static_cast<PowerDownWait*>(
        ExAllocatePoolWithTag(NonPagedPool, sizeof(PowerDownWait), kPoolTag));
    // The work item is requested only if the first allocation worked, so a null item stands for
    // either failure.
    PIO_WORKITEM item = wait ? IoAllocateWorkItem(ext->FunctionalDeviceObject) : nullptr;
    if (item == nullptr) {
        // Without a work item the request goes down at once.
        if (wait) ExFreePoolWithTag(wait, kPoolTag);
        PassDevicePowerDown(ext, irp);
        return;
    }
    wait->item = item;
    wait->irp = irp;
    IoQueueWorkItem(item, PowerDownAfterIo, DelayedWorkQueue, wait);
}

// The device request asked for a system request has finished: the system
// request takes its status.
void DevicePowerDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK ioStatus) {
    // The system request has been on hold since SystemPowerDone returned
    // STATUS_MORE_PROCESSING_REQUIRED, so it has to be completed here. There is no reference to
    // drop, as SystemPowerDone gave it up earlier.
    auto* systemIrp = static_cast<PIRP>(context);
    systemIrp->IoStatus.Status = ioStatus->Status;
    PoStartNextPowerIrp(systemIrp);
    IoCompleteRequest(systemIrp, IO_NO_INCREMENT);
}

// Runs once the lower drivers have handled a system power request, and asks for a device request
// of the same kind, set or query. The system request stays open until DevicePowerDone. If the
// lower drivers failed it, no device request is made and completion goes on.
NTSTATUS SystemPowerDone(PDEVICE_OBJECT device, PIRP irp, PVOID) {
    EmFwDeviceExtension* ext = Ext(device);
    if (!NT_SUCCESS(irp->IoStatus.Status)) {
        PoStartNextPowerIrp(irp);
        IoDecrement(ext);
        return STATUS_SUCCESS;
    }
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const SYSTEM_POWER_STATE system = stack->Parameters.Power.State.SystemState;
    if (stack->MinorFunction == IRP_MN_SET_POWER) ext->SysPower = system;
    POWER_STATE state;
    // The map has one entry per system state, and the bound keeps the index inside it. If S3 has
    // no entry, for example, the code below asks for D3.
    state.DeviceState = system < PowerSystemMaximum ? ext->DeviceCapabilities.DeviceState[system]
                                                    : PowerDeviceUnspecified;
    // A map without an entry: working means D0, any sleep D3.
    if (state.DeviceState == PowerDeviceUnspecified)
        state.DeviceState = system == PowerSystemWorking ? PowerDeviceD0 : PowerDeviceD3;
    // The device request holds a reference of its own; the system request
    // hands its reference over to it, so that a power-down waiting for other
    // I/O to end does not wait for the request that asked for it.
    IoDecrement(ext);
    const NTSTATUS status =
        PoRequestPowerIrp(device, stack->MinorFunction, state, DevicePowerDone, irp, nullptr);
    // PoRequestPowerIrp reports success as STATUS_PENDING, which passes NT_SUCCESS. On failure
    // DevicePowerDone will not run, so the error is stored and completion of the system request is
    // allowed to continue.
    if (!NT_SUCCESS(status)) {
        irp->IoStatus.Status = status;
        PoStartNextPowerIrp(irp);
        return STATUS_SUCCESS;
    }
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS DispatchPower(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    const ULONG state = DeviceStateOf(ext);
    if (state == Removed) {
        PoStartNextPowerIrp(irp);
        return Complete(irp, STATUS_DELETE_PENDING);
    }
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const UCHAR minor = stack->MinorFunction;
    // These requests go straight down without a reference, since they get no completion routine
    // that could drop it.
    if (state == NotStarted || (minor != IRP_MN_SET_POWER && minor != IRP_MN_QUERY_POWER)) {
        PoStartNextPowerIrp(irp);
        IoSkipCurrentIrpStackLocation(irp);
        return PoCallDriver(ext->TopOfStackDeviceObject, irp);
    }
    IoIncrement(ext);
    // Marked before sending, because the request may complete on another thread before this
    // function returns. The paths below must therefore return STATUS_PENDING.
    IoMarkIrpPending(irp);
    if (stack->Parameters.Power.Type == SystemPowerState) {
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, SystemPowerDone, nullptr, TRUE, TRUE, TRUE);
        PoCallDriver(ext->TopOfStackDeviceObject, irp);
        return STATUS_PENDING;
    }
    const DEVICE_POWER_STATE target = stack->Parameters.Power.State.DeviceState;
    const DEVICE_POWER_STATE now = ext->DevPower;
    // Device states count upward as power falls: D0 is 1, D3 is 4. A set request waits for other
    // I/O when it leaves D0, so D0 to D3 waits but D2 to D3 and D3 to D0 do not. A query waits
    // when its target is the present state or a lower-powered one, so D0 asked for in D0 waits
    // too.
    const bool waitForIo = minor == IRP_MN_QUERY_POWER
                               ? target >= now
                               : now == PowerDeviceD0 && target > PowerDeviceD0;
    if (waitForIo)
        PassDownAfterIo(ext, irp);
    else
        PassDevicePowerDown(ext, irp);
    return STATUS_PENDING;
}

// A position in this list is the guidIndex that the callbacks receive, hence their tests against
// 0. AddDevice sets GuidCount separately, and the two must agree.
WMIGUIDREGINFO debugLevelGuids[] = {{&kDebugLevelBlock, 1, 0}};

NTSTATUS QueryRegInfo(PDEVICE_OBJECT device, ULONG* regFlags, PUNICODE_STRING,
                      PUNICODE_STRING* registryPath, PUNICODE_STRING mofResourceName,
                      PDEVICE_OBJECT* pdo) {
    *regFlags = WMIREG_FLAG_INSTANCE_PDO;
    *registryPath = &registryPathCopy;
    // UNICODE_STRING lengths are in bytes: Length leaves out the two-byte terminator,
    // MaximumLength includes it.
    const USHORT bytes = static_cast<USHORT>(sizeof kMofResourceName - sizeof(char16_t));
    mofResourceName->Buffer = const_cast<PWCH>(reinterpret_cast<const WCHAR*>(kMofResourceName));
    mofResourceName->Length = bytes;
    mofResourceName->MaximumLength = static_cast<USHORT>(sizeof kMofResourceName);
    *pdo = Ext(device)->PhysicalDeviceObject;
    return STATUS_SUCCESS;
}

NTSTATUS QueryDataBlock(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex, ULONG, ULONG,
                        ULONG* instanceLengths, ULONG bufferAvail, UCHAR* buffer) {
    if (guidIndex != 0) return WmiCompleteRequest(device, irp, STATUS_WMI_GUID_NOT_FOUND, 0, 0);
    constexpr USHORT textBytes = sizeof kDebugLevelText;
    // The block is packed: the level in bytes 0 to 3, the text's byte count in 4 and 5, the text
    // from byte 6. A 20-byte text would make it 26 bytes. A buffer that is too small gets this
    // size back with the error.
    constexpr ULONG size = 6 + textBytes;
    if (bufferAvail < size)
        return WmiCompleteRequest(device, irp, STATUS_BUFFER_TOO_SMALL, size, 0);
    const LONG level = DebugLevel;
    std::memcpy(buffer, &level, 4);
    std::memcpy(buffer + 4, &textBytes, 2);
    std::memcpy(buffer + 6, kDebugLevelText, textBytes);
    *instanceLengths = size;
    return WmiCompleteRequest(device, irp, STATUS_SUCCESS, size, 0);
}

// Accepts exactly the four bytes of the level, not the text that a query also returns. Input of
// another size leaves DebugLevel unchanged.
NTSTATUS SetDataBlock(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex, ULONG, ULONG bufferSize,
                      UCHAR* buffer) {
    NTSTATUS status = STATUS_SUCCESS;
    if (guidIndex != 0) {
        status = STATUS_WMI_GUID_NOT_FOUND;
    } else if (bufferSize != 4) {
        status = STATUS_INFO_LENGTH_MISMATCH;
    } else {
        LONG level;
        std::memcpy(&level, buffer, 4);
        DebugLevel = level;
    }
    return WmiCompleteRequest(device, irp, status, 0, 0);
}

// WMI numbers data items from 1, so item 1 is the level; other items are refused as read-only.
NTSTATUS SetDataItem(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex, ULONG, ULONG itemId,
                     ULONG bufferSize, UCHAR* buffer) {
    NTSTATUS status = STATUS_SUCCESS;
    if (guidIndex != 0) {
        status = STATUS_WMI_GUID_NOT_FOUND;
    } else if (itemId != 1) {
        status = STATUS_WMI_READ_ONLY;
    } else if (bufferSize != 4) {
        status = STATUS_INFO_LENGTH_MISMATCH;
    } else {
        LONG level;
        std::memcpy(&level, buffer, 4);
        DebugLevel = level;
    }
    return WmiCompleteRequest(device, irp, status, 0, 0);
}

NTSTATUS DispatchSystemControl(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    if (DeviceStateOf(ext) == Removed) return Complete(irp, STATUS_DELETE_PENDING);
    IoIncrement(ext);
    SYSCTL_IRP_DISPOSITION disposition = IrpForward;
    NTSTATUS status = WmiSystemControl(&ext->WmiLibInfo, device, irp, &disposition);
    // WMILIB reports who must finish the request. IrpProcessed means it is already completed and
    // must not be touched, IrpNotCompleted leaves the completion to this code, and the remaining
    // values mean that it is for another driver.
    switch (disposition) {
        case IrpProcessed:
            break;
        case IrpNotCompleted:
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            break;
        default:
            status = PassDown(ext, irp);
            break;
    }
    IoDecrement(ext);
    return status;
}

// Gives the file a context that holds its CleanedUp mark. States other than Working refuse opens,
// so a pending stop or removal gets no new files. The handle count rises last, because a failed
// create is not followed by a close.
NTSTATUS DispatchCreate(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    if (DeviceStateOf(ext) != Working) return Complete(irp, STATUS_INVALID_DEVICE_STATE);
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    if (file == nullptr) return Complete(irp, STATUS_INVALID_PARAMETER);
    void* memory = ExAllocatePoolWithTag(NonPagedPool, sizeof(EmFwFileContext), kPoolTag);
    if (memory == nullptr) return Complete(irp, STATUS_INSUFFICIENT_RESOURCES);
    file->FsContext = new (memory) EmFwFileContext{};
    ++ext->OpenHandleCount;
    return Complete(irp, STATUS_SUCCESS);
}

NTSTATUS DispatchClose(PDEVICE_OBJECT device, PIRP irp) {
    // Close comes once no request of the file is left, so its context goes.
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    if (file != nullptr && file->FsContext != nullptr) {
        auto* context = static_cast<EmFwFileContext*>(file->FsContext);
        // The context was built with placement new in pool memory, so it needs an explicit
        // destructor call and a pool free; delete would use the wrong allocator.
        context->~EmFwFileContext();
        ExFreePoolWithTag(context, kPoolTag);
        file->FsContext = nullptr;
    }
    --Ext(device)->OpenHandleCount;
    return Complete(irp, STATUS_SUCCESS);
}

// Runs when the file's last handle is closed, while requests of the file may still be pending.
// That is why the context is only marked here and freed later in DispatchClose.
NTSTATUS DispatchCleanup(PDEVICE_OBJECT device, PIRP irp) {
    EmFwDeviceExtension* ext = Ext(device);
    IoIncrement(ext);
    PFILE_OBJECT file = IoGetCurrentIrpStackLocation(irp)->FileObject;
    // Marked before the slot is emptied: a notification request of this file
    // that arrives later sees the mark and ends cancelled.
    if (file != nullptr && file->FsContext != nullptr)
        static_cast<EmFwFileContext*>(file->FsContext)->CleanedUp.store(true);
    CompleteNotificationRequest(ext, 0, NOTIFICATION_STATUS_CANCELLED);
    {
        // The buffer that this file armed by pointer goes with it.
        BufferGateHold gate(ext);
        if (file != nullptr && ext->BufferLocked && ext->LargeBufferOwner == file) {
            // The stream stops before its buffer is freed. The enclosing block ends the gate
            // object's life before the request is completed.
            StopIsochStream(ext);
            FreeImageBuffer(ext);
        }
    }
    Complete(irp, STATUS_SUCCESS);
    IoDecrement(ext);
    return STATUS_SUCCESS;
}

// Each failure path undoes the steps taken so far: WMI registration, attachment, interface name,
// worker. A new step needs its cleanup in the paths that follow it.
NTSTATUS AddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status =
        IoCreateDevice(driver, sizeof(EmFwDeviceExtension), nullptr, FILE_DEVICE_UNKNOWN,
                       FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    device->Flags |= DO_DIRECT_IO;
    auto* ext = new (device->DeviceExtension) EmFwDeviceExtension{};
    ext->FunctionalDeviceObject = device;
    ext->PhysicalDeviceObject = pdo;
    ext->DeviceState = NotStarted;
    ext->PrevDevState = NotStarted;
    // The base reference stands for the device itself until IRP_MN_REMOVE_DEVICE drops it.
    // StopEvent starts signalled to match a count of 1, and RemoveEvent starts clear.
    ext->OutstandingIO = 1;
    KeInitializeSpinLock(&ext->StateLock);
    KeInitializeSpinLock(&ext->IoCountLock);
    KeInitializeEvent(&ext->RemoveEvent, NotificationEvent, FALSE);
    KeInitializeEvent(&ext->StopEvent, NotificationEvent, TRUE);

    ext->WmiLibInfo.GuidCount = 1;
    ext->WmiLibInfo.GuidList = debugLevelGuids;
    ext->WmiLibInfo.QueryWmiRegInfo = QueryRegInfo;
    ext->WmiLibInfo.QueryWmiDataBlock = QueryDataBlock;
    ext->WmiLibInfo.SetWmiDataBlock = SetDataBlock;
    ext->WmiLibInfo.SetWmiDataItem = SetDataItem;
    IoWMIRegistrationControl(device, WMIREG_ACTION_REGISTER);
    if (pdo->Flags & DO_POWER_PAGABLE) device->Flags |= DO_POWER_PAGABLE;
    ext->SysPower = PowerSystemWorking;
    ext->DevPower = PowerDeviceD0;
    POWER_STATE d0;
    d0.DeviceState = PowerDeviceD0;
    PoSetPowerState(device, DevicePowerState, d0);

    ext->TopOfStackDeviceObject = IoAttachDeviceToDeviceStack(device, pdo);
    if (ext->TopOfStackDeviceObject == nullptr) {
        IoWMIRegistrationControl(device, WMIREG_ACTION_DEREGISTER);
        IoDeleteDevice(device);
        return STATUS_NO_SUCH_DEVICE;
    }
    status = IoRegisterDeviceInterface(pdo, &kInterfaceClass, nullptr, &ext->InterfaceName);
    if (!NT_SUCCESS(status)) {
        IoWMIRegistrationControl(device, WMIREG_ACTION_DEREGISTER);
        IoDetachDevice(ext->TopOfStackDeviceObject);
        IoDeleteDevice(device);
        return status;
    }
    ext->ImageStatus = 0;
    ext->NotificationRequest = nullptr;
    ext->ChannelA = ext->ChannelB = 0xFF;
    ext->LastPaddingSent = -1;
    status = StartWorker(ext);
    if (NT_SUCCESS(status)) {
        status = PMBusResetNotification(ext, true);
        if (!NT_SUCCESS(status)) StopWorker(ext);
    }
    if (!NT_SUCCESS(status)) {
        IoWMIRegistrationControl(device, WMIREG_ACTION_DEREGISTER);
        RtlFreeUnicodeString(&ext->InterfaceName);
        IoDetachDevice(ext->TopOfStackDeviceObject);
        IoDeleteDevice(device);
        return status;
    }
    // Cleared last, since the I/O manager refuses opens of the device while this flag is set.
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

void DriverUnload(PDRIVER_OBJECT) {
    if (registryPathCopy.Buffer) ExFreePoolWithTag(registryPathCopy.Buffer, kPoolTag);
    registryPathCopy = UNICODE_STRING{};
}

NTSTATUS DriverEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    // The caller's string is valid only during DriverEntry, so it is copied. Lengths are in bytes:
    // a 40-byte path gets a zeroed 42-byte buffer, which leaves a terminator after the text. A
    // null path gives length 0 and a 2-byte buffer.
    const USHORT length = registryPath ? registryPath->Length : 0;
    registryPathCopy.MaximumLength = static_cast<USHORT>(length + sizeof(WCHAR));
    registryPathCopy.Length = length;
    registryPathCopy.Buffer = static_cast<PWCH>(
        ExAllocatePoolWithTag(PagedPool, registryPathCopy.MaximumLength, kPoolTag));
    if (registryPathCopy.Buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    std::memset(registryPathCopy.Buffer, 0, registryPathCopy.MaximumLength);
    if (length) std::memcpy(registryPathCopy.Buffer, registryPath->Buffer, length);

    driver->DriverUnload = DriverUnload;
    driver->DriverExtension->AddDevice = AddDevice;
    driver->MajorFunction[IRP_MJ_CREATE] = DispatchCreate;
    driver->MajorFunction[IRP_MJ_CLOSE] = DispatchClose;
    driver->MajorFunction[IRP_MJ_READ] = DispatchRead;
    driver->MajorFunction[IRP_MJ_WRITE] = DispatchWrite;
    driver->MajorFunction[IRP_MJ_CLEANUP] = DispatchCleanup;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = DispatchDeviceControl;
    driver->MajorFunction[IRP_MJ_POWER] = DispatchPower;
    driver->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = DispatchSystemControl;
    driver->MajorFunction[IRP_MJ_PNP] = DispatchPnp;
    return STATUS_SUCCESS;
}

}  // namespace

// Plug and Play loads the driver for every node with the EM unit directory.
const DriverRegistration& EmFwDriver() {
    // Constructed on the first call, so it is ready even when another static initializer asks for
    // it early.
    static const DriverRegistration registration("CvEMFW", DriverEntry, {kEmUnitHardwareId});
    return registration;
}

namespace {
// Exists for its initializer, which calls EmFwDriver during static initialization and so creates
// the registration.
[[maybe_unused]] const DriverRegistration& registered = EmFwDriver();
}  // namespace

EmFwDeviceExtension* Ext(PDEVICE_OBJECT device) {
    return static_cast<EmFwDeviceExtension*>(device->DeviceExtension);
}

ULONG DeviceStateOf(EmFwDeviceExtension* ext) { return ext->DeviceState.load(); }

// A missing file or context counts as not cleaned up; otherwise this reads the mark that
// DispatchCleanup sets.
bool FileCleanedUp(PFILE_OBJECT file) {
    if (file == nullptr || file->FsContext == nullptr) return false;
    return static_cast<EmFwFileContext*>(file->FsContext)->CleanedUp.load();
}

// A step from 1 to 2 is the first request on an idle device, so StopEvent is cleared then. Count
// and event change under one lock; otherwise a decrement on another thread could leave the event
// set while a request runs.
void IoIncrement(EmFwDeviceExtension* ext) {
    KIRQL irql;
    KeAcquireSpinLock(&ext->IoCountLock, &irql);
    if (++ext->OutstandingIO == 2) KeClearEvent(&ext->StopEvent);
    KeReleaseSpinLock(&ext->IoCountLock, irql);
}

// Each call must match one IoIncrement, apart from the extra one in IRP_MN_REMOVE_DEVICE that
// gives up the base reference. Both are notification events and stay set, so a waiter that arrives
// late still gets through.
void IoDecrement(EmFwDeviceExtension* ext) {
    KIRQL irql;
    KeAcquireSpinLock(&ext->IoCountLock, &irql);
    const LONG count = --ext->OutstandingIO;
    if (count == 1) KeSetEvent(&ext->StopEvent, IO_NO_INCREMENT, FALSE);
    if (count == 0) KeSetEvent(&ext->RemoveEvent, IO_NO_INCREMENT, FALSE);
    KeReleaseSpinLock(&ext->IoCountLock, irql);
}

}  // namespace orva::em1394

#include "platform/wdm/tests/echo_driver.h"
#include "platform/wdm/tests/driver_support.h"

#include <cstring>
#include <string>

#include "platform/wdm/tests/trace.h"

namespace orva::wdm::testing {
namespace {

constexpr ULONG kTag = MakeTag("Echo");

struct EchoExtension {
    PDEVICE_OBJECT self;
    PDEVICE_OBJECT lower;
    PDEVICE_OBJECT pdo;
    UNICODE_STRING link;
    KSPIN_LOCK lock;
    PIRP pended;  // guarded by lock
    std::uint8_t stored[256];
    ULONG storedLength;
    PIO_WORKITEM workItem;
    KEVENT workDone;
    LONG workRuns;
    PKTHREAD thread;
    KEVENT threadStop;
    LONG threadTicks;
    KTIMER timer;
    KDPC timerDpc;
    LONG timerFires;
    DEVICE_CAPABILITIES capabilities;
    PMDL keptMdl;
    LONG openHandles;
    WMIGUIDREGINFO wmiGuids[1];
    WMILIB_CONTEXT wmi;
};

// Driver-wide: the registry path given at entry and the WMI debug level.
UNICODE_STRING gRegistryPath;
LONG gDebugLevel = 1;

EchoExtension* Ext(PDEVICE_OBJECT device) {
    return static_cast<EchoExtension*>(device->DeviceExtension);
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
    KeSetEvent(static_cast<PKEVENT>(context), 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// Sends irp down and waits for the lower drivers; the IRP is ours again after.
NTSTATUS ForwardAndWait(PDEVICE_OBJECT lower, PIRP irp) {
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, SignalDone, &done, TRUE, TRUE, TRUE);
    if (IoCallDriver(lower, irp) == STATUS_PENDING) {
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
    }
    return irp->IoStatus.Status;
}

void TimerDpc(PKDPC, PVOID context, PVOID, PVOID) {
    InterlockedIncrement(&static_cast<EchoExtension*>(context)->timerFires);
}

void WorkRoutine(PDEVICE_OBJECT device, PVOID) {
    EchoExtension* ext = Ext(device);
    InterlockedIncrement(&ext->workRuns);
    KeSetEvent(&ext->workDone, 0, FALSE);
}

void ThreadRoutine(PVOID context) {
    auto* ext = static_cast<EchoExtension*>(context);
    LARGE_INTEGER tick{-10 * 1000 * 10};  // 10 ms
    while (KeWaitForSingleObject(&ext->threadStop, Executive, KernelMode, FALSE, &tick) ==
           STATUS_TIMEOUT) {
        InterlockedIncrement(&ext->threadTicks);
    }
    PsTerminateSystemThread(STATUS_SUCCESS);
}

// Called with the cancel spin lock held, which it releases.
void CancelPended(PDEVICE_OBJECT device, PIRP irp) RELEASE(IoCancelSpinLock) {
    EchoExtension* ext = Ext(device);
    IoReleaseCancelSpinLock(irp->CancelIrql);
    {
        SpinLockHold hold(ext->lock);
        if (ext->pended == irp) ext->pended = nullptr;
    }
    Trace::Get().Add("echo:cancelled");
    CompleteIrp(irp, STATUS_CANCELLED);
}

// The internal request of the filter: completed from a work item.
struct LaterContext {
    PIRP irp;
    PIO_WORKITEM item;
};

void CompleteLater(PDEVICE_OBJECT, PVOID context) {
    auto* later = static_cast<LaterContext*>(context);
    PIRP irp = later->irp;
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG n = std::min(stack->Parameters.DeviceIoControl.InputBufferLength,
                             stack->Parameters.DeviceIoControl.OutputBufferLength);
    IoFreeWorkItem(later->item);
    ExFreePoolWithTag(later, kTag);
    CompleteIrp(irp, STATUS_SUCCESS, n);
}

NTSTATUS EchoInternal(PDEVICE_OBJECT device, PIRP irp) {
    if (IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode !=
        kInternalEchoLater) {
        return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
    auto* later =
        static_cast<LaterContext*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(LaterContext), kTag));
    later->irp = irp;
    later->item = IoAllocateWorkItem(device);
    IoMarkIrpPending(irp);
    IoQueueWorkItem(later->item, CompleteLater, DelayedWorkQueue, later);
    return STATUS_PENDING;
}

NTSTATUS EchoControl(PDEVICE_OBJECT device, PIRP irp) {
    EchoExtension* ext = Ext(device);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
    const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
    auto* system = static_cast<std::uint8_t*>(irp->AssociatedIrp.SystemBuffer);
    Trace::Get().Add("echo:control");
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
        case kEchoBuffered:
        case kFilterHold: {
            const ULONG n = std::min(in, out);
            return CompleteIrp(irp, STATUS_SUCCESS, n);  // the input already lies in the buffer
        }
        case kEchoInDirect:
        case kEchoOutDirect: {
            if (irp->MdlAddress == nullptr) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            auto* target = static_cast<std::uint8_t*>(
                MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority));
            if (target == nullptr) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES);
            const ULONG n = std::min(in, MmGetMdlByteCount(irp->MdlAddress));
            std::memcpy(target, system, n);
            return CompleteIrp(irp, STATUS_SUCCESS, n);
        }
        case kEchoNeither: {
            const ULONG n = std::min(in, out);
            std::uint8_t copy[256];
            if (n > sizeof copy) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            try {
                ProbeForRead(stack->Parameters.DeviceIoControl.Type3InputBuffer, in, 1);
                ProbeForWrite(irp->UserBuffer, out, 1);
                CopyFromUserMemory(copy, stack->Parameters.DeviceIoControl.Type3InputBuffer, n);
                CopyToUserMemory(irp->UserBuffer, copy, n);
            } catch (const StructuredException& e) {
                return CompleteIrp(irp, e.code);
            }
            return CompleteIrp(irp, STATUS_SUCCESS, n);
        }
        case kReadAccessOnly:
            if (out < 4) return CompleteIrp(irp, STATUS_BUFFER_TOO_SMALL);
            std::memset(system, 0x5A, 4);
            return CompleteIrp(irp, STATUS_SUCCESS, 4);
        case kPend: {
            KIRQL old;
            KeAcquireSpinLock(&ext->lock, &old);
            if (ext->pended != nullptr) {
                KeReleaseSpinLock(&ext->lock, old);
                return CompleteIrp(irp, STATUS_DEVICE_NOT_READY);
            }
            ext->pended = irp;
            IoMarkIrpPending(irp);
            IoSetCancelRoutine(irp, CancelPended);
            KeReleaseSpinLock(&ext->lock, old);
            return STATUS_PENDING;
        }
        case kCompletePended: {
            PIRP pended = nullptr;
            {
                SpinLockHold hold(ext->lock);
                pended = ext->pended;
                if (pended != nullptr && IoSetCancelRoutine(pended, nullptr) != nullptr) {
                    ext->pended = nullptr;
                } else {
                    pended = nullptr;  // being cancelled
                }
            }
            if (pended == nullptr) return CompleteIrp(irp, STATUS_UNSUCCESSFUL);
            PIO_STACK_LOCATION ps = IoGetCurrentIrpStackLocation(pended);
            const ULONG n = std::min(in, ps->Parameters.DeviceIoControl.OutputBufferLength);
            std::memcpy(pended->AssociatedIrp.SystemBuffer, system, n);
            CompleteIrp(pended, STATUS_SUCCESS, n);
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kSetUserEvent: {
            if (in < 4) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            std::uint32_t handle;
            std::memcpy(&handle, system, 4);
            PVOID event = nullptr;
            const NTSTATUS status = ObReferenceObjectByHandle(
                handle, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &event, nullptr);
            if (!NT_SUCCESS(status)) return CompleteIrp(irp, status);
            KeSetEvent(static_cast<PKEVENT>(event), 0, FALSE);
            ObDereferenceObject(event);
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kRunWorkItem: {
            KeClearEvent(&ext->workDone);
            IoQueueWorkItem(ext->workItem, WorkRoutine, DelayedWorkQueue, nullptr);
            KeWaitForSingleObject(&ext->workDone, Executive, KernelMode, FALSE, nullptr);
            if (out < 4) return CompleteIrp(irp, STATUS_SUCCESS);
            const LONG runs = InterlockedExchangeAdd(&ext->workRuns, 0);
            std::memcpy(system, &runs, 4);
            return CompleteIrp(irp, STATUS_SUCCESS, 4);
        }
        case kStartTimer: {
            if (in < 8) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            LARGE_INTEGER due;
            std::memcpy(&due.QuadPart, system, 8);
            KeSetTimer(&ext->timer, due, &ext->timerDpc);
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kCounters: {
            if (out < 8) return CompleteIrp(irp, STATUS_BUFFER_TOO_SMALL);
            const LONG values[2] = {InterlockedExchangeAdd(&ext->timerFires, 0),
                                    InterlockedExchangeAdd(&ext->threadTicks, 0)};
            std::memcpy(system, values, 8);
            return CompleteIrp(irp, STATUS_SUCCESS, 8);
        }
        case kWaitTimeout: {
            KEVENT never;
            KeInitializeEvent(&never, NotificationEvent, FALSE);
            LARGE_INTEGER timeout{-50 * 10000};
            const NTSTATUS status =
                KeWaitForSingleObject(&never, Executive, KernelMode, FALSE, &timeout);
            const std::uint32_t timedOut = status == STATUS_TIMEOUT ? 1 : 0;
            if (out >= 4) std::memcpy(system, &timedOut, 4);
            return CompleteIrp(irp, STATUS_SUCCESS, out >= 4 ? 4 : 0);
        }
        case kLockAndKeep:
            return LockOutputAndKeep(irp, &ext->keptMdl);
        case kCopyFromAddress: {
            if (in < 8) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            std::uint32_t words[2];
            std::memcpy(words, system, 8);
            const ULONG n = std::min(words[1], out);
            std::uint8_t copy[256];
            if (n > sizeof copy) return CompleteIrp(irp, STATUS_INVALID_PARAMETER);
            try {
                CopyFromUserMemory(copy, UserAddress{words[0]}, n);
            } catch (const StructuredException& e) {
                return CompleteIrp(irp, e.code);
            }
            std::memcpy(system, copy, n);
            return CompleteIrp(irp, STATUS_SUCCESS, n);
        }
        case kUnlock:
            ReleaseKept(&ext->keptMdl);
            return CompleteIrp(irp, STATUS_SUCCESS);
        default:
            return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS EchoCreate(PDEVICE_OBJECT device, PIRP irp) {
    Trace::Get().Add("echo:create");
    InterlockedIncrement(&Ext(device)->openHandles);
    return CompleteIrp(irp, STATUS_SUCCESS);
}

NTSTATUS EchoCleanup(PDEVICE_OBJECT, PIRP irp) {
    Trace::Get().Add("echo:cleanup");
    return CompleteIrp(irp, STATUS_SUCCESS);
}

NTSTATUS EchoClose(PDEVICE_OBJECT device, PIRP irp) {
    Trace::Get().Add("echo:close");
    InterlockedDecrement(&Ext(device)->openHandles);
    return CompleteIrp(irp, STATUS_SUCCESS);
}

NTSTATUS EchoReadWrite(PDEVICE_OBJECT device, PIRP irp) {
    EchoExtension* ext = Ext(device);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const ULONG length = stack->Parameters.Read.Length;
    if (length == 0) return CompleteIrp(irp, STATUS_SUCCESS);
    auto* data = static_cast<std::uint8_t*>(
        MmGetSystemAddressForMdlSafe(irp->MdlAddress, NormalPagePriority));
    if (data == nullptr) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES);
    if (stack->MajorFunction == IRP_MJ_WRITE) {
        ext->storedLength = std::min<ULONG>(length, sizeof ext->stored);
        std::memcpy(ext->stored, data, ext->storedLength);
        return CompleteIrp(irp, STATUS_SUCCESS, ext->storedLength);
    }
    const ULONG n = std::min(length, ext->storedLength);
    std::memcpy(data, ext->stored, n);
    return CompleteIrp(irp, STATUS_SUCCESS, n);
}

void StopDeviceWork(EchoExtension* ext) {
    if (ext->thread != nullptr) {
        KeSetEvent(&ext->threadStop, 0, FALSE);
        KeWaitForSingleObject(ext->thread, Executive, KernelMode, FALSE, nullptr);
        ObDereferenceObject(ext->thread);
        ext->thread = nullptr;
    }
    KeCancelTimer(&ext->timer);
    KeRemoveQueueDpc(&ext->timerDpc);
    if (ext->workItem != nullptr) {
        IoFreeWorkItem(ext->workItem);
        ext->workItem = nullptr;
    }
}

NTSTATUS EchoPnp(PDEVICE_OBJECT device, PIRP irp) {
    EchoExtension* ext = Ext(device);
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    Trace::Get().Add("echo:pnp:" + std::to_string(minor));
    switch (minor) {
        case IRP_MN_START_DEVICE: {
            NTSTATUS status = ForwardAndWait(ext->lower, irp);
            if (NT_SUCCESS(status)) status = IoSetDeviceInterfaceState(&ext->link, TRUE);
            return CompleteIrp(irp, status);
        }
        case IRP_MN_QUERY_CAPABILITIES: {
            NTSTATUS status = ForwardAndWait(ext->lower, irp);
            if (NT_SUCCESS(status)) {
                ext->capabilities =
                    *IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceCapabilities.Capabilities;
            }
            return CompleteIrp(irp, status);
        }
        case IRP_MN_SURPRISE_REMOVAL:
            IoSetDeviceInterfaceState(&ext->link, FALSE);
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(ext->lower, irp);
        case IRP_MN_REMOVE_DEVICE: {
            IoSetDeviceInterfaceState(&ext->link, FALSE);
            RtlFreeUnicodeString(&ext->link);
            IoWMIRegistrationControl(device, WMIREG_ACTION_DEREGISTER);
            StopDeviceWork(ext);
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassRemovalDownAndDelete(device, ext->lower, irp);
        }
        case IRP_MN_QUERY_STOP_DEVICE:
        case IRP_MN_CANCEL_STOP_DEVICE:
        case IRP_MN_STOP_DEVICE:
        case IRP_MN_QUERY_REMOVE_DEVICE:
        case IRP_MN_CANCEL_REMOVE_DEVICE:
            irp->IoStatus.Status = STATUS_SUCCESS;
            return PassDown(ext->lower, irp);
        default:
            return PassDown(ext->lower, irp);
    }
}

void DevicePowerDone(PDEVICE_OBJECT, UCHAR, POWER_STATE, PVOID context, PIO_STATUS_BLOCK status) {
    auto* systemIrp = static_cast<PIRP>(context);
    systemIrp->IoStatus.Status = status->Status;
    PoStartNextPowerIrp(systemIrp);
    IoCompleteRequest(systemIrp, IO_NO_INCREMENT);
}

NTSTATUS SystemPowerDone(PDEVICE_OBJECT device, PIRP irp, PVOID) {
    if (!NT_SUCCESS(irp->IoStatus.Status)) {
        PoStartNextPowerIrp(irp);
        return STATUS_SUCCESS;
    }
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    POWER_STATE state;
    state.DeviceState =
        Ext(device)->capabilities.DeviceState[stack->Parameters.Power.State.SystemState];
    PoRequestPowerIrp(device, stack->MinorFunction, state, DevicePowerDone, irp, nullptr);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

std::string PowerEntry(const char* who, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    const bool system = stack->Parameters.Power.Type == SystemPowerState;
    return std::string(who) + ":power:" + (system ? "S" : "D") + ":" +
           std::to_string(stack->MinorFunction) + ":" +
           std::to_string(system ? static_cast<int>(stack->Parameters.Power.State.SystemState)
                                 : static_cast<int>(stack->Parameters.Power.State.DeviceState));
}

NTSTATUS EchoPower(PDEVICE_OBJECT device, PIRP irp) {
    EchoExtension* ext = Ext(device);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    Trace::Get().Add(PowerEntry("echo", irp));
    const bool setOrQuery =
        stack->MinorFunction == IRP_MN_SET_POWER || stack->MinorFunction == IRP_MN_QUERY_POWER;
    if (setOrQuery && stack->Parameters.Power.Type == SystemPowerState) {
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, SystemPowerDone, nullptr, TRUE, TRUE, TRUE);
        IoMarkIrpPending(irp);
        PoCallDriver(ext->lower, irp);
        return STATUS_PENDING;
    }
    if (stack->MinorFunction == IRP_MN_SET_POWER) {
        PoSetPowerState(device, DevicePowerState, stack->Parameters.Power.State);
    }
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(ext->lower, irp);
}

NTSTATUS WmiRegInfo(PDEVICE_OBJECT device, ULONG* flags, PUNICODE_STRING,
                    PUNICODE_STRING* registryPath, PUNICODE_STRING mofResourceName,
                    PDEVICE_OBJECT* pdo) {
    *flags = WMIREG_FLAG_INSTANCE_PDO;
    *registryPath = &gRegistryPath;
    RtlInitUnicodeString(mofResourceName, u"MofResourceName");
    *pdo = Ext(device)->pdo;
    return STATUS_SUCCESS;
}

NTSTATUS WmiQuery(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex, ULONG, ULONG, ULONG* lengths,
                  ULONG available, UCHAR* buffer) {
    if (guidIndex != 0)
        return WmiCompleteRequest(device, irp, STATUS_WMI_GUID_NOT_FOUND, 0, IO_NO_INCREMENT);
    if (available < sizeof(LONG)) {
        return WmiCompleteRequest(device, irp, STATUS_BUFFER_TOO_SMALL, sizeof(LONG),
                                  IO_NO_INCREMENT);
    }
    std::memcpy(buffer, &gDebugLevel, sizeof(LONG));
    lengths[0] = sizeof(LONG);
    return WmiCompleteRequest(device, irp, STATUS_SUCCESS, sizeof(LONG), IO_NO_INCREMENT);
}

NTSTATUS WmiSetBlockCallback(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex, ULONG, ULONG size,
                             UCHAR* buffer) {
    NTSTATUS status = STATUS_SUCCESS;
    if (guidIndex != 0) {
        status = STATUS_WMI_GUID_NOT_FOUND;
    } else if (size != sizeof(LONG)) {
        status = STATUS_INFO_LENGTH_MISMATCH;
    } else {
        std::memcpy(&gDebugLevel, buffer, sizeof(LONG));
    }
    return WmiCompleteRequest(device, irp, status, 0, IO_NO_INCREMENT);
}

NTSTATUS WmiSetItemCallback(PDEVICE_OBJECT device, PIRP irp, ULONG guidIndex, ULONG, ULONG itemId,
                            ULONG size, UCHAR* buffer) {
    NTSTATUS status = STATUS_SUCCESS;
    if (guidIndex != 0) {
        status = STATUS_WMI_GUID_NOT_FOUND;
    } else if (itemId != 1) {
        status = STATUS_WMI_READ_ONLY;
    } else if (size != sizeof(LONG)) {
        status = STATUS_INFO_LENGTH_MISMATCH;
    } else {
        std::memcpy(&gDebugLevel, buffer, sizeof(LONG));
    }
    return WmiCompleteRequest(device, irp, status, 0, IO_NO_INCREMENT);
}

NTSTATUS EchoSystemControl(PDEVICE_OBJECT device, PIRP irp) {
    EchoExtension* ext = Ext(device);
    SYSCTL_IRP_DISPOSITION disposition = IrpNotWmi;
    const NTSTATUS status = WmiSystemControl(&ext->wmi, device, irp, &disposition);
    switch (disposition) {
        case IrpProcessed:
            return status;
        case IrpNotCompleted:
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            return status;
        default:
            return PassDown(ext->lower, irp);
    }
}

NTSTATUS EchoAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = IoCreateDevice(driver, sizeof(EchoExtension), nullptr, FILE_DEVICE_UNKNOWN,
                                     FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    EchoExtension* ext = Ext(device);
    ext->self = device;
    ext->pdo = pdo;
    KeInitializeSpinLock(&ext->lock);
    SetSpinLockClass(&ext->lock, "echo device lock");
    KeInitializeEvent(&ext->workDone, NotificationEvent, FALSE);
    KeInitializeEvent(&ext->threadStop, NotificationEvent, FALSE);
    KeInitializeTimer(&ext->timer);
    KeInitializeDpc(&ext->timerDpc, TimerDpc, ext);
    device->Flags |= DO_DIRECT_IO;
    ext->wmiGuids[0] = WMIGUIDREGINFO{&kEchoWmiBlock, 1, 0};
    ext->wmi.GuidCount = 1;
    ext->wmi.GuidList = ext->wmiGuids;
    ext->wmi.QueryWmiRegInfo = WmiRegInfo;
    ext->wmi.QueryWmiDataBlock = WmiQuery;
    ext->wmi.SetWmiDataBlock = WmiSetBlockCallback;
    ext->wmi.SetWmiDataItem = WmiSetItemCallback;
    IoWMIRegistrationControl(device, WMIREG_ACTION_REGISTER);
    ext->lower = IoAttachDeviceToDeviceStack(device, pdo);
    if (ext->lower == nullptr) {
        IoDeleteDevice(device);
        return STATUS_NO_SUCH_DEVICE;
    }
    status = IoRegisterDeviceInterface(pdo, &kEchoInterface, nullptr, &ext->link);
    if (!NT_SUCCESS(status)) {
        IoDetachDevice(ext->lower);
        IoDeleteDevice(device);
        return status;
    }
    ext->workItem = IoAllocateWorkItem(device);
    HANDLE thread = 0;
    status =
        PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, 0, nullptr, ThreadRoutine, ext);
    if (NT_SUCCESS(status)) {
        PVOID object = nullptr;
        ObReferenceObjectByHandle(thread, THREAD_ALL_ACCESS, *PsThreadType, KernelMode, &object,
                                  nullptr);
        ext->thread = static_cast<PKTHREAD>(object);
        KeSetPriorityThread(ext->thread, 31);
        ZwClose(thread);
    }
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return status;
}

void EchoUnload(PDRIVER_OBJECT) {
    Trace::Get().Add("echo:unload");
    ExFreePoolWithTag(gRegistryPath.Buffer, kTag);
    gRegistryPath = UNICODE_STRING{};
}

NTSTATUS EchoEntry(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath) {
    Trace::Get().Add("echo:entry");
    gRegistryPath.MaximumLength = static_cast<USHORT>(registryPath->Length + 2);
    gRegistryPath.Buffer =
        static_cast<PWCH>(ExAllocatePoolWithTag(PagedPool, gRegistryPath.MaximumLength, kTag));
    if (gRegistryPath.Buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    RtlCopyUnicodeString(&gRegistryPath, registryPath);
    gDebugLevel = 1;
    driver->DriverExtension->AddDevice = EchoAddDevice;
    driver->DriverUnload = EchoUnload;
    driver->MajorFunction[IRP_MJ_CREATE] = EchoCreate;
    driver->MajorFunction[IRP_MJ_CLEANUP] = EchoCleanup;
    driver->MajorFunction[IRP_MJ_CLOSE] = EchoClose;
    driver->MajorFunction[IRP_MJ_READ] = EchoReadWrite;
    driver->MajorFunction[IRP_MJ_WRITE] = EchoReadWrite;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = EchoControl;
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = EchoInternal;
    driver->MajorFunction[IRP_MJ_PNP] = EchoPnp;
    driver->MajorFunction[IRP_MJ_POWER] = EchoPower;
    driver->MajorFunction[IRP_MJ_SYSTEM_CONTROL] = EchoSystemControl;
    return STATUS_SUCCESS;
}

// --- the filter --------------------------------------------------------------

struct FilterExtension {
    PDEVICE_OBJECT lower;
};

struct HeldIrp {
    sys::CheckedMutex mutex;
    PIRP irp GUARDED_BY(mutex) = nullptr;
};

HeldIrp& Held() {
    static HeldIrp held;
    return held;
}

PDEVICE_OBJECT FilterLower(PDEVICE_OBJECT device) {
    return static_cast<FilterExtension*>(device->DeviceExtension)->lower;
}

NTSTATUS FilterControlDone(PDEVICE_OBJECT, PIRP irp, PVOID) {
    if (Trace::Get().Recording())
        Trace::Get().Add(std::string("filter:completion:") +
                         (irp->PendingReturned ? "pending" : "sync"));
    const ULONG code = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode;
    if (code == kFilterHold) {
        sys::CheckedLock hold(Held().mutex);
        Held().irp = irp;
        return STATUS_MORE_PROCESSING_REQUIRED;
    }
    if (irp->PendingReturned) IoMarkIrpPending(irp);
    return STATUS_SUCCESS;
}

NTSTATUS FilterControl(PDEVICE_OBJECT device, PIRP irp) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.DeviceIoControl.IoControlCode == kFilterBuild) {
        KEVENT done;
        IO_STATUS_BLOCK status;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        const ULONG in = stack->Parameters.DeviceIoControl.InputBufferLength;
        const ULONG out = stack->Parameters.DeviceIoControl.OutputBufferLength;
        std::uint8_t reply[64] = {};
        PIRP built = IoBuildDeviceIoControlRequest(
            kInternalEchoLater, FilterLower(device), irp->AssociatedIrp.SystemBuffer, in, reply,
            std::min<ULONG>(out, sizeof reply), TRUE, &done, &status);
        if (built == nullptr) return CompleteIrp(irp, STATUS_INSUFFICIENT_RESOURCES);
        const NTSTATUS sent = IoCallDriver(FilterLower(device), built);
        Trace::Get().Add(std::string("filter:built:") +
                         (sent == STATUS_PENDING ? "pending" : "done"));
        if (sent == STATUS_PENDING)
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, nullptr);
        std::memcpy(irp->AssociatedIrp.SystemBuffer, reply, status.Information);
        return CompleteIrp(irp, status.Status, status.Information);
    }
    Trace::Get().Add("filter:control");
    IoCopyCurrentIrpStackLocationToNext(irp);
    IoSetCompletionRoutine(irp, FilterControlDone, nullptr, TRUE, TRUE, TRUE);
    if (stack->Parameters.DeviceIoControl.IoControlCode == kFilterHold) {
        // The completion routine keeps the request: it is pending for our caller.
        IoMarkIrpPending(irp);
        IoCallDriver(FilterLower(device), irp);
        return STATUS_PENDING;
    }
    return IoCallDriver(FilterLower(device), irp);
}

NTSTATUS FilterPassThrough(PDEVICE_OBJECT device, PIRP irp) {
    return PassDown(FilterLower(device), irp);
}

NTSTATUS FilterPnp(PDEVICE_OBJECT device, PIRP irp) {
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    Trace::Get().Add("filter:pnp:" + std::to_string(minor));
    PDEVICE_OBJECT lower = FilterLower(device);
    if (minor == IRP_MN_REMOVE_DEVICE) return PassRemovalDownAndDelete(device, lower, irp);
    return PassDown(lower, irp);
}

NTSTATUS FilterPower(PDEVICE_OBJECT device, PIRP irp) {
    Trace::Get().Add(PowerEntry("filter", irp));
    PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(FilterLower(device), irp);
}

NTSTATUS FilterAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = IoCreateDevice(driver, sizeof(FilterExtension), nullptr, FILE_DEVICE_UNKNOWN,
                                     FILE_AUTOGENERATED_DEVICE_NAME, FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    auto* ext = static_cast<FilterExtension*>(device->DeviceExtension);
    ext->lower = IoAttachDeviceToDeviceStack(device, pdo);
    device->Flags |= ext->lower->Flags & (DO_DIRECT_IO | DO_BUFFERED_IO | DO_POWER_PAGABLE);
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return STATUS_SUCCESS;
}

NTSTATUS FilterEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    driver->DriverExtension->AddDevice = FilterAddDevice;
    for (auto& f : driver->MajorFunction) f = FilterPassThrough;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = FilterControl;
    driver->MajorFunction[IRP_MJ_PNP] = FilterPnp;
    driver->MajorFunction[IRP_MJ_POWER] = FilterPower;
    return STATUS_SUCCESS;
}

}  // namespace

const DriverRegistration& EchoDriver() {
    static const DriverRegistration registration("Echo", EchoEntry, {u"ORVA\\ECHO"});
    return registration;
}

const DriverRegistration& EchoFilterDriver() {
    static const DriverRegistration registration("EchoFilter", FilterEntry, {u"ORVA\\ECHO"},
                                                 DriverRegistration::Role::UpperFilter);
    return registration;
}

bool ReleaseFilterHeldIrp() {
    PIRP irp = nullptr;
    {
        sys::CheckedLock hold(Held().mutex);
        irp = Held().irp;
        Held().irp = nullptr;
    }
    if (irp == nullptr) return false;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return true;
}

}  // namespace orva::wdm::testing

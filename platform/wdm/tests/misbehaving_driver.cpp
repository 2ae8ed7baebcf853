/*
 * Runs short sequences that depart from kernel driver rules on purpose, picked by control code or
 * by power mode. BadEntry fills the dispatch table, BadAddDevice builds and attaches the device,
 * and control requests then reach BadControl. Two of its cases send an IRP of their own back to
 * the same device, where BadInternal holds it or forwards it. Power IRPs take their mode from
 * gBadPower, which outside code sets and the next power IRP uses up.
 */
#include "platform/wdm/tests/misbehaving_driver.h"
#include "platform/wdm/tests/driver_support.h"

namespace orva::wdm::testing {

std::atomic<BadPower> gBadPower{BadPower::Good};

namespace {

// BadControl has no case for these two codes, so they take effect only as internal device control,
// the way SendOwnIrp sends them.
constexpr ULONG kInternalPend = BadCode(0xA80);
constexpr ULONG kInternalForward = BadCode(0xA81);

struct BadExtension {
    PDEVICE_OBJECT self;
    PDEVICE_OBJECT lower;
    UNICODE_STRING link;
    KSPIN_LOCK a;
    KSPIN_LOCK b;
    // There is one slot, so a second kInternalPend would overwrite the first IRP.
    PIRP held;
    // Shared by address between the kBadLockAndKeep and kBadUnlock requests, so what the first
    // stores here outlasts its own IRP.
    PMDL keptMdl;
};

BadExtension* Ext(PDEVICE_OBJECT device) {
    return static_cast<BadExtension*>(device->DeviceExtension);
}

// Only its address matters: it is the non-null cancel routine that kBadCompleteWithCancelRoutine
// leaves set on the IRP.
void NeverCalled(PDEVICE_OBJECT, PIRP) {}

// Aims the IRP at this driver's own device, so BadInternal receives it inside the IoCallDriver
// call. The pointer is stored in sent before that call, so the caller holds it whatever status
// comes back. No completion routine is set, and freeing the IRP is left to the caller.
NTSTATUS SendOwnIrp(BadExtension* ext, CCHAR stackSize, ULONG code, PIRP* sent) {
    PIRP irp = IoAllocateIrp(stackSize, FALSE);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = code;
    *sent = irp;
    return IoCallDriver(ext->self, irp);
}

NTSTATUS BadInternal(PDEVICE_OBJECT device, PIRP irp) {
    BadExtension* ext = Ext(device);
    switch (IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.IoControlCode) {
        case kInternalPend:
            // Marking the IRP and returning STATUS_PENDING belong together. The IRP then stays in
            // ext->held until kBadFreeIrpWhileHeld completes it.
            ext->held = irp;
            IoMarkIrpPending(irp);
            return STATUS_PENDING;
        case kInternalForward: {
            // Needs a free location below the current one. An IRP allocated with one location has
            // already spent it on reaching this device, which is the situation
            // kBadSendPastLastLocation sets up.
            IoCopyCurrentIrpStackLocationToNext(irp);
            const NTSTATUS status = IoCallDriver(ext->lower, irp);
            // With this status the IRP is completed here; any other status goes back unchanged and
            // completion is left to the lower driver.
            if (status == STATUS_INVALID_DEVICE_REQUEST) return CompleteIrp(irp, status);
            return status;
        }
        default:
            return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

// Breaks the lock rules on purpose, so the analysis is off here.
NTSTATUS BadControl(PDEVICE_OBJECT device, PIRP irp) NO_THREAD_SAFETY_ANALYSIS {
    BadExtension* ext = Ext(device);
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    switch (stack->Parameters.DeviceIoControl.IoControlCode) {
        case kBadLeakPool:
            // The returned pointer is dropped, so the 32 bytes stay allocated under their tag
            // after the request succeeds.
            ExAllocatePoolWithTag(NonPagedPool, 32, MakeTag("Leak"));
            return CompleteIrp(irp, STATUS_SUCCESS);
        case kBadFreeLockedMdl: {
            void* buffer = ExAllocatePoolWithTag(NonPagedPool, 64, MakeTag("BdMd"));
            PMDL mdl = IoAllocateMdl(buffer, 64, FALSE, FALSE, nullptr);
            MmProbeAndLockPages(mdl, KernelMode, IoWriteAccess);
            IoFreeMdl(mdl);  // still locked
            MmUnlockPages(mdl);
            IoFreeMdl(mdl);
            ExFreePoolWithTag(buffer, MakeTag("BdMd"));
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kBadCompleteTwice:
            CompleteIrp(irp, STATUS_SUCCESS);
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            return STATUS_SUCCESS;
        case kBadCompleteWithCancelRoutine:
            IoSetCancelRoutine(irp, NeverCalled);
            irp->IoStatus.Status = STATUS_SUCCESS;
            IoCompleteRequest(irp, IO_NO_INCREMENT);
            return STATUS_SUCCESS;
        case kBadWaitAtDispatch: {
            KEVENT event;
            KeInitializeEvent(&event, NotificationEvent, TRUE);
            // A negative value is relative, in units of 100 ns: 10,000 x 100 ns = 1 ms. The event
            // starts signaled, yet a wait with a nonzero timeout is not allowed at DISPATCH_LEVEL.
            LARGE_INTEGER timeout{-10000};
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, &timeout);
            KeLowerIrql(old);
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kBadLockOrder:
            // Each round takes A then B, and then B then A. One thread does it all and releases
            // between the pairs, so both orders occur without a real deadlock. The outer lock's
            // saved IRQL is restored last.
            for (int round = 0; round < 2; ++round) {
                KIRQL first;
                KIRQL second;
                KeAcquireSpinLock(&ext->a, &first);
                KeAcquireSpinLock(&ext->b, &second);
                KeReleaseSpinLock(&ext->b, second);
                KeReleaseSpinLock(&ext->a, first);
                KeAcquireSpinLock(&ext->b, &first);
                KeAcquireSpinLock(&ext->a, &second);  // the reverse order
                KeReleaseSpinLock(&ext->a, second);
                KeReleaseSpinLock(&ext->b, first);
            }
            return CompleteIrp(irp, STATUS_SUCCESS);
        case kBadPendingWithoutMark:
            CompleteIrp(irp, STATUS_SUCCESS);
            return STATUS_PENDING;
        case kBadSendPastLastLocation: {
            PIRP own = nullptr;
            SendOwnIrp(ext, 1, kInternalForward, &own);  // one location too few
            IoFreeIrp(own);
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kBadFreeIrpWhileHeld: {
            PIRP own = nullptr;
            // A full StackSize gives the IRP enough locations, which leaves its ownership as the
            // only issue. After the call, ext->held and own point to the same IRP.
            SendOwnIrp(ext, device->StackSize, kInternalPend, &own);
            IoFreeIrp(own);  // the lower driver (ourselves) still holds it
            CompleteIrp(ext->held, STATUS_SUCCESS);
            ext->held = nullptr;
            IoFreeIrp(own);
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kBadLockAndKeep:
            return LockOutputAndKeep(irp, &ext->keptMdl);
        case kBadUnlock:
            ReleaseKept(&ext->keptMdl);
            return CompleteIrp(irp, STATUS_SUCCESS);
        case kBadSpinLockTwice: {
            KIRQL old;
            KIRQL again;
            KeAcquireSpinLock(&ext->a, &old);
            KeAcquireSpinLock(&ext->a, &again);
            KeReleaseSpinLock(&ext->a, old);
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        case kBadPoolWrongTag:
            ExFreePoolWithTag(ExAllocatePoolWithTag(NonPagedPool, 8, MakeTag("BdTg")),
                              MakeTag("Oops"));
            return CompleteIrp(irp, STATUS_SUCCESS);
        case kBadPagedPoolAtDispatch: {
            KIRQL old;
            KeRaiseIrql(DISPATCH_LEVEL, &old);
            void* block = ExAllocatePoolWithTag(PagedPool, 8, MakeTag("BdPg"));
            // Lowering comes before the free, so only the allocation runs at the raised level.
            KeLowerIrql(old);
            ExFreePoolWithTag(block, MakeTag("BdPg"));
            return CompleteIrp(irp, STATUS_SUCCESS);
        }
        default:
            return CompleteIrp(irp, STATUS_INVALID_DEVICE_REQUEST);
    }
}

NTSTATUS BadSucceed(PDEVICE_OBJECT, PIRP irp) { return CompleteIrp(irp, STATUS_SUCCESS); }

// Start enables the interface and then travels down like the other minor codes. On removal the
// link is disabled and freed first, because it lives in the extension, which goes away with the
// device.
NTSTATUS BadPnp(PDEVICE_OBJECT device, PIRP irp) {
    BadExtension* ext = Ext(device);
    const UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    if (minor == IRP_MN_START_DEVICE) IoSetDeviceInterfaceState(&ext->link, TRUE);
    if (minor != IRP_MN_REMOVE_DEVICE) return PassDown(ext->lower, irp);
    IoSetDeviceInterfaceState(&ext->link, FALSE);
    RtlFreeUnicodeString(&ext->link);
    return PassRemovalDownAndDelete(device, ext->lower, irp);
}

NTSTATUS BadPowerDispatch(PDEVICE_OBJECT device, PIRP irp) {
    // The exchange reads the mode and restores Good in one step, so a mode set once affects a
    // single power IRP even if two arrive together. Good makes one PoStartNextPowerIrp call,
    // SkipStartNext none and StartNextTwice two.
    const BadPower mode = gBadPower.exchange(BadPower::Good);
    if (mode != BadPower::SkipStartNext) PoStartNextPowerIrp(irp);
    if (mode == BadPower::StartNextTwice) PoStartNextPowerIrp(irp);
    IoSkipCurrentIrpStackLocation(irp);
    return PoCallDriver(Ext(device)->lower, irp);
}

NTSTATUS BadAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
    PDEVICE_OBJECT device = nullptr;
    NTSTATUS status = IoCreateDevice(driver, sizeof(BadExtension), nullptr, FILE_DEVICE_UNKNOWN, 0,
                                     FALSE, &device);
    if (!NT_SUCCESS(status)) return status;
    BadExtension* ext = Ext(device);
    ext->self = device;
    KeInitializeSpinLock(&ext->a);
    KeInitializeSpinLock(&ext->b);
    SetSpinLockClass(&ext->a, "bad lock A");
    SetSpinLockClass(&ext->b, "bad lock B");
    ext->lower = IoAttachDeviceToDeviceStack(device, pdo);
    status = IoRegisterDeviceInterface(pdo, &kBadInterface, nullptr, &ext->link);
    // A driver must clear this flag itself for a device created in AddDevice; it comes last, once
    // the locks and the lower pointer are set.
    device->Flags &= ~DO_DEVICE_INITIALIZING;
    return status;
}

NTSTATUS BadEntry(PDRIVER_OBJECT driver, PUNICODE_STRING) {
    driver->DriverExtension->AddDevice = BadAddDevice;
    driver->MajorFunction[IRP_MJ_CREATE] = BadSucceed;
    driver->MajorFunction[IRP_MJ_CLEANUP] = BadSucceed;
    driver->MajorFunction[IRP_MJ_CLOSE] = BadSucceed;
    driver->MajorFunction[IRP_MJ_DEVICE_CONTROL] = BadControl;
    driver->MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = BadInternal;
    driver->MajorFunction[IRP_MJ_PNP] = BadPnp;
    driver->MajorFunction[IRP_MJ_POWER] = BadPowerDispatch;
    return STATUS_SUCCESS;
}

}  // namespace

const DriverRegistration& BadDriver() {
    // Built on the first call and shared by later ones, so the returned reference stays valid.
    static const DriverRegistration registration("Bad", BadEntry, {u"ORVA\\BAD"});
    return registration;
}

}  // namespace orva::wdm::testing

#include "platform/wdm/tests/driver_support.h"

namespace orva::wdm::testing {

NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information) {
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS PassDown(PDEVICE_OBJECT lower, PIRP irp) {
    IoSkipCurrentIrpStackLocation(irp);
    return IoCallDriver(lower, irp);
}

NTSTATUS PassRemovalDownAndDelete(PDEVICE_OBJECT device, PDEVICE_OBJECT lower, PIRP irp) {
    const NTSTATUS status = PassDown(lower, irp);
    IoDetachDevice(lower);
    IoDeleteDevice(device);
    return status;
}

NTSTATUS LockOutputAndKeep(PIRP irp, PMDL* kept) {
    const ULONG length =
        IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    if (*kept != nullptr || length == 0) return CompleteIrp(irp, STATUS_UNSUCCESSFUL);
    PMDL mdl = IoAllocateMdl(irp->UserBuffer, length, FALSE, FALSE, nullptr);
    try {
        MmProbeAndLockPages(mdl, UserMode, IoWriteAccess);
    } catch (const StructuredException& e) {
        IoFreeMdl(mdl);
        return CompleteIrp(irp, e.code);
    }
    *kept = mdl;
    return CompleteIrp(irp, STATUS_SUCCESS);
}

void ReleaseKept(PMDL* kept) {
    if (*kept == nullptr) return;
    MmUnlockPages(*kept);
    IoFreeMdl(*kept);
    *kept = nullptr;
}

}  // namespace orva::wdm::testing

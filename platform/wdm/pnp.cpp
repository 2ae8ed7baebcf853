/*
 * Drives a device's life by sending requests to the top of its driver stack and waiting for each
 * to complete. Arrival picks matching drivers, loads them, calls their AddDevice and then starts
 * the stack; disappearance sends surprise removal at once and the final removal when no file is
 * open. DeviceGone and LastFileClosed share the removeWhenClosed flag, which decides which of them
 * sends that removal.
 */
#include "platform/wdm/pnp.h"

#include <algorithm>
#include <memory>

#include "platform/wdm/interface.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {

NTSTATUS InvalidDeviceRequest(PDEVICE_OBJECT /*device*/, PIRP irp) {
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    // The constant is returned rather than read back from irp, which may be gone once completed.
    return STATUS_INVALID_DEVICE_REQUEST;
}

namespace {

// The result of a request the PnP or power manager waits for.
struct Waiter {
    KEVENT done;
    IO_STATUS_BLOCK status;
    Waiter() { KeInitializeEvent(&done, NotificationEvent, FALSE); }
};

std::vector<DRIVER_OBJECT*> DriversOfStack(PDEVICE_OBJECT pdo) {
    std::vector<DRIVER_OBJECT*> drivers;
    sys::CheckedLock hold(TreeMutex());
    for (PDEVICE_OBJECT d = pdo; d != nullptr; d = d->AttachedDevice) {
        if (std::find(drivers.begin(), drivers.end(), d->DriverObject) == drivers.end()) {
            drivers.push_back(d->DriverObject);
        }
    }
    return drivers;
}

bool Matches(const DriverRegistration* r, const DeviceNode* pdo) {
    for (const auto& id : r->hardwareIds) {
        if (std::find(pdo->hardwareIds.begin(), pdo->hardwareIds.end(), id) !=
            pdo->hardwareIds.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace

NTSTATUS SendPnp(PDEVICE_OBJECT pdo, UCHAR minor, DEVICE_CAPABILITIES* capabilities) {
    // Taken before the request goes out, since a removal can detach the devices this list is read
    // from.
    const std::vector<DRIVER_OBJECT*> drivers = DriversOfStack(pdo);
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(pdo);
    // Keeps pdo alive through a removal, for DropInterfaces below.
    ObReferenceObject(pdo);
    // Shared with the completion callback, so the event still exists if KeSetEvent is running when
    // the wait below ends.
    auto waiter = std::make_shared<Waiter>();
    PIRP irp = AllocateIoManagerIrp(top->StackSize, [waiter](PIRP done) {
        waiter->status = done->IoStatus;
        KeSetEvent(&waiter->done, 0, FALSE);
    });
    // The result when no driver sets a status.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = minor;
    DEVICE_CAPABILITIES record;
    if (minor == IRP_MN_QUERY_CAPABILITIES) {
        record.Size = sizeof(DEVICE_CAPABILITIES);
        record.Version = 1;
        record.Address = 0xFFFFFFFFu;
        record.UINumber = 0xFFFFFFFFu;
        // A local's address can go down the stack because this function waits for completion
        // before it leaves.
        next->Parameters.DeviceCapabilities.Capabilities = &record;
    }
    {
        ScopedDriver none(nullptr);
        IoCallDriver(top, irp);
    }
    KeWaitForSingleObject(&waiter->done, Executive, KernelMode, FALSE, nullptr);
    if (capabilities != nullptr && minor == IRP_MN_QUERY_CAPABILITIES) *capabilities = record;
    ObDereferenceObject(top);
    if (minor == IRP_MN_REMOVE_DEVICE) {
        DropInterfaces(pdo);
        System& s = CurrentSystem();
        for (DRIVER_OBJECT* driver : drivers) s.UnloadIfIdle(driver);
    }
    ObDereferenceObject(pdo);
    return waiter->status.Status;
}

NTSTATUS DeviceArrived(PDEVICE_OBJECT pdo) {
    System& s = CurrentSystem();
    DeviceNode* node = NodeOf(pdo);
    std::vector<const DriverRegistration*> bind;
    {
        sys::CheckedLock hold(s.mutex);
        // The first matching function driver wins and goes in front, so its AddDevice runs before
        // those of the upper filters, which are all taken.
        for (const DriverRegistration* r : s.drivers) {
            if (r->role == DriverRegistration::Role::Function && Matches(r, node)) {
                bind.push_back(r);
                break;
            }
        }
        if (bind.empty()) return STATUS_NO_SUCH_DEVICE;
        for (const DriverRegistration* r : s.drivers) {
            if (r->role == DriverRegistration::Role::UpperFilter && Matches(r, node))
                bind.push_back(r);
        }
    }
    // The choice was copied into bind so that LoadDriver and AddDevice run after s.mutex is
    // released.
    for (const DriverRegistration* r : bind) {
        DriverNode* driver = s.LoadDriver(r);
        if (driver == nullptr) return STATUS_UNSUCCESSFUL;
        PDRIVER_ADD_DEVICE add = driver->object.DriverExtension->AddDevice;
        NTSTATUS status = STATUS_UNSUCCESSFUL;
        if (add != nullptr) {
            ScopedDriver scope(&driver->object);
            status = add(&driver->object, pdo);
        }
        if (!NT_SUCCESS(status)) {
            s.UnloadIfIdle(&driver->object);
            return status;
        }
    }
    SendPnp(pdo, IRP_MN_QUERY_CAPABILITIES);
    return SendPnp(pdo, IRP_MN_START_DEVICE);
}

void DeviceGone(PDEVICE_OBJECT pdo) {
    DeviceNode* node = NodeOf(pdo);
    ObReferenceObject(pdo);
    SendPnp(pdo, IRP_MN_SURPRISE_REMOVAL);
    node->removeWhenClosed.store(true);
    // The flag is set before the count is read, so a last close in between is caught here or in
    // LastFileClosed, and exchange lets just one of them see true. With files still open the flag
    // stays set.
    if (node->openFiles.load() == 0 && node->removeWhenClosed.exchange(false)) {
        SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
    }
    ObDereferenceObject(pdo);
}

void LastFileClosed(PDEVICE_OBJECT pdo) {
    DeviceNode* node = NodeOf(pdo);
    // Without a pending surprise removal the flag is false, and an ordinary last close sends
    // nothing.
    if (node != nullptr && node->removeWhenClosed.exchange(false)) {
        SendPnp(pdo, IRP_MN_REMOVE_DEVICE);
    }
}

}  // namespace orva::wdm

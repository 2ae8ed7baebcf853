/*
 * Sends power IRPs through device stacks and records the power state that drivers report. A device
 * request is built on the calling thread but sent from the work queue, and its result reaches the
 * requester through a callback. A system change runs in two passes over the attached stacks,
 * queries first and sets after, each IRP waited for in turn. Recorded states live in the device's
 * node, and the counts of started power IRPs live in the IRP's own state under its mutex.
 */
#include "platform/wdm/power.h"

#include <memory>

#include "platform/wdm/bugcheck.h"
#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {

NTSTATUS PoCallDriver(PDEVICE_OBJECT device, PIRP irp, Where where) {
    return IoCallDriver(device, irp, where);
}

// The driver comes from the thread's context, not from the IRP, so each driver in a stack has its
// own count for the same IRP.
void PoStartNextPowerIrp(PIRP irp, Where where) {
    IrpState& s = *irp->state_;
    const DRIVER_OBJECT* driver = CurrentThread().driver;
    sys::CheckedLock hold(s.mutex);
    int& starts = s.powerStarts[driver];
    // A negative count stands for no start yet: -1 becomes 0, and this call then counts as the
    // first.
    if (starts < 0) starts = 0;
    // Comparing with exactly 2 reports the repeat once; a third call makes the count 3 and adds no
    // further report.
    if (++starts == 2) {
        Bugcheck(Check::PowerIrpStartedTwice,
                 "second PoStartNextPowerIrp for one power IRP by driver " + DriverNameOf(driver),
                 where);
    }
}

// Only records the state; no IRP is sent. A device without a node stores nothing and gets a zeroed
// state back.
POWER_STATE PoSetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state) {
    POWER_STATE previous{};
    DeviceNode* node = NodeOf(device);
    if (node == nullptr) return previous;
    if (type == DevicePowerState) {
        previous.DeviceState =
            static_cast<DEVICE_POWER_STATE>(node->devicePower.exchange(state.DeviceState));
    } else {
        previous.SystemState =
            static_cast<SYSTEM_POWER_STATE>(node->systemPower.exchange(state.SystemState));
    }
    return previous;
}

DEVICE_POWER_STATE RecordedDevicePowerState(PDEVICE_OBJECT device) {
    DeviceNode* node = NodeOf(device);
    return node == nullptr ? PowerDeviceUnspecified
                           : static_cast<DEVICE_POWER_STATE>(node->devicePower.load());
}

NTSTATUS PoRequestPowerIrp(PDEVICE_OBJECT device, UCHAR minorFunction, POWER_STATE state,
                           PREQUEST_POWER_COMPLETE completion, PVOID context, PIRP* irpOut) {
    // The IRP enters at the top of the stack, so its stack size must come from that device. The
    // reference keeps the device alive until the worker has sent the IRP.
    PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
    DRIVER_OBJECT* requester = CurrentThread().driver;
    PIRP irp = AllocateIoManagerIrp(top->StackSize, [=](PIRP done) {
        if (completion != nullptr) {
            IO_STATUS_BLOCK status = done->IoStatus;
            // The IRP may be completed while another driver is current; the scope makes the
            // callback run as the driver that made the request.
            ScopedDriver scope(requester);
            completion(device, minorFunction, state, context, &status);
        }
    });
    // Preset so that a request whose status no driver changes ends as a failure.
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_POWER;
    next->MinorFunction = minorFunction;
    next->Parameters.Power.Type = DevicePowerState;
    next->Parameters.Power.State = state;
    // Must be stored before the post, because the worker may send the IRP before this function
    // returns.
    if (irpOut != nullptr) *irpOut = irp;
    CurrentSystem().workQueue.Post([top, irp] {
        IoCallDriver(top, irp);
        ObDereferenceObject(top);
    });
    return STATUS_PENDING;
}

namespace {

NTSTATUS SendSystemPower(PDEVICE_OBJECT pdo, UCHAR minor, SYSTEM_POWER_STATE state) {
    return SendSystemIrpAndWait(pdo, [&](PIO_STACK_LOCATION next) {
        next->MajorFunction = IRP_MJ_POWER;
        next->MinorFunction = minor;
        next->Parameters.Power.Type = SystemPowerState;
        next->Parameters.Power.State.SystemState = state;
        next->Parameters.Power.ShutdownType =
            state == PowerSystemWorking ? PowerActionNone : PowerActionSleep;
    });
}

}  // namespace

NTSTATUS SetSystemPowerState(SYSTEM_POWER_STATE state) {
    System& s = CurrentSystem();
    std::vector<PDEVICE_OBJECT> stacks;
    for (auto& bus : s.buses) {
        for (PDEVICE_OBJECT pdo : bus->Pdos()) {
            if (pdo->AttachedDevice != nullptr) stacks.push_back(pdo);
        }
    }
    // No set is sent until every stack has accepted: if the second of three refuses, the third is
    // not queried and none is set.
    for (PDEVICE_OBJECT pdo : stacks) {
        const NTSTATUS status = SendSystemPower(pdo, IRP_MN_QUERY_POWER, state);
        if (!NT_SUCCESS(status)) return status;
    }
    NTSTATUS result = STATUS_SUCCESS;
    // A failed set does not stop the pass, so the remaining stacks still get theirs; the last
    // failure is what the caller sees.
    for (PDEVICE_OBJECT pdo : stacks) {
        const NTSTATUS status = SendSystemPower(pdo, IRP_MN_SET_POWER, state);
        if (!NT_SUCCESS(status)) result = status;
    }
    FlushDeferredWork();
    return result;
}

}  // namespace orva::wdm

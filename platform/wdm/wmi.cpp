/*
 * Carries WMI requests from a client to a provider device and back. The client functions fill a
 * WmiRecord on their own stack, and Send puts its address into a system-control request and waits.
 * The provider's driver hands that request to WmiSystemControl, which answers it or passes it to a
 * callback of the driver's context. WmiCompleteRequest then writes the byte count back into the
 * record, where the client reads it. The list of providers belongs to the current system and is
 * touched only under its mutex.
 */
#include "platform/wdm/wmi.h"

#include <algorithm>
#include <memory>

#include "platform/wdm/system_internal.h"
#include "platform/wdm/thread_context.h"

namespace orva::wdm {
namespace {

// What a system-control request carries (Parameters.WMI.Buffer points at it;
// DataPath at the block's GUID; ProviderId is the provider device).
struct WmiRecord {
    ULONG itemId = 0;
    // Not owned: points into a vector of the client function, which outlives the wait in Send.
    UCHAR* data = nullptr;
    ULONG size = 0;  // set: the payload; query: the capacity
    ULONG used = 0;  // bytes written or needed
    // Passed to the query callback as its array of instance lengths; one element is enough because
    // one instance is asked for.
    ULONG instanceLength = 0;
    WmiRegistrationInfo registration;
};

// The cast holds only for requests built by Send, which stores a WmiRecord in this field.
WmiRecord* RecordOf(PIRP irp) {
    return static_cast<WmiRecord*>(IoGetCurrentIrpStackLocation(irp)->Parameters.WMI.Buffer);
}

NTSTATUS Send(PDEVICE_OBJECT provider, UCHAR minor, const GUID* block, WmiRecord& record) {
    return SendSystemIrpAndWait(provider, [&](PIO_STACK_LOCATION next) {
        next->MajorFunction = IRP_MJ_SYSTEM_CONTROL;
        next->MinorFunction = minor;
        // The device's address serves as the provider's identity; WmiSystemControl compares it
        // with its own device to tell whether the request is meant for it.
        next->Parameters.WMI.ProviderId = reinterpret_cast<ULONG_PTR>(provider);
        next->Parameters.WMI.DataPath = const_cast<GUID*>(block);
        next->Parameters.WMI.BufferSize = sizeof(WmiRecord);
        next->Parameters.WMI.Buffer = &record;
    });
}

}  // namespace

// Both actions can be repeated: a second registration keeps the single entry and its place, and
// removing a device that is not listed still succeeds.
NTSTATUS IoWMIRegistrationControl(PDEVICE_OBJECT device, ULONG action) {
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    if (action == WMIREG_ACTION_REGISTER) {
        if (std::find(s.wmiProviders.begin(), s.wmiProviders.end(), device) ==
            s.wmiProviders.end()) {
            s.wmiProviders.push_back(device);
        }
        return STATUS_SUCCESS;
    }
    if (action == WMIREG_ACTION_DEREGISTER) {
        std::erase(s.wmiProviders, device);
        return STATUS_SUCCESS;
    }
    return STATUS_INVALID_PARAMETER;
}

NTSTATUS WmiCompleteRequest(PDEVICE_OBJECT /*device*/, PIRP irp, NTSTATUS status, ULONG bufferUsed,
                            CCHAR /*priorityBoost*/) {
    // Stored on failure too, so a client whose buffer was too small learns the size it needs
    // although Information is 0 then.
    if (WmiRecord* record = RecordOf(irp)) record->used = bufferUsed;
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? bufferUsed : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS WmiSystemControl(WMILIB_CONTEXT* context, PDEVICE_OBJECT device, PIRP irp,
                          SYSCTL_IRP_DISPOSITION* disposition) {
    PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
    if (stack->Parameters.WMI.ProviderId != reinterpret_cast<ULONG_PTR>(device)) {
        *disposition = IrpForward;
        // The request is neither completed nor changed here; the calling driver still has to pass
        // it on.
        return irp->IoStatus.Status;
    }
    WmiRecord* record = RecordOf(irp);
    *disposition = IrpProcessed;
    if (stack->MinorFunction == IRP_MN_REGINFO) {
        ULONG flags = 0;
        UNICODE_STRING instance{};
        PUNICODE_STRING registryPath = nullptr;
        UNICODE_STRING mof{};
        PDEVICE_OBJECT pdo = nullptr;
        // A driver without this callback still registers successfully, with no flags, empty
        // strings and no PDO.
        const NTSTATUS status =
            context->QueryWmiRegInfo != nullptr
                ? context->QueryWmiRegInfo(device, &flags, &instance, &registryPath, &mof, &pdo)
                : STATUS_SUCCESS;
        // ToU16 copies the texts, so the result no longer depends on the driver's buffers. A
        // registry path left null becomes an empty string.
        record->registration =
            WmiRegistrationInfo{status, flags, ToU16(registryPath), ToU16(&mof), pdo};
        return WmiCompleteRequest(device, irp, status, 0, IO_NO_INCREMENT);
    }
    const auto* guid = static_cast<const GUID*>(stack->Parameters.WMI.DataPath);
    // Ends at the position of the block in GuidList, which is the index the callbacks receive, or
    // at GuidCount when the block is not listed.
    ULONG index = 0;
    while (index < context->GuidCount && !(*context->GuidList[index].Guid == *guid)) ++index;
    if (index == context->GuidCount) {
        return WmiCompleteRequest(device, irp, STATUS_WMI_GUID_NOT_FOUND, 0, IO_NO_INCREMENT);
    }
    switch (stack->MinorFunction) {
        case IRP_MN_QUERY_ALL_DATA:
        case IRP_MN_QUERY_SINGLE_INSTANCE:
            if (context->QueryWmiDataBlock == nullptr) break;
            // Asks for one instance, number 0, for both query codes. From here the callback has
            // the request and finishes it through WmiCompleteRequest.
            return context->QueryWmiDataBlock(device, irp, index, 0, 1, &record->instanceLength,
                                              record->size, record->data);
        case IRP_MN_CHANGE_SINGLE_INSTANCE:
            if (context->SetWmiDataBlock == nullptr) {
                return WmiCompleteRequest(device, irp, STATUS_WMI_READ_ONLY, 0, IO_NO_INCREMENT);
            }
            return context->SetWmiDataBlock(device, irp, index, 0, record->size, record->data);
        case IRP_MN_CHANGE_SINGLE_ITEM:
            if (context->SetWmiDataItem == nullptr) {
                return WmiCompleteRequest(device, irp, STATUS_WMI_READ_ONLY, 0, IO_NO_INCREMENT);
            }
            return context->SetWmiDataItem(device, irp, index, 0, record->itemId, record->size,
                                           record->data);
        default:
            break;
    }
    *disposition = IrpNotCompleted;
    // Reached for a minor code not handled above or a query without a callback. The status is set
    // but the request stays open, and IrpNotCompleted tells the driver to complete it.
    irp->IoStatus.Status = STATUS_INVALID_DEVICE_REQUEST;
    return STATUS_INVALID_DEVICE_REQUEST;
}

std::vector<PDEVICE_OBJECT> WmiProviders() {
    System& s = CurrentSystem();
    sys::CheckedLock hold(s.mutex);
    return s.wmiProviders;
}

WmiRegistrationInfo WmiQueryRegistration(PDEVICE_OBJECT provider) {
    WmiRecord record;
    const NTSTATUS status = Send(provider, IRP_MN_REGINFO, nullptr, record);
    // The final status of the request replaces the one the callback left, so a request that no
    // driver answered is reported as well.
    record.registration.status = status;
    return record.registration;
}

NTSTATUS WmiQueryBlock(PDEVICE_OBJECT provider, const GUID& block, ULONG capacity,
                       std::vector<std::uint8_t>* data, ULONG* needed) {
    data->assign(capacity, 0);
    WmiRecord record;
    record.data = data->data();
    record.size = capacity;
    const NTSTATUS status = Send(provider, IRP_MN_QUERY_SINGLE_INSTANCE, &block, record);
    if (needed != nullptr) *needed = record.used;
    // Cuts the buffer to what was written: capacity 16 with 4 bytes used leaves 4. The minimum
    // keeps a larger count from growing it, and a failed query leaves it empty.
    data->resize(NT_SUCCESS(status) ? std::min(record.used, capacity) : 0);
    return status;
}

NTSTATUS WmiSetBlock(PDEVICE_OBJECT provider, const GUID& block,
                     std::span<const std::uint8_t> data) {
    // The callbacks take a writable pointer, so the driver gets a private copy and the caller's
    // bytes stay as they are.
    std::vector<std::uint8_t> copy(data.begin(), data.end());
    WmiRecord record;
    record.data = copy.data();
    record.size = static_cast<ULONG>(copy.size());
    return Send(provider, IRP_MN_CHANGE_SINGLE_INSTANCE, &block, record);
}

NTSTATUS WmiSetItem(PDEVICE_OBJECT provider, const GUID& block, ULONG itemId,
                    std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> copy(data.begin(), data.end());
    WmiRecord record;
    record.itemId = itemId;
    record.data = copy.data();
    record.size = static_cast<ULONG>(copy.size());
    return Send(provider, IRP_MN_CHANGE_SINGLE_ITEM, &block, record);
}

}  // namespace orva::wdm

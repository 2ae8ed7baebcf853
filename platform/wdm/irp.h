// I/O request packets: stack locations with the parameters drivers read,
// IoCallDriver, IoCompleteRequest with completion routines, cancellation,
// and requests that drivers build and reuse.
//
// Checked: an IRP completed twice, completed with its cancel routine still
// set or with STATUS_PENDING; STATUS_PENDING returned without IoMarkIrpPending
// (unless a completion routine marks it on the way up); a send past the last
// stack location; an IRP freed while a lower driver holds it.
#pragma once

#include <atomic>
#include "platform/wdm/where.h"

#include "platform/wdm/device.h"
#include "platform/wdm/dispatcher.h"
#include "platform/wdm/list.h"
#include "platform/wdm/ntstatus.h"
#include "platform/wdm/process.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

struct MDL;
using PMDL = MDL*;
class IrpState;

struct IO_STATUS_BLOCK {
    NTSTATUS Status = STATUS_SUCCESS;
    ULONG_PTR Information = 0;
};
using PIO_STATUS_BLOCK = IO_STATUS_BLOCK*;

using PDRIVER_CANCEL = void (*)(PDEVICE_OBJECT device, PIRP irp);
using PIO_COMPLETION_ROUTINE = NTSTATUS (*)(PDEVICE_OBJECT device, PIRP irp, PVOID context);

// Control bits of a stack location.
inline constexpr UCHAR SL_PENDING_RETURNED = 0x01;
inline constexpr UCHAR SL_INVOKE_ON_CANCEL = 0x20;
inline constexpr UCHAR SL_INVOKE_ON_SUCCESS = 0x40;
inline constexpr UCHAR SL_INVOKE_ON_ERROR = 0x80;

// --- Plug and Play and power records carried by stack locations ---

enum SYSTEM_POWER_STATE {
    PowerSystemUnspecified = 0,
    PowerSystemWorking = 1,
    PowerSystemSleeping1 = 2,
    PowerSystemSleeping2 = 3,
    PowerSystemSleeping3 = 4,
    PowerSystemHibernate = 5,
    PowerSystemShutdown = 6,
    PowerSystemMaximum = 7,
};
enum DEVICE_POWER_STATE {
    PowerDeviceUnspecified = 0,
    PowerDeviceD0 = 1,
    PowerDeviceD1 = 2,
    PowerDeviceD2 = 3,
    PowerDeviceD3 = 4,
    PowerDeviceMaximum = 5,
};
enum POWER_STATE_TYPE { SystemPowerState = 0, DevicePowerState = 1 };
union POWER_STATE {
    SYSTEM_POWER_STATE SystemState;
    DEVICE_POWER_STATE DeviceState;
};
enum POWER_ACTION { PowerActionNone = 0, PowerActionSleep = 2, PowerActionShutdown = 4 };

struct DEVICE_CAPABILITIES {
    USHORT Size = 0;
    USHORT Version = 0;
    ULONG DeviceD1 : 1 = 0;
    ULONG DeviceD2 : 1 = 0;
    ULONG LockSupported : 1 = 0;
    ULONG EjectSupported : 1 = 0;
    ULONG Removable : 1 = 0;
    ULONG DockDevice : 1 = 0;
    ULONG UniqueID : 1 = 0;
    ULONG SilentInstall : 1 = 0;
    ULONG RawDeviceOK : 1 = 0;
    ULONG SurpriseRemovalOK : 1 = 0;
    ULONG Address = 0;
    ULONG UINumber = 0;
    DEVICE_POWER_STATE DeviceState[PowerSystemMaximum] = {};
    SYSTEM_POWER_STATE SystemWake = PowerSystemUnspecified;
    DEVICE_POWER_STATE DeviceWake = PowerDeviceUnspecified;
};
using PDEVICE_CAPABILITIES = DEVICE_CAPABILITIES*;

enum DEVICE_RELATION_TYPE { BusRelations = 0, EjectionRelations = 1, RemovalRelations = 3 };

struct IO_STACK_LOCATION {
    UCHAR MajorFunction = 0;
    UCHAR MinorFunction = 0;
    UCHAR Flags = 0;
    UCHAR Control = 0;
    union ParametersUnion {
        struct {
            ACCESS_MASK DesiredAccess;
            ULONG Options;
            USHORT ShareAccess;
        } Create;
        struct {
            ULONG Length;
            ULONG Key;
            LONGLONG ByteOffset;
        } Read;
        struct {
            ULONG Length;
            ULONG Key;
            LONGLONG ByteOffset;
        } Write;
        // Laid out as the pointer-aligned record, so that Others.Argument1
        // does not cover IoControlCode (bus requests set both).
        struct {
            alignas(8) ULONG OutputBufferLength;
            alignas(8) ULONG InputBufferLength;
            alignas(8) ULONG IoControlCode;
            alignas(8) UserAddress Type3InputBuffer;
        } DeviceIoControl;
        struct {
            PVOID Argument1;
            PVOID Argument2;
            PVOID Argument3;
            PVOID Argument4;
        } Others;
        struct {
            PDEVICE_CAPABILITIES Capabilities;
        } DeviceCapabilities;
        struct {
            DEVICE_RELATION_TYPE Type;
        } QueryDeviceRelations;
        struct {
            ULONG SystemContext;
            POWER_STATE_TYPE Type;
            POWER_STATE State;
            POWER_ACTION ShutdownType;
        } Power;
        struct {
            ULONG_PTR ProviderId;
            PVOID DataPath;
            ULONG BufferSize;
            PVOID Buffer;
        } WMI;
    } Parameters{};
    PDEVICE_OBJECT DeviceObject = nullptr;
    PFILE_OBJECT FileObject = nullptr;
    PIO_COMPLETION_ROUTINE CompletionRoutine = nullptr;
    PVOID Context = nullptr;
};
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;

struct IRP {
    CSHORT Type = 6;
    USHORT Size = 0;
    PMDL MdlAddress = nullptr;
    ULONG Flags = 0;
    struct {
        PVOID SystemBuffer = nullptr;
    } AssociatedIrp;
    IO_STATUS_BLOCK IoStatus;
    KPROCESSOR_MODE RequestorMode = KernelMode;
    BOOLEAN PendingReturned = FALSE;
    CCHAR StackCount = 0;
    CCHAR CurrentLocation = 0;
    BOOLEAN Cancel = FALSE;
    KIRQL CancelIrql = PASSIVE_LEVEL;
    std::atomic<PDRIVER_CANCEL> CancelRoutine{nullptr};
    PIO_STATUS_BLOCK UserIosb = nullptr;
    PKEVENT UserEvent = nullptr;
    UserAddress UserBuffer{};  // the caller's output buffer of a neither request
    struct {
        struct {
            PVOID DriverContext[4] = {};
            LIST_ENTRY ListEntry;
            PIO_STACK_LOCATION CurrentStackLocation = nullptr;
            PFILE_OBJECT OriginalFileObject = nullptr;
        } Overlay;
    } Tail;
    IrpState* state_ = nullptr;  // the stand-in's bookkeeping
};

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) {
    return irp->Tail.Overlay.CurrentStackLocation;
}
inline PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp) {
    return irp->Tail.Overlay.CurrentStackLocation - 1;
}
inline void IoSkipCurrentIrpStackLocation(PIRP irp) {
    irp->CurrentLocation++;
    irp->Tail.Overlay.CurrentStackLocation++;
}
void IoCopyCurrentIrpStackLocationToNext(PIRP irp);
void IoSetCompletionRoutine(PIRP irp, PIO_COMPLETION_ROUTINE routine, PVOID context,
                            BOOLEAN invokeOnSuccess, BOOLEAN invokeOnError, BOOLEAN invokeOnCancel);
void IoMarkIrpPending(PIRP irp);

// Sends irp to device: the next stack location becomes the current one.
NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp, Where where = Where::Here());
// Completes irp: completion routines run bottom-up by their invoke-on flags
// until one returns STATUS_MORE_PROCESSING_REQUIRED; at the top, requests of
// the I/O manager are finished (status block, event, buffered output) and freed.
void IoCompleteRequest(PIRP irp, CCHAR priorityBoost, Where where = Where::Here());
inline constexpr CCHAR IO_NO_INCREMENT = 0;

PIRP IoAllocateIrp(CCHAR stackSize, BOOLEAN chargeQuota, Where where = Where::Here());
void IoFreeIrp(PIRP irp, Where where = Where::Here());
// Makes a driver's own IRP ready for another send, with status as its status.
void IoReuseIrp(PIRP irp, NTSTATUS status);
// A device control request to device, finished by the I/O manager: on
// completion *ioStatus is filled, event (if any) is set and the IRP freed.
PIRP IoBuildDeviceIoControlRequest(ULONG ioControlCode, PDEVICE_OBJECT device, PVOID inputBuffer,
                                   ULONG inputLength, PVOID outputBuffer, ULONG outputLength,
                                   BOOLEAN internal, PKEVENT event, PIO_STATUS_BLOCK ioStatus,
                                   Where where = Where::Here());

// Sets the cancel routine atomically and returns the previous one.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL routine);
// Marks irp cancelled and calls its cancel routine (with the cancel spin lock
// held, which the routine releases); TRUE when there was one.
BOOLEAN IoCancelIrp(PIRP irp, Where where = Where::Here());

// I/O control code fields.
inline constexpr ULONG METHOD_BUFFERED = 0;
inline constexpr ULONG METHOD_IN_DIRECT = 1;
inline constexpr ULONG METHOD_OUT_DIRECT = 2;
inline constexpr ULONG METHOD_NEITHER = 3;
inline constexpr ULONG FILE_ANY_ACCESS = 0;
inline constexpr ULONG FILE_READ_ACCESS = 1;
inline constexpr ULONG FILE_WRITE_ACCESS = 2;
constexpr ULONG CTL_CODE(ULONG deviceType, ULONG function, ULONG method, ULONG access) {
    return (deviceType << 16) | (access << 14) | (function << 2) | method;
}
constexpr ULONG MethodOf(ULONG code) { return code & 3; }
constexpr ULONG AccessOf(ULONG code) { return (code >> 14) & 3; }

}  // namespace orva::wdm

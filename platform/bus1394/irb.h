// The 1394 bus driver's client interface: the request block (IRB) a driver
// sends to its PDO as IRP_MJ_INTERNAL_DEVICE_CONTROL with IoControlCode
// IOCTL_1394_CLASS and the IRB in Parameters.Others.Argument1, the request
// records of the functions the bus serves, and their constants.
#pragma once

#include "platform/wdm/irp.h"
#include "platform/wdm/mdl.h"
#include "platform/wdm/types.h"

namespace orva::wdm {

inline constexpr ULONG IOCTL_1394_CLASS = 0x0022021D;

// Function numbers.
inline constexpr ULONG REQUEST_ASYNC_READ = 0;
inline constexpr ULONG REQUEST_ASYNC_WRITE = 1;
inline constexpr ULONG REQUEST_ASYNC_LOCK = 2;
inline constexpr ULONG REQUEST_ISOCH_ALLOCATE_BANDWIDTH = 3;
inline constexpr ULONG REQUEST_ISOCH_ALLOCATE_CHANNEL = 4;
inline constexpr ULONG REQUEST_ISOCH_ALLOCATE_RESOURCES = 5;
inline constexpr ULONG REQUEST_ISOCH_ATTACH_BUFFERS = 6;
inline constexpr ULONG REQUEST_ISOCH_DETACH_BUFFERS = 7;
inline constexpr ULONG REQUEST_ISOCH_FREE_BANDWIDTH = 8;
inline constexpr ULONG REQUEST_ISOCH_FREE_CHANNEL = 9;
inline constexpr ULONG REQUEST_ISOCH_FREE_RESOURCES = 10;
inline constexpr ULONG REQUEST_ISOCH_LISTEN = 11;
inline constexpr ULONG REQUEST_ISOCH_STOP = 12;
inline constexpr ULONG REQUEST_ISOCH_TALK = 13;
// The numbering has gaps (13 to 17, 19 to 24, 26 to 29), so a function number can't serve as an
// index into a dense table.
inline constexpr ULONG REQUEST_ALLOCATE_ADDRESS_RANGE = 17;
inline constexpr ULONG REQUEST_FREE_ADDRESS_RANGE = 18;
inline constexpr ULONG REQUEST_GET_LOCAL_HOST_INFO = 19;
inline constexpr ULONG REQUEST_GET_CONFIGURATION_INFO = 24;
inline constexpr ULONG REQUEST_BUS_RESET = 25;
inline constexpr ULONG REQUEST_GET_GENERATION_COUNT = 26;
inline constexpr ULONG REQUEST_BUS_RESET_NOTIFICATION = 29;

// The status of a request whose generation is not the bus's (and the one a
// host set up as the oldest driver-model version answers).
inline constexpr NTSTATUS STATUS_INVALID_GENERATION = static_cast<NTSTATUS>(0xC0120090);
// Which of the two a stale request gets is chosen by the bus's settings, so a driver that retries
// on a bus reset has to know both. Each has its top bit set and is therefore negative as an
// NTSTATUS, which makes NT_SUCCESS fail.
inline constexpr NTSTATUS STATUS_INVALID_GENERATION_LEGACY = static_cast<NTSTATUS>(0xC8088090);

// Speeds (fulSpeed).
inline constexpr ULONG SPEED_FLAGS_100 = 0x01;
inline constexpr ULONG SPEED_FLAGS_200 = 0x02;
inline constexpr ULONG SPEED_FLAGS_400 = 0x04;
inline constexpr ULONG SPEED_FLAGS_800 = 0x08;

// Isochronous resource flags.
inline constexpr ULONG RESOURCE_USED_IN_LISTENING = 0x01;
inline constexpr ULONG RESOURCE_USED_IN_TALKING = 0x02;
inline constexpr ULONG RESOURCE_BUFFERS_CIRCULAR = 0x04;
inline constexpr ULONG RESOURCE_STRIP_ADDITIONAL_QUADLETS = 0x08;
// Isochronous descriptor flags.
inline constexpr ULONG DESCRIPTOR_TIME_STAMP_ON_COMPLETION = 0x10;

// Address ranges: access and notification.
inline constexpr ULONG ACCESS_FLAGS_TYPE_READ = 0x01;
inline constexpr ULONG ACCESS_FLAGS_TYPE_WRITE = 0x02;
inline constexpr ULONG ACCESS_FLAGS_TYPE_LOCK = 0x04;
// The notification bits have the same values as the access bits but go in another field,
// fulNotificationOptions instead of fulAccessType. A range may permit more than it reports: read,
// write and lock access is 0x07, while notice of writes and locks alone is 0x06.
inline constexpr ULONG NOTIFY_FLAGS_AFTER_READ = 0x01;
inline constexpr ULONG NOTIFY_FLAGS_AFTER_WRITE = 0x02;
inline constexpr ULONG NOTIFY_FLAGS_AFTER_LOCK = 0x04;

// The type goes in AsyncLock.fulTransactionType. The bus tests expect a request with type 1 to be
// refused with STATUS_INVALID_PARAMETER.
inline constexpr ULONG LOCK_TRANSACTION_COMPARE_SWAP = 2;

// Bus-reset notification.
inline constexpr ULONG REGISTER_NOTIFICATION_ROUTINE = 1;
inline constexpr ULONG DEREGISTER_NOTIFICATION_ROUTINE = 2;

// Local host information levels.
inline constexpr ULONG GET_HOST_UNIQUE_ID = 1;
inline constexpr ULONG GET_HOST_CAPABILITIES = 2;

// A 48-bit offset within a node is split into its upper 16 and lower 32 bits: 0xFFFFF000040C
// becomes Off_High 0xFFFF and Off_Low 0xF000040C.
struct IO_ADDRESS {
    USHORT IA_Destination_ID = 0;  // the bus fills in the PDO's node
    USHORT Off_High = 0;
    ULONG Off_Low = 0;
};

struct ADDRESS_OFFSET {
    USHORT Off_High = 0;
    ULONG Off_Low = 0;
};

// The length sits between the two halves of the offset, unlike in ADDRESS_OFFSET, so the two can't
// be cast to each other. As a USHORT it describes at most 65535 bytes.
struct ADDRESS_RANGE {
    USHORT AR_Off_High = 0;
    USHORT AR_Length = 0;
    ULONG AR_Off_Low = 0;
};
using PADDRESS_RANGE = ADDRESS_RANGE*;

// What an address range's callback receives after an access.
struct NOTIFICATION_INFO {
    // The memory behind the range. A callback finds the bytes accessed at the MDL's mapped address
    // plus ulOffset.
    PMDL Mdl = nullptr;
    ULONG ulOffset = 0;  // of the access, from the start of the range
    ULONG nLength = 0;
    ULONG fulNotificationOptions = 0;  // the kind: NOTIFY_FLAGS_AFTER_...
    PVOID Context = nullptr;
};
using PNOTIFICATION_INFO = NOTIFICATION_INFO*;
using PADDRESS_RANGE_NOTIFICATION = void (*)(PNOTIFICATION_INFO info);

using PBUS_BUS_RESET_NOTIFICATION = void (*)(PVOID context);
using PISOCH_DESCRIPTOR_ROUTINE = void (*)(PVOID context1, PVOID context2);

// The three fields fill 32 bits (12 + 13 + 7), as in the 1394 cycle timer. The offset counts 0 to
// 3071 and the cycle 0 to 7999, so both fields can hold values that are no valid time; the seconds
// wrap after 127.
struct CYCLE_TIME {
    ULONG CL_CycleOffset : 12 = 0;
    ULONG CL_CycleCount : 13 = 0;
    ULONG CL_SecondCount : 7 = 0;
};

// Descriptors are handed over as an array, with pIsochDescriptor at the first and
// nNumberOfDescriptors as the count. Context1 and Context2 match the two parameters of the
// callback's type.
struct ISOCH_DESCRIPTOR {
    ULONG fulFlags = 0;
    PMDL Mdl = nullptr;
    ULONG ulLength = 0;
    ULONG nMaxBytesPerFrame = 0;
    ULONG ulSynch = 0;
    ULONG ulTag = 0;
    CYCLE_TIME CycleTime{};
    PISOCH_DESCRIPTOR_ROUTINE Callback = nullptr;
    PVOID Context1 = nullptr;
    PVOID Context2 = nullptr;
    // A fresh descriptor already reads as success, so this value alone doesn't show that the
    // descriptor has completed.
    NTSTATUS status = STATUS_SUCCESS;
    ULONG_PTR DeviceReserved[8] = {};
};
using PISOCH_DESCRIPTOR = ISOCH_DESCRIPTOR*;

using HANDLE_1394 = PVOID;

// The sender sets FunctionNumber and fills the record of u that belongs to it. Results come back
// in the same record, such as GenerationCount or hAddressRange, so the block must stay alive until
// the request completes.
struct IRB {
    ULONG FunctionNumber = 0;
    ULONG Flags = 0;
    ULONG_PTR BusReserved[8] = {};
    ULONG_PTR PortReserved[8] = {};
    // The records share storage and FunctionNumber alone tells which one is valid. The braces
    // after u initialise AsyncRead, the first record, and promise zeros only for that one. Without
    // them IRB would have no default constructor, because some records hold members with
    // initialisers of their own.
    union {
        struct {
            IO_ADDRESS DestinationAddress;
            ULONG nNumberOfBytesToRead;
            ULONG nBlockSize;
            ULONG fulFlags;
            PMDL Mdl;
            ULONG ulGeneration;
        } AsyncRead;
        // Field for field the same layout as AsyncRead. The test fixture relies on this to fill
        // both kinds of request through AsyncRead, so the two have to change together.
        struct {
            IO_ADDRESS DestinationAddress;
            ULONG nNumberOfBytesToWrite;
            ULONG nBlockSize;
            ULONG fulFlags;
            PMDL Mdl;
            ULONG ulGeneration;
        } AsyncWrite;
        struct {
            IO_ADDRESS DestinationAddress;
            ULONG nNumberOfArgBytes;
            ULONG nNumberOfDataBytes;
            ULONG fulTransactionType;
            ULONG fulFlags;
            // For a compare-and-swap these hold the value to compare and DataValues the new one.
            // The bytes go out in memory order, unswapped: on a little-endian host a register
            // value of 2 is written here as 0x02000000.
            ULONG Arguments[2];
            ULONG DataValues[2];
            // Receives the value the target held before the lock. It is a plain pointer and not an
            // MDL, and it needs room for the 4 or 8 bytes locked.
            PVOID pBuffer;
            ULONG ulGeneration;
        } AsyncLock;
        struct {
            ULONG fulSpeed;
            ULONG fulFlags;
            ULONG nChannel;
            ULONG nMaxBytesPerFrame;
            ULONG nNumberOfBuffers;
            ULONG nMaxBufferSize;
            ULONG nQuadletsToStrip;
            HANDLE_1394 hResource;
        } IsochAllocateResources;
        struct {
            HANDLE_1394 hResource;
            ULONG nNumberOfDescriptors;
            PISOCH_DESCRIPTOR pIsochDescriptor;
        } IsochAttachBuffers;
        struct {
            HANDLE_1394 hResource;
            ULONG nNumberOfDescriptors;
            PISOCH_DESCRIPTOR pIsochDescriptor;
        } IsochDetachBuffers;
        struct {
            HANDLE_1394 hResource;
        } IsochFreeResources;
        struct {
            HANDLE_1394 hResource;
            ULONG fulFlags;
            CYCLE_TIME StartTime;
        } IsochListen;
        struct {
            HANDLE_1394 hResource;
            ULONG fulFlags;
        } IsochStop;
        struct {
            PMDL Mdl;
            ULONG fulFlags;
            ULONG nLength;
            ULONG MaxSegmentSize;
            ULONG fulAccessType;
            ULONG fulNotificationOptions;
            PADDRESS_RANGE_NOTIFICATION Callback;
            PVOID Context;
            ADDRESS_OFFSET Required1394Offset;
            PVOID FifoSListHead;
            PVOID FifoSpinLock;
            ULONG AddressesReturned;
            // The caller's own storage, in which the bus reports the addresses it assigned; it
            // must outlive the request.
            PADDRESS_RANGE p1394AddressRange;
            HANDLE_1394 hAddressRange;
            PVOID DeviceExtension;
        } AllocateAddressRange;
        struct {
            ULONG nAddressesToFree;
            PADDRESS_RANGE p1394AddressRange;
            // Points to the handle, not the handle itself: to free one range, pass its variable's
            // address and set nAddressesToFree to 1.
            HANDLE_1394* pAddressRange;
            PVOID DeviceExtension;
        } FreeAddressRange;
        struct {
            // Decides what Information must point to: eight bytes for GET_HOST_UNIQUE_ID, a
            // GET_LOCAL_HOST_INFO2 for GET_HOST_CAPABILITIES. The record carries no buffer size,
            // so the caller has to match the two.
            ULONG nLevel;
            PVOID Information;
        } GetLocalHostInformation;
        struct {
            ULONG GenerationCount;
        } GetGenerationCount;
        struct {
            ULONG fulFlags;
            PBUS_BUS_RESET_NOTIFICATION ResetRoutine;
            PVOID ResetContext;
        } BusResetNotification;
    } u{};
};
using PIRB = IRB*;

// Level 2 of the local host information (12 bytes).
struct GET_LOCAL_HOST_INFO2 {
    ULONG HostCapabilities = 0;
    ULONG MaxAsyncReadRequest = 0;
    ULONG MaxAsyncWriteRequest = 0;
};

}  // namespace orva::wdm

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
inline constexpr ULONG kStatusRangeLow = 0xF000D000;
inline constexpr ULONG kReplyRangeLow = 0xF000E000;
inline constexpr ULONG kReplyAreaBytes = 4100;
inline constexpr ULONG kCommandBytes = 4096;

ULONG LoadBe32(const UCHAR* p) {
    return (ULONG{p[0]} << 24) | (ULONG{p[1]} << 16) | (ULONG{p[2]} << 8) | p[3];
}
void StoreBe32(UCHAR* p, ULONG v) {
    p[0] = static_cast<UCHAR>(v >> 24);
    p[1] = static_cast<UCHAR>(v >> 16);
    p[2] = static_cast<UCHAR>(v >> 8);
    p[3] = static_cast<UCHAR>(v);
}

NTSTATUS SignalDone(PDEVICE_OBJECT, PIRP, PVOID context) {
    KeSetEvent(static_cast<PKEVENT>(context), IO_NO_INCREMENT, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

}  // namespace

// Sends irb down the stack on irp (the caller's, reused) at PASSIVE_LEVEL
// and waits for it, holding one I/O reference meanwhile.
NTSTATUS PMSubmitPacket(EmFwDeviceExtension* ext, PIRP irp, IRB& irb) {
    IoIncrement(ext);
    IoReuseIrp(irp, STATUS_SUCCESS);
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
    IoDecrement(ext);
    return status;
}

// The same on a request packet of its own.
NTSTATUS PMSubmitIrbSync(EmFwDeviceExtension* ext, IRB& irb) {
    PIRP irp = IoAllocateIrp(static_cast<CCHAR>(ext->TopOfStackDeviceObject->StackSize), FALSE);
    if (irp == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    const NTSTATUS status = PMSubmitPacket(ext, irp, irb);
    IoFreeIrp(irp);
    return status;
}

namespace {

// After every bus reset, at DISPATCH_LEVEL: the worker does the rest.
void BusResetRoutine(PVOID context) { QueueBusReset(static_cast<EmFwDeviceExtension*>(context)); }

}  // namespace

NTSTATUS PMBusResetNotification(EmFwDeviceExtension* ext, bool enable) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_BUS_RESET_NOTIFICATION;
    irb.u.BusResetNotification.fulFlags =
        enable ? REGISTER_NOTIFICATION_ROUTINE : DEREGISTER_NOTIFICATION_ROUTINE;
    irb.u.BusResetNotification.ResetRoutine = BusResetRoutine;
    irb.u.BusResetNotification.ResetContext = ext;
    return PMSubmitIrbSync(ext, irb);
}

ULONG PMGetGeneration(EmFwDeviceExtension* ext) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_GET_GENERATION_COUNT;
    if (!NT_SUCCESS(PMSubmitIrbSync(ext, irb))) return 0;
    return irb.u.GetGenerationCount.GenerationCount;
}

namespace {

// Sends one asynchronous request over bytes of kernel memory; fill sets the
// request's own fields (address, length, buffer, generation) in the IRB.
// One retry when a bus reset changed the generation under the request.
template <typename Fill>
NTSTATUS SubmitAsync(EmFwDeviceExtension* ext, void* data, ULONG bytes, Fill fill) {
    PMDL mdl = IoAllocateMdl(data, bytes, FALSE, FALSE, nullptr);
    if (mdl == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
    MmBuildMdlForNonPagedPool(mdl);
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    for (int attempt = 0; attempt < 2; ++attempt) {
        IRB irb{};
        fill(irb, mdl, PMGetGeneration(ext));
        status = PMSubmitIrbSync(ext, irb);
        if (status != STATUS_INVALID_GENERATION) break;
    }
    IoFreeMdl(mdl);
    return status;
}

}  // namespace

// Reads bytes at {0xFFFF, offsetLow} of the camera into data (kernel memory).
NTSTATUS PMAsyncRead(EmFwDeviceExtension* ext, ULONG offsetLow, void* data, ULONG bytes) {
    return SubmitAsync(ext, data, bytes, [&](IRB& irb, PMDL mdl, ULONG generation) {
        irb.FunctionNumber = REQUEST_ASYNC_READ;
        irb.u.AsyncRead.DestinationAddress.Off_High = kHighOffset;
        irb.u.AsyncRead.DestinationAddress.Off_Low = offsetLow;
        irb.u.AsyncRead.nNumberOfBytesToRead = bytes;
        irb.u.AsyncRead.Mdl = mdl;
        irb.u.AsyncRead.ulGeneration = generation;
    });
}

NTSTATUS ReadCameraQuadlet(EmFwDeviceExtension* ext, ULONG offsetLow, ULONG* value) {
    UCHAR bytes[4] = {};
    const NTSTATUS status = PMAsyncRead(ext, offsetLow, bytes, 4);
    *value = (ULONG{bytes[0]} << 24) | (ULONG{bytes[1]} << 16) | (ULONG{bytes[2]} << 8) | bytes[3];
    return status;
}

// Writes bytes of kernel memory to {0xFFFF, offsetLow} of the camera.
NTSTATUS PMAsyncWrite(EmFwDeviceExtension* ext, ULONG offsetLow, void* data, ULONG bytes) {
    return SubmitAsync(ext, data, bytes, [&](IRB& irb, PMDL mdl, ULONG generation) {
        irb.FunctionNumber = REQUEST_ASYNC_WRITE;
        irb.u.AsyncWrite.DestinationAddress.Off_High = kHighOffset;
        irb.u.AsyncWrite.DestinationAddress.Off_Low = offsetLow;
        irb.u.AsyncWrite.nNumberOfBytesToWrite = bytes;
        irb.u.AsyncWrite.Mdl = mdl;
        irb.u.AsyncWrite.ulGeneration = generation;
    });
}

// Writes quadlets (host values) big-endian.
NTSTATUS WriteCameraQuadlets(EmFwDeviceExtension* ext, ULONG offsetLow, const ULONG* values,
                             ULONG count) {
    UCHAR bytes[8] = {};
    for (ULONG i = 0; i < count; ++i) StoreBe32(bytes + 4 * i, values[i]);
    return PMAsyncWrite(ext, offsetLow, bytes, 4 * count);
}

// The camera writes and locks the status quadlet through the bus whenever it
// likes, so the driver reads and clears it in whole-quadlet atomic accesses,
// the way the host controller answers the camera.
namespace {

ULONG ReadStatusQuadlet(EmFwDeviceExtension* ext) {
    auto* word = reinterpret_cast<LONG volatile*>(ext->StatusQuadlet);
    const LONG raw = InterlockedCompareExchange(word, 0, 0);
    UCHAR bytes[4];
    std::memcpy(bytes, &raw, 4);
    return LoadBe32(bytes);
}

void ClearStatusQuadlet(EmFwDeviceExtension* ext) {
    InterlockedExchange(reinterpret_cast<LONG volatile*>(ext->StatusQuadlet), 0);
}

}  // namespace

// After each camera write or lock to the status range.
void StatusRangeHandler(PNOTIFICATION_INFO info) {
    auto* ext = static_cast<EmFwDeviceExtension*>(info->Context);
    const ULONG v = ReadStatusQuadlet(ext);
    if (v == 2 && info->fulNotificationOptions == NOTIFY_FLAGS_AFTER_LOCK) {
        KeSetEvent(&ext->ReplyEvent, IO_NO_INCREMENT, FALSE);
    } else if (v == 17) {
        ext->CameraError = true;
        ClearStatusQuadlet(ext);
    } else if (v > 16) {
        ClearStatusQuadlet(ext);
    }
}

NTSTATUS AllocateRange(EmFwDeviceExtension* ext, PMDL mdl, ULONG low, ULONG length, ULONG access,
                       ULONG notify, PADDRESS_RANGE_NOTIFICATION callback, PVOID* handle) {
    IRB irb{};
    irb.FunctionNumber = REQUEST_ALLOCATE_ADDRESS_RANGE;
    auto& r = irb.u.AllocateAddressRange;
    r.Mdl = mdl;
    r.nLength = length;
    r.fulAccessType = access;
    r.fulNotificationOptions = notify;
    r.Callback = callback;
    r.Context = ext;
    r.Required1394Offset = {kHighOffset, low};
    ADDRESS_RANGE range;
    r.p1394AddressRange = &range;
    const NTSTATUS status = PMSubmitIrbSync(ext, irb);
    if (NT_SUCCESS(status)) *handle = r.hAddressRange;
    return status;
}

void FreeRange(EmFwDeviceExtension* ext, PVOID* handle) {
    if (*handle == nullptr) return;
    IRB irb{};
    irb.FunctionNumber = REQUEST_FREE_ADDRESS_RANGE;
    irb.u.FreeAddressRange.nAddressesToFree = 1;
    irb.u.FreeAddressRange.pAddressRange = handle;
    PMSubmitIrbSync(ext, irb);
    *handle = nullptr;
}

void ReleaseHostRanges(EmFwDeviceExtension* ext) {
    FreeRange(ext, &ext->ReplyRange);
    FreeRange(ext, &ext->StatusRange);
    for (PMDL* mdl : {&ext->ReplyMdl, &ext->StatusMdl}) {
        if (*mdl) IoFreeMdl(*mdl);
        *mdl = nullptr;
    }
}

NTSTATUS RegisterHostRanges(EmFwDeviceExtension* ext) {
    ext->ReplyMdl = IoAllocateMdl(ext->ReplyArea, sizeof ext->ReplyArea, FALSE, FALSE, nullptr);
    ext->StatusMdl = IoAllocateMdl(ext->StatusQuadlet, 4, FALSE, FALSE, nullptr);
    if (ext->ReplyMdl == nullptr || ext->StatusMdl == nullptr) {
        ReleaseHostRanges(ext);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    MmBuildMdlForNonPagedPool(ext->ReplyMdl);
    MmBuildMdlForNonPagedPool(ext->StatusMdl);
    NTSTATUS status = AllocateRange(ext, ext->ReplyMdl, kReplyRangeLow, kReplyAreaBytes,
                                    ACCESS_FLAGS_TYPE_READ | ACCESS_FLAGS_TYPE_WRITE,
                                    NOTIFY_FLAGS_AFTER_WRITE, nullptr, &ext->ReplyRange);
    if (NT_SUCCESS(status))
        status =
            AllocateRange(ext, ext->StatusMdl, kStatusRangeLow, 4,
                          ACCESS_FLAGS_TYPE_READ | ACCESS_FLAGS_TYPE_WRITE | ACCESS_FLAGS_TYPE_LOCK,
                          NOTIFY_FLAGS_AFTER_WRITE | NOTIFY_FLAGS_AFTER_LOCK, StatusRangeHandler,
                          &ext->StatusRange);
    if (!NT_SUCCESS(status)) ReleaseHostRanges(ext);
    return status;
}

// Quadlet compare-and-swap of command ready: four attempts 100 ms apart;
// a camera that never frees it shows later as a reply time-out.
NTSTATUS RingCommandReady(EmFwDeviceExtension* ext) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        IRB irb{};
        irb.FunctionNumber = REQUEST_ASYNC_LOCK;
        auto& r = irb.u.AsyncLock;
        r.DestinationAddress.Off_High = kHighOffset;
        r.DestinationAddress.Off_Low = ext->CommandBase + 48;
        r.nNumberOfArgBytes = r.nNumberOfDataBytes = 4;
        r.fulTransactionType = LOCK_TRANSACTION_COMPARE_SWAP;
        UCHAR compare[4] = {0, 0, 0, 0};
        UCHAR swap[4] = {0, 0, 0, 2};
        std::memcpy(&r.Arguments[0], compare, 4);
        std::memcpy(&r.DataValues[0], swap, 4);
        UCHAR old[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        r.pBuffer = old;
        r.ulGeneration = PMGetGeneration(ext);
        NTSTATUS status = PMSubmitIrbSync(ext, irb);
        if (status == STATUS_INVALID_GENERATION) {
            r.ulGeneration = PMGetGeneration(ext);
            status = PMSubmitIrbSync(ext, irb);
        }
        if (!NT_SUCCESS(status)) return status;
        if (LoadBe32(old) == 0) return STATUS_SUCCESS;
        LARGE_INTEGER wait;
        wait.QuadPart = -100 * 10000LL;
        KeDelayExecutionThread(KernelMode, FALSE, &wait);
    }
    return STATUS_SUCCESS;
}

NTSTATUS WriteCameraCommand(EmFwDeviceExtension* ext, const UCHAR* bytes, ULONG n) {
    if (!ext->Claimed) return STATUS_SUCCESS;
    // The camera's command area holds 4096 bytes: a longer command would
    // lose its tail, so it is refused whole.
    if (n > kCommandBytes) return STATUS_UNSUCCESSFUL;
    if (ext->CommandOutstanding) {
        LARGE_INTEGER wait;
        wait.QuadPart = -5000 * 10000LL;
        KeWaitForSingleObject(&ext->ReplyEvent, Executive, KernelMode, FALSE, &wait);
    }
    ext->CommandOutstanding = true;
    ClearStatusQuadlet(ext);
    KeClearEvent(&ext->ReplyEvent);
    std::memset(ext->CommandArea, 0, sizeof ext->CommandArea);
    StoreBe32(ext->CommandArea, n);
    if (n) std::memcpy(ext->CommandArea + 4, bytes, n);
    const NTSTATUS status =
        PMAsyncWrite(ext, ext->CommandBase + 64, ext->CommandArea, 4 + 4 * ((n + 3) / 4));
    if (!NT_SUCCESS(status)) return status;
    return RingCommandReady(ext);
}

// Waits up to 11 s for the reply and copies at most capacity bytes of it,
// from byte skip (byte 0 for a '#' bridge reply), never past the reply's own
// length or the reply area. *copied gets the count.
NTSTATUS ReadCameraReplyInto(EmFwDeviceExtension* ext, UCHAR* destination, ULONG capacity,
                             ULONG skip, ULONG* copied) {
    *copied = 0;
    if (!ext->Claimed) return STATUS_SUCCESS;
    LARGE_INTEGER wait;
    wait.QuadPart = -11000 * 10000LL;
    NTSTATUS status = KeWaitForSingleObject(&ext->ReplyEvent, Executive, KernelMode, FALSE, &wait);
    if (status == STATUS_SUCCESS) {
        const ULONG length = LoadBe32(ext->ReplyArea);
        const UCHAR* reply = ext->ReplyArea + 4;
        const ULONG from = reply[0] == '#' ? 0 : skip;
        ULONG available = length < kCommandBytes ? length : kCommandBytes;
        available = available > from ? available - from : 0;
        const ULONG n = capacity < available ? capacity : available;
        if (n) std::memcpy(destination, reply + from, n);
        *copied = n;
    } else {
        // A reply that never came is a failed exchange, not a success.
        status = STATUS_IO_TIMEOUT;
    }
    ClearStatusQuadlet(ext);
    ext->CommandOutstanding = false;
    return status;
}

// The whole reply, from its first byte, up to capacity bytes.
NTSTATUS ReadCameraReplyRaw(EmFwDeviceExtension* ext, UCHAR* destination, ULONG capacity,
                            ULONG* length) {
    return ReadCameraReplyInto(ext, destination, capacity, 0, length);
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

NTSTATUS ReleaseCamera(EmFwDeviceExtension* ext);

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
    status = RegisterHostRanges(ext);
    if (NT_SUCCESS(status)) {
        const ULONG statusAddress[2] = {0x0000FFFF, kStatusRangeLow};
        const ULONG replyAddress[2] = {0x0000FFFF, kReplyRangeLow};
        status = WriteCameraQuadlets(ext, ext->CommandBase + 16, statusAddress, 2);
        const ULONG maxReply[1] = {kReplyAreaBytes};
        if (NT_SUCCESS(status))
            status = WriteCameraQuadlets(ext, ext->CommandBase + 28, maxReply, 1);
        if (NT_SUCCESS(status))
            status = WriteCameraQuadlets(ext, ext->CommandBase + 36, replyAddress, 2);
    }
    if (!NT_SUCCESS(status)) {
        ReleaseCamera(ext);
        return status;
    }
    return STATUS_SUCCESS;
}

NTSTATUS ReleaseCamera(EmFwDeviceExtension* ext) {
    ext->Claimed = false;
    ReleaseHostRanges(ext);
    UCHAR old[8] = {};
    return PMAsyncLock(ext, ext->CommandBase, {ext->HostUniqueIdHigh, ext->HostUniqueIdLow},
                       {0xFFFFFFFF, 0xFFFFFFFF}, old);
}

namespace {

// Sends a bridge packet and reads `replyBytes` of its reply: accepted when
// it is a bridge reply of `length` to the packet's type.
NTSTATUS BridgeExchange(EmFwDeviceExtension* ext, const UCHAR* command, ULONG n, UCHAR* reply,
                        ULONG replyBytes, USHORT length) {
    NTSTATUS status = WriteCameraCommand(ext, command, n);
    if (!NT_SUCCESS(status)) return status;
    std::memset(reply, 0, replyBytes);
    ULONG copied = 0;
    status = ReadCameraReplyInto(ext, reply, replyBytes, 0, &copied);
    if (!NT_SUCCESS(status)) return status;
    const USHORT got = static_cast<USHORT>((reply[1] << 8) | reply[2]);
    if (reply[0] != '#' || got != length || reply[3] != command[3]) return STATUS_INVALID_PARAMETER;
    return STATUS_SUCCESS;
}

}  // namespace

// The bridge's connection start; its result is not examined by the caller.
NTSTATUS SendConnectionStart(EmFwDeviceExtension* ext) {
    const UCHAR command[] = {0x23, 0x00, 0x03, 0x0D, 0x00, 0x00, 0x00};
    UCHAR reply[6];
    return BridgeExchange(ext, command, sizeof command, reply, sizeof reply, 2);
}

// The camera's transfer set-up (or preparation): its channels and packet size.
NTSTATUS StartCameraTransfer(EmFwDeviceExtension* ext, bool prepare) {
    ext->PacketSize = 0;
    ext->ChannelA = ext->ChannelB = 0xFF;
    const UCHAR type = prepare ? 0x1A : 0x0B;
    const UCHAR command[] = {0x23, 0x00, 0x02, type, 0x00, 0x00};
    UCHAR reply[10];
    NTSTATUS status = BridgeExchange(ext, command, sizeof command, reply, sizeof reply, 6);
    if (NT_SUCCESS(status)) {
        ext->ChannelA = reply[5];
        ext->ChannelB = reply[6];
        ext->PacketSize = (ULONG{reply[7]} << 8) | reply[8];
        if (ext->PacketSize == 0 || ext->PacketSize % 4 != 0) status = STATUS_INVALID_PARAMETER;
        ext->DualChannel = ext->ChannelB == static_cast<UCHAR>(ext->ChannelA + 1);
    }
    ext->Prepared = NT_SUCCESS(status) && prepare;
    return status;
}

// Frames per buffer, frame words and the mode. A camera that refuses the
// geometry (a non-zero status byte) fails the command.
NTSTATUS SendFrameGeometry(EmFwDeviceExtension* ext) {
    const ULONG frames = ext->FramesPerBuffer;
    if (frames == 0) return STATUS_INVALID_PARAMETER;
    UCHAR command[14] = {0x23, 0x00, 0x0B, 0x19, 0x00};
    StoreBe32(command + 5, frames);
    StoreBe32(command + 9, ext->BufferBytes / frames / 2);
    command[13] = ext->Circular ? 1 : 0;
    UCHAR reply[5];
    const NTSTATUS status = BridgeExchange(ext, command, sizeof command, reply, sizeof reply, 2);
    if (NT_SUCCESS(status) && reply[4] != 0) return STATUS_UNSUCCESSFUL;
    return status;
}

NTSTATUS SendStopTransfer(EmFwDeviceExtension* ext) {
    const UCHAR command[] = {0x23, 0x00, 0x02, 0x0C, 0x00, 0x00};
    UCHAR reply[6];
    return BridgeExchange(ext, command, sizeof command, reply, sizeof reply, 2);
}

// The padding of each frame's last packet, in 16-bit words; sent only when
// it changed. The camera's reply to it is not read.
NTSTATUS SendPacketPadding(EmFwDeviceExtension* ext) {
    if (static_cast<LONG>(ext->Padding) == ext->LastPaddingSent) return STATUS_SUCCESS;
    const ULONG words = ext->Padding / 2;
    const UCHAR command[] = {
        0x3F, 0x00, 0x03, 0x5A, static_cast<UCHAR>(words >> 8), static_cast<UCHAR>(words)};
    const NTSTATUS status = WriteCameraCommand(ext, command, sizeof command);
    if (NT_SUCCESS(status)) ext->LastPaddingSent = static_cast<LONG>(ext->Padding);
    return status;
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
    ext->Prepared = false;
    ext->Padding = 0;
    ext->LastPaddingSent = -1;
    ext->LargeBufferOwner = nullptr;
    ext->QuietTrace = 1;
    ext->CommandOutstanding = false;
    ext->CameraError = false;
    ClearStatusQuadlet(ext);
    std::memset(ext->ReplyArea, 0, sizeof ext->ReplyArea);
    KeInitializeEvent(&ext->ReplyEvent, NotificationEvent, FALSE);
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
            SendConnectionStart(ext);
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
    ext->Prepared = false;
    {
        BufferGateHold gate(ext);
        if (ext->BufferLocked) {
            StopIsochStream(ext);
            FreeImageBuffer(ext);
        }
    }
    NTSTATUS status = STATUS_SUCCESS;
    if (DeviceStateOf(ext) == Working && ext->Claimed) {
        status = ReleaseCamera(ext);
    } else if (ext->Claimed) {
        // A device going away: the camera cannot be told, but the host
        // ranges must not outlive the device.
        ReleaseHostRanges(ext);
    }
    ext->Claimed = false;
    DropUserEvents(ext);
    return status;
}

}  // namespace orva::em1394

// The EM FireWire camera kernel driver CvEMFW: its device extension and the
// routines its parts share.
#pragma once

#include <atomic>

#include "kernel/em1394/em_device_contract.h"
#include "platform/bus1394/irb.h"
#include "platform/wdm/system.h"
#include "platform/wdm/wdm.h"

namespace orva::em1394 {

using namespace orva::wdm;

// Pool tag of every allocation of the driver.
inline constexpr ULONG kPoolTag = MakeTag("MPFW");

enum DevicePnpState : ULONG {
    NotStarted = 0,
    Stopped = 1,
    Working = 2,
    PendingStop = 3,
    PendingRemove = 4,
    SurpriseRemoved = 5,
    Removed = 6,
};

struct EmFwDeviceExtension;
struct IsoBuffer;

// What the driver keeps for each open file. A request can reach the driver
// after its file's cleanup ran (a thread still inside DeviceIoControl while
// another closes the handle); such a request must not stay pending.
struct EmFwFileContext {
    std::atomic<bool> CleanedUp{false};
};

// True once the cleanup of the request's file ran.
bool FileCleanedUp(PFILE_OBJECT file);

// Work of the receive engine's worker thread. Start and stop requests carry
// their own done event and result; a record's completion and the bus reset
// use items embedded in the record and the extension, so nothing is
// allocated for them.
enum WorkType : ULONG { kWorkStart = 0, kWorkStop = 1, kWorkCompleted = 2, kWorkBusReset = 3 };

struct WorkItem {
    LIST_ENTRY Entry;
    ULONG Type = kWorkStart;
    PVOID Data = nullptr;
    bool Queued = false;  // guarded by the work queue's spin lock
};

struct WorkerRequest {
    WorkItem Item;
    KEVENT Done;
    NTSTATUS Result = STATUS_SUCCESS;
};

// One run of isochronous packets that lands in one place of the image buffer.
struct IsoBuffer {
    ULONG List = 0;  // 0 channel A, 1 channel B
    LONG Offset = 0;
    ULONG IntermediatePackets = 1;
    UCHAR StartsFrame = 0;
    UCHAR EndsFrame = 0;
    ULONG ByteCount = 0;
    ULONG CopyCount = 0;
    UCHAR* Intermediate = nullptr;  // ending records: the last packet lands here
    UCHAR* DataAddress = nullptr;
    UCHAR Attached = 0;
    PIRP DetachIrp = nullptr;
    PIRP AttachIrp = nullptr;
    EmFwDeviceExtension* Owner = nullptr;
    ULONG DescriptorCount = 0;
    PISOCH_DESCRIPTOR Descriptors = nullptr;
    IRB Irb;
    IsoBuffer* Next = nullptr;
    WorkItem Completion;  // queued by the descriptors' callback
};

struct IsoList {
    IsoBuffer* Head = nullptr;
    IsoBuffer* Tail = nullptr;
};

struct EmFwDeviceExtension {
    // Framework.
    PDEVICE_OBJECT FunctionalDeviceObject;
    PDEVICE_OBJECT TopOfStackDeviceObject;
    PDEVICE_OBJECT PhysicalDeviceObject;
    UNICODE_STRING InterfaceName;
    DEVICE_CAPABILITIES DeviceCapabilities;
    std::atomic<ULONG> DeviceState;
    ULONG PrevDevState;
    KSPIN_LOCK StateLock;
    SYSTEM_POWER_STATE SysPower;
    DEVICE_POWER_STATE DevPower;
    KEVENT RemoveEvent;
    KEVENT StopEvent;
    LONG OutstandingIO;
    KSPIN_LOCK IoCountLock;
    std::atomic<LONG> OpenHandleCount;
    WMILIB_CONTEXT WmiLibInfo;

    // Camera connection.
    std::atomic<bool> CameraOpen;
    std::atomic<bool> Claimed;
    ULONG HostUniqueIdLow;
    ULONG HostUniqueIdHigh;
    ULONG CommandBase;
    // Command channel: the host ranges' backing store and the command block.
    alignas(4) UCHAR StatusQuadlet[4];  // the camera's to write at any time: see requests.cpp
    UCHAR ReplyArea[4 + 4096];
    UCHAR CommandArea[4 + 4096];
    PMDL StatusMdl;
    PMDL ReplyMdl;
    PVOID StatusRange;
    PVOID ReplyRange;
    KEVENT ReplyEvent;
    std::atomic<bool> CommandOutstanding;
    std::atomic<bool> CameraError;
    USHORT Retries;
    USHORT Timeout;
    PKEVENT IoSendEvent;
    PKEVENT IoRecvEvent;
    PKEVENT SotEvent;
    PKEVENT EotEvent;
    PKEVENT AbortEvent;

    // Isochronous receive engine: the image buffer.
    UserAddress BufferUserAddress;
    ULONG BufferSize;
    PMDL BufferMdl;
    UCHAR* BufferAddress;
    std::atomic<bool> BufferLocked;
    std::atomic<PFILE_OBJECT> LargeBufferOwner;
    // Frame geometry.
    ULONG FrameBytes;
    ULONG FramesPerBuffer;
    std::atomic<LONG> StartCount;
    std::atomic<ULONG> EndCount;
    ULONG BufferBytes;
    UCHAR Circular;
    UCHAR DualChannel;
    ULONG Padding;
    LONG LastPaddingSent;
    ULONG PacketsPerFrame;
    // Transfer.
    UCHAR ChannelA;
    UCHAR ChannelB;
    ULONG PacketSize;
    std::atomic<bool> Prepared;
    HANDLE_1394 ResourceA;
    HANDLE_1394 ResourceB;
    ULONG DescriptorTotal;
    ULONG LargestBuffer;
    IsoList ListA;
    IsoList ListB;
    KSPIN_LOCK EngineLock;
    // The worker.
    PKTHREAD WorkerThread;
    std::atomic<bool> WorkerRunning;
    KEVENT WorkerWake;
    LIST_ENTRY WorkQueue;
    KSPIN_LOCK WorkQueueLock;
    // Under WorkQueueLock: the worker found the queue empty and waits (or is
    // about to) on WorkerWake; only then does a new item set the event.
    bool WorkerIdle;
    WorkItem ResetItem;
    // Held by the paths that arm, release or free the image buffer.
    KEVENT BufferGate;

    // I/O control interface.
    std::atomic<LONG> ImageStatus;
    std::atomic<PIRP> NotificationRequest;
    ULONG ConsoleBufferSize;
    std::atomic<UCHAR> QuietTrace;
};

EmFwDeviceExtension* Ext(PDEVICE_OBJECT device);

// Holds the image buffer's gate for one scope (passive level).
class BufferGateHold {
public:
    explicit BufferGateHold(EmFwDeviceExtension* ext) : ext_(ext) {
        KeWaitForSingleObject(&ext_->BufferGate, Executive, KernelMode, FALSE, nullptr);
    }
    ~BufferGateHold() { KeSetEvent(&ext_->BufferGate, IO_NO_INCREMENT, FALSE); }
    BufferGateHold(const BufferGateHold&) = delete;
    BufferGateHold& operator=(const BufferGateHold&) = delete;

private:
    EmFwDeviceExtension* ext_;
};

// Driver-wide debug level (WMI and PD_SET_DEBUGGING_LEVELS).
extern std::atomic<LONG> DebugLevel;

void IoIncrement(EmFwDeviceExtension* ext);
void IoDecrement(EmFwDeviceExtension* ext);
ULONG DeviceStateOf(EmFwDeviceExtension* ext);

NTSTATUS DispatchDeviceControl(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchRead(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS DispatchWrite(PDEVICE_OBJECT device, PIRP irp);

// Completes the pending notification request with mask and status when it
// asks for one of mask's events (always with NOTIFICATION_STATUS_CANCELLED).
void CompleteNotificationRequest(EmFwDeviceExtension* ext, ULONG mask, ULONG status);

// Camera connection (open by PD_CAM_OPEN, close by PD_CAM_CLOSE or removal).
USHORT CameraConnectionOpen(EmFwDeviceExtension* ext, const CameraEventBlock& block);
NTSTATUS CameraConnectionClose(EmFwDeviceExtension* ext);

// The WMI data block of the driver's debug level.
// {BBA21300-6DD3-11D2-B844-00C04FAD5171}
inline constexpr GUID kDebugLevelBlock{
    0xBBA21300, 0x6DD3, 0x11D2, {0xB8, 0x44, 0x00, 0xC0, 0x4F, 0xAD, 0x51, 0x71}};
// The block's fixed text (after the level and its byte length).
inline constexpr char16_t kDebugLevelText[] = u"Orva EM FireWire camera driver debug level";
// The name of the compiled description of the block among the driver's
// resources (the resource itself cannot be built here).
inline constexpr char16_t kMofResourceName[] = u"MofResourceName";

// Registers (or removes) the driver's bus-reset routine with the bus driver.
NTSTATUS PMBusResetNotification(EmFwDeviceExtension* ext, bool enable);

// 1394 requests.
NTSTATUS PMSubmitIrbSync(EmFwDeviceExtension* ext, IRB& irb);
// Sends irb on the driver's own reusable request packet and waits for it.
NTSTATUS PMSubmitPacket(EmFwDeviceExtension* ext, PIRP irp, IRB& irb);
NTSTATUS PMAsyncRead(EmFwDeviceExtension* ext, ULONG offsetLow, void* data, ULONG bytes);
NTSTATUS PMAsyncWrite(EmFwDeviceExtension* ext, ULONG offsetLow, void* data, ULONG bytes);

// Isochronous receive engine.
NTSTATUS StartWorker(EmFwDeviceExtension* ext);
void StopWorker(EmFwDeviceExtension* ext);
NTSTATUS StartIsochStream(EmFwDeviceExtension* ext);
NTSTATUS StopIsochStream(EmFwDeviceExtension* ext);
void QueueWorkItem(EmFwDeviceExtension* ext, WorkItem* item);
// Releases a held image buffer (with the camera's stop command when stop);
// the image status becomes 101 in every case.
NTSTATUS ReleaseImageBuffer(EmFwDeviceExtension* ext, bool stop);
// Unmaps, unlocks and frees the image buffer's MDL (reception stopped).
void FreeImageBuffer(EmFwDeviceExtension* ext);
void UpdatePadding(EmFwDeviceExtension* ext);
// Queues the bus-reset item for the worker (at DISPATCH_LEVEL).
void QueueBusReset(EmFwDeviceExtension* ext);

// Driver-issued camera commands.
NTSTATUS StartCameraTransfer(EmFwDeviceExtension* ext, bool prepare);
NTSTATUS SendFrameGeometry(EmFwDeviceExtension* ext);
NTSTATUS SendStopTransfer(EmFwDeviceExtension* ext);
NTSTATUS SendPacketPadding(EmFwDeviceExtension* ext);
NTSTATUS ReadCameraReplyRaw(EmFwDeviceExtension* ext, UCHAR* destination, ULONG capacity,
                            ULONG* length);

// Command channel.
NTSTATUS WriteCameraCommand(EmFwDeviceExtension* ext, const UCHAR* bytes, ULONG n);
NTSTATUS ReadCameraReplyInto(EmFwDeviceExtension* ext, UCHAR* destination, ULONG capacity,
                             ULONG skip, ULONG* copied);
NTSTATUS ReadCameraQuadlet(EmFwDeviceExtension* ext, ULONG offsetLow, ULONG* value);
// Writes count quadlets (host values) big-endian at {0xFFFF, offsetLow}.
NTSTATUS WriteCameraQuadlets(EmFwDeviceExtension* ext, ULONG offsetLow, const ULONG* values,
                             ULONG count);

// The driver's registration with the kernel driver model.
const DriverRegistration& EmFwDriver();

// The hardware identity the driver serves: the EM unit directory (spec id,
// software version), whatever the node's vendor.
inline constexpr const char16_t* kEmUnitHardwareId = u"1394\\00A02D&010001";

}  // namespace orva::em1394

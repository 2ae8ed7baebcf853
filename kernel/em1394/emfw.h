// The EM FireWire camera kernel driver CvEMFW: its device extension and the
// routines its parts share.
#pragma once

#include <atomic>

#include "kernel/em1394/em_device_contract.h"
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
    UCHAR StatusQuadlet[4];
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

    // Isochronous reception counters.
    std::atomic<ULONG> StartCount;
    std::atomic<ULONG> EndCount;

    // I/O control interface.
    std::atomic<LONG> ImageStatus;
    std::atomic<PIRP> NotificationRequest;
    ULONG ConsoleBufferSize;
    std::atomic<UCHAR> QuietTrace;
};

EmFwDeviceExtension* Ext(PDEVICE_OBJECT device);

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

// Command channel.
NTSTATUS WriteCameraCommand(EmFwDeviceExtension* ext, const UCHAR* bytes, ULONG n);
NTSTATUS ReadCameraReplyInto(EmFwDeviceExtension* ext, UCHAR* destination, ULONG capacity,
                             ULONG skip, ULONG* copied);
NTSTATUS ReadCameraQuadlet(EmFwDeviceExtension* ext, ULONG offsetLow, ULONG* value);

// The driver's registration with the kernel driver model.
const DriverRegistration& EmFwDriver();

// The hardware identity the driver serves: the EM unit directory (spec id,
// software version), whatever the node's vendor.
inline constexpr const char16_t* kEmUnitHardwareId = u"1394\\00A02D&010001";

}  // namespace orva::em1394

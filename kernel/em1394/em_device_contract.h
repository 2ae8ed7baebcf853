// What passes between the EM camera library (user mode) and the EM camera
// kernel driver CvEMFW: the device interface, the I/O control codes, their
// records, the named events and the statuses. Both sides build against this
// one definition.
#pragma once

#include <cstdint>

namespace orva::em1394 {

// The device interface class of EM cameras.
struct InterfaceGuid {
    // The fields add up to 16 bytes with no padding, the layout of a Windows GUID. The bytes of
    // data4 keep their textual order, so 91FE-E08D becomes 0x91, 0xFE, 0xE0, 0x8D.
    std::uint32_t data1;
    std::uint16_t data2;
    std::uint16_t data3;
    std::uint8_t data4[8];
};
// {5E7C9973-FE06-4EAF-91FE-E08D098F890E}
inline constexpr InterfaceGuid kEmInterfaceGuid{
    0x5E7C9973, 0xFE06, 0x4EAF, {0x91, 0xFE, 0xE0, 0x8D, 0x09, 0x8F, 0x89, 0x0E}};

// I/O control codes: device type, function, method and access.
inline constexpr std::uint32_t kFileDeviceUnknown = 0x22;
// The I/O manager passes input and output through one system buffer, so a handler has to read its
// input before it writes any output.
inline constexpr std::uint32_t kMethodBuffered = 0;
// Input comes in the system buffer; the caller's second buffer comes as an MDL of locked pages.
inline constexpr std::uint32_t kMethodInDirect = 1;
// Both buffers come as raw user addresses, which must be probed and locked in the caller's own
// context.
inline constexpr std::uint32_t kMethodNeither = 3;
inline constexpr std::uint32_t kAnyAccess = 0;
// The I/O manager refuses such a code on a handle that was opened without read access.
inline constexpr std::uint32_t kReadAccess = 1;

// Nothing is masked, so a function above 0xFFF would spill into the access bits. For PD_CAM_OPEN,
// 0x22 << 16 gives 0x220000 and 0xFA2 << 2 gives 0x3E88, together 0x223E88.
constexpr std::uint32_t EmCode(std::uint32_t function, std::uint32_t method, std::uint32_t access) {
    return (kFileDeviceUnknown << 16) | (access << 14) | (function << 2) | method;
}

inline constexpr std::uint32_t PD_CAM_CLOSE = EmCode(0xFA1, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_CAM_OPEN = EmCode(0xFA2, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_CAM_WRITE_READ = EmCode(0xFA3, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_IMAGE_DATA_GRAN = EmCode(0xFA4, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_IMAGE_DATA_STATUS =
    EmCode(0xFA5, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_SET_IMAGE_DATA_IDLE = EmCode(0xFA6, kMethodBuffered, kAnyAccess);
// The low bits 01 select the direct method: 0xFA7 << 2 is 0x3E9C, and the code ends in 0x3E9D. The
// input is the 32-bit size of the image buffer.
inline constexpr std::uint32_t PD_SET_IMAGE_DATA_ACTIVE =
    EmCode(0xFA7, kMethodInDirect, kAnyAccess);
inline constexpr std::uint32_t PD_GET_INFO_DUMP = EmCode(0xFA8, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_INFO_LENGTH = EmCode(0xFA9, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_PIXTIME = EmCode(0xFAA, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_RETRIES = EmCode(0xFAB, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_SET_RETRIES = EmCode(0xFAC, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_TIMEOUT = EmCode(0xFAD, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_SET_TIMEOUT = EmCode(0xFAE, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_VER = EmCode(0xFAF, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_ADD_TO_TABLE = EmCode(0xFB0, kMethodInDirect, kAnyAccess);
inline constexpr std::uint32_t PD_FIX_TABLE = EmCode(0xFB1, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_LOAD_PCIFLASH = EmCode(0xFB2, kMethodInDirect, kAnyAccess);
inline constexpr std::uint32_t PD_LOAD_CAMBOOT = EmCode(0xFB3, kMethodInDirect, kAnyAccess);
inline constexpr std::uint32_t PD_LOAD_CAMFLASH_START = EmCode(0xFB4, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_LOAD_CAMFLASH = EmCode(0xFB5, kMethodInDirect, kAnyAccess);
inline constexpr std::uint32_t PD_LOAD_CAMEEPROM = EmCode(0xFB6, kMethodInDirect, kAnyAccess);
inline constexpr std::uint32_t PD_CLEAR_IRQS = EmCode(0xFB7, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_IRQCOUNT = EmCode(0xFB8, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_GET_TABLE = EmCode(0xFB9, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_RESET_INTERFACE = EmCode(0xFBA, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_IO_COMPLETE = EmCode(0xFBB, kMethodBuffered, kAnyAccess);
// Resets the frame geometry and sets the image status to done; it does not release the image
// buffer.
inline constexpr std::uint32_t PD_CLEANUP_IMAGE_DATA_IDLE =
    EmCode(0xFBC, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_CHECK_STACKED_INTS = EmCode(0xFBD, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_SEND_IMAGE_PARMS = EmCode(0xFBE, kMethodBuffered, kAnyAccess);
// The caller's buffer is not locked by the I/O manager here; the driver locks it itself from the
// user address.
inline constexpr std::uint32_t PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF =
    EmCode(0xFBF, kMethodNeither, kAnyAccess);
// This request stays pending until a matching event, a cancellation or the driver ends it, so a
// synchronous handle blocks on it.
inline constexpr std::uint32_t PD_EVENT_NOTIFICATION_REQUEST =
    EmCode(0xFC0, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_CAM_PREP_TRANSFER = EmCode(0xFC1, kMethodBuffered, kAnyAccess);
inline constexpr std::uint32_t PD_READOUT_TIMEOUT = EmCode(0xFC2, kMethodBuffered, kAnyAccess);
// Read access adds 1 << 14, or 0x4000: function 0x195 shifts to 0x654 and the code becomes
// 0x224654.
inline constexpr std::uint32_t PD_GET_BRIDGE_CONSOLE_POS =
    EmCode(0x195, kMethodBuffered, kReadAccess);
inline constexpr std::uint32_t PD_GET_BRIDGE_CONSOLE_BUFFER_SIZE =
    EmCode(0x196, kMethodBuffered, kReadAccess);
inline constexpr std::uint32_t PD_GET_BRIDGE_CONSOLE_BUFFER =
    EmCode(0x197, kMethodBuffered, kReadAccess);
inline constexpr std::uint32_t PD_SET_BRIDGE_CONSOLE_VERBOSITY =
    EmCode(0x198, kMethodBuffered, kReadAccess);
inline constexpr std::uint32_t PD_PUT_BRIDGE_CONSOLE_CHAR =
    EmCode(0x199, kMethodBuffered, kReadAccess);
// The input is one 32-bit value: bit 31 sets the device's quiet flag, the lower 31 bits are the
// driver-wide level.
inline constexpr std::uint32_t PD_SET_DEBUGGING_LEVELS =
    EmCode(0x19A, kMethodBuffered, kReadAccess);
// The input is two quadlets, the high and the low part of the camera address; the output is one
// quadlet.
inline constexpr std::uint32_t PD_GET_QUADLET = EmCode(0x19B, kMethodBuffered, kReadAccess);
inline constexpr std::uint32_t PD_RAW_COMM = EmCode(0x19C, kMethodBuffered, kReadAccess);

// The codes as the library and older drivers know them by value.
static_assert(PD_CAM_CLOSE == 0x223E84 && PD_CAM_OPEN == 0x223E88);
static_assert(PD_GET_IMAGE_DATA_STATUS == 0x223E94 && PD_SET_IMAGE_DATA_ACTIVE == 0x223E9D);
static_assert(PD_GET_VER == 0x223EBC && PD_ADD_TO_TABLE == 0x223EC1 && PD_FIX_TABLE == 0x223EC4);
static_assert(PD_LOAD_CAMEEPROM == 0x223ED9 && PD_CLEANUP_IMAGE_DATA_IDLE == 0x223EF0);
static_assert(PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF == 0x223EFF);
static_assert(PD_EVENT_NOTIFICATION_REQUEST == 0x223F00 && PD_READOUT_TIMEOUT == 0x223F08);
static_assert(PD_GET_BRIDGE_CONSOLE_POS == 0x224654 && PD_RAW_COMM == 0x224670);

// Input of PD_CAM_OPEN: the camera index and five event handles of the
// calling process; the driver reads the first 24 bytes.
struct CameraEventBlock {
    std::uint16_t cameraIndex;
    // Fills the gap before the first handle, so that the handles start at byte 4.
    std::uint16_t zero;
    // Handles travel as 32-bit values and have a meaning only in the process that sends them.
    std::uint32_t ioSend;
    std::uint32_t ioRecv;
    std::uint32_t sot;
    std::uint32_t eot;
    std::uint32_t abort;
    // This field and the next lie beyond the 24 bytes the driver copies, so both are zero in its
    // own block.
    std::uint32_t lastEndCount;
    std::uint32_t lastStartCount;
};
static_assert(sizeof(CameraEventBlock) == 32);
// Two 16-bit fields and five handles: 2 + 2 + 5 * 4 = 24.
inline constexpr std::uint32_t kCameraEventBlockBytesRead = 24;

// Output of PD_GET_IMAGE_DATA_STATUS.
struct ImageDataStatus {
    std::uint32_t cam_stat;
    // During a transfer this is the size of the frames already ended: 3 frames of 1000 bytes
    // report 3000. A transfer error reports the whole sequence, a removed device the stored buffer
    // size.
    std::uint32_t bytes_left;
    std::uint32_t frame_cnt;
};
static_assert(sizeof(ImageDataStatus) == 12);

// Input of PD_SEND_IMAGE_PARMS and PD_FIX_TABLE.
struct ImageParms {
    // Must not be zero, as the frame count is buffer_size divided by it.
    std::uint32_t image_size;
    // Must hold at least one frame. A remainder is left out of the count: 4500 bytes with frames
    // of 1000 make 4 frames.
    std::uint32_t buffer_size;
    // The driver keeps only the low byte; nonzero means that reception has no done state.
    std::uint32_t circular;
    std::uint32_t irq_mask;
};
static_assert(sizeof(ImageParms) == 16);

// Output of PD_GET_VER.
struct DriverVersion {
    std::uint16_t version;
    std::uint16_t capability;
    std::uint16_t minor;
};
static_assert(sizeof(DriverVersion) == 6);
// Banner prints the major number as a literal 2 and takes only minor from here, so a new major
// version has to be changed in both places.
inline constexpr DriverVersion kDriverVersion{0x0200, 1, 0};

// Output of PD_GET_IRQCOUNT.
struct InterruptCounts {
    // The driver fills this record by position, so swapping the two fields would swap the counts
    // without a compile error.
    std::uint32_t endCount;
    std::uint32_t startCount;
};
static_assert(sizeof(InterruptCounts) == 8);

// Input and output of PD_EVENT_NOTIFICATION_REQUEST.
struct KelboNotificationCB {
    // A bit set of the kNotify values: 3 asks for both removal and bus reset.
    std::uint32_t NotificationEventsMask;
    std::uint32_t NotificationStatus;
    // Holds the mask the driver completed the request with, which can include events the caller
    // did not ask for.
    std::uint32_t EventsNotifiedMask;
    std::uint32_t reserved;
};
static_assert(sizeof(KelboNotificationCB) == 16);
inline constexpr std::uint32_t kNotifyDeviceRemoved = 1;
inline constexpr std::uint32_t kNotifyBusReset = 2;
// Stands in NotificationStatus only; the request itself still completes with success, so that the
// record reaches the caller.
inline constexpr std::uint32_t NOTIFICATION_STATUS_CANCELLED = 0xC0000001u;

// Transfer statuses (cam_stat).
inline constexpr std::uint32_t kStatusAcquiring = 100;
// Reported for a circular transfer whose buffer is no longer locked.
inline constexpr std::uint32_t kStatusNoBuffer = 101;
inline constexpr std::uint32_t kStatusFrameInProgress = 102;
inline constexpr std::uint32_t kStatusDone = 103;
// The query that reports this also clears the camera error and releases the buffer with the
// camera's stop command.
inline constexpr std::uint32_t kStatusTransferError = 115;

// Open statuses of PD_CAM_OPEN.
inline constexpr std::uint16_t kOpenOk = 0;
// Open statuses come back in the 16-bit output while the request itself succeeds, so a caller has
// to check both.
inline constexpr std::uint16_t kOpenDriverError = 45;
inline constexpr std::uint16_t kOpenAlreadyOpen = 50;
inline constexpr std::uint16_t kOpenBadEvent = 198;

// Length of PD_GET_INFO_DUMP's text.
inline constexpr std::uint16_t kInfoLength = 256;

// The largest command write (three head bytes and the command).
inline constexpr std::uint32_t kMaxCommandWrite = 4099;

// Names of the per-camera events ("%d" is the camera index).
inline constexpr const char* kEventIoSend = "PMCamera%dIOSend";
inline constexpr const char* kEventIoRecv = "PMCamera%dIORecv";
inline constexpr const char* kEventSot = "PMCamera%dSOT";
inline constexpr const char* kEventEot = "PMCamera%dEOT";
inline constexpr const char* kEventAbort = "PMCamera%dAbort";
inline constexpr const char* kEventNotification = "PMCamera%dNotificationEvent";

}  // namespace orva::em1394

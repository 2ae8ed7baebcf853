// What the parts of the device layer share: the one process-wide device-layer
// object with its control blocks and per-camera tables, the request wrapper,
// the debug log and trace, the hooks the public layer fills, and the
// per-camera transfer record the exposure layers fill.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <string>

#include "emlib/ddi/ddi.h"
#include "kernel/em1394/em_device_contract.h"
#include "platform/devio/devio.h"
#include "platform/sys/thread.h"

namespace orva::emlib {

inline constexpr int kMaxCameras = 16;

// Device-layer error codes used by more than one part.
enum DdiCode : u16 {
    DDI_OK = 0,
    DDI_BAD_DEV_NAME = 3,
    DDI_DRIVER_IN_USE = 4,
    DDI_ZERO_SEND_SIZE = 10,
    DDI_CABLE_DISCONNECTED = 14,
    DDI_MEM_ALLOC_FAILED = 15,
    DDI_DRV_CLOS_CLOSE_CAM = 17,
    DDI_DRV_CLOS_SEND_BYTE = 19,
    DDI_BAD_DEVH_CLOSE_CAM = 31,
    DDI_BAD_DEVH_SEND_BYTE = 33,
    DDI_BAD_DEVH_GET_RETRY = 34,
    DDI_SYS_ERR_DEV_DRIVER = 45,
    DDI_SYS_ERR_OPEN_CAM = 50,
    DDI_SYS_ERR_READ_BYTE = 52,
    DDI_SYS_ERR_SEND_BYTE = 53,
    DDI_SYS_ERR_IM_ABORT = 62,
    DDI_UNKNOWN_READ_BYTE = 72,
    DDI_STATUS_UNKNOWN = 113,
    DDI_STATUS_REMOVED = 115,
    DDI_COMMAND_TOO_LONG = 173,
    DDI_EVT_ERR_OPEN_CAM = 198,
};

// nState of a control block.
enum CameraState : u32 { kClosed = 0, kOpen = 1, kRemoved = 2 };

struct DriverControlBlock {
    std::atomic<u32> nState{kClosed};  // the notification thread writes it
    char name[32] = {};
    char driver_name[64] = {};
    char device_path[512] = {};
    devio::Handle handle = devio::kInvalidHandle;
    u16 driver_type = 0;
};

// What a notification thread works on; the thread and its table entry own it
// together, so a thread that outlives its close never reads an entry that a
// later open fills again.
struct NotificationRecord;

struct CameraNotificationThreadInfo {
    std::shared_ptr<NotificationRecord> record;  // CameraHandle, NotificationEvent, index
    std::unique_ptr<sys::Thread> thread;
    u32 threadId = 0;
};

// The camera's transfer facts the exposure layers fill: bytes of one frame,
// buffer mode (non-zero: circular) and interrupt mode (0 none, 1 start of
// frame, 2 end of frame, 3 both).
// True while the notification thread of camera index (0 to 15) has its
// request pending in the driver.
bool NotificationRequestPending(i16 index);

struct CameraTransfer {
    u32 frameBytes = 0;
    i16 bufferMode = 0;
    i16 interruptMode = 0;
};

struct DdiObject;
// The camera's transfer record (index 0 to 15).
CameraTransfer& TransferOf(i16 AnHdev);

struct DdiObject {
    u32 opened = 0;
    u32 totalCameras = 0;
    DriverControlBlock Cam[kMaxCameras];
    em1394::CameraEventBlock events[kMaxCameras] = {};
    u32 largeBuffer[kMaxCameras] = {};
    CameraNotificationThreadInfo threads[kMaxCameras];
    CameraTransfer transfer[kMaxCameras];
    // Library version parts, as they stand until the first pd_ddi_init.
    u16 version[4] = {2, 7, 7, 0};
    std::string iniBase;
    u32 startTime = 0;
    // Status tracking (KELBO_DDI_TRACK_STATUS at each open).
    bool trackStatus = false;
    i16 lastTrackedStatus = -1;
};

// The one device-layer object of the process.
DdiObject& Ddi();

bool ValidIndex(i16 AnHdev);
// nState 1 or 2.
bool IsOpenOrRemoved(i16 AnHdev);
bool IsRemoved(i16 AnHdev);
// Upper-cased driver name contains "1394" or "FW".
bool IsFireWireDriver(i16 AnHdev);

// Sends an I/O control request on the camera's control handle; a camera
// marked removed is refused at once without reaching the driver.
bool CameraRequest(i16 AnHdev, u32 code, const void* input, u32 inputSize, void* output,
                   u32 outputSize, u32* bytes = nullptr);

// PD_GET_IMAGE_DATA_STATUS into status; on failure status is 113, 0, 0.
// line names the calling place in the trace.
bool driver_get_status(i16 AnHdev, em1394::ImageDataStatus& status, int line);
inline bool IsBusy(u32 camStat) {
    return camStat == em1394::kStatusAcquiring || camStat == em1394::kStatusFrameInProgress;
}

// --- the library's error code ---------------------------------------------------------
i16 ErrorCode();

// --- debug log and trace ----------------------------------------------------------------
// Trace thresholds: a text is written when the trace level is above them.
inline constexpr int kTraceFailure = 1;
inline constexpr int kTraceProgress = 2;
inline constexpr int kTraceDetail = 3;

// Appends one record to the log file named by KELBO_DDI_LOG_FILE.
void LogRecord(char type, const void* data, u32 length);
// An 'S' record with the text and its terminating NUL.
void LogText(const char* text);
void LogTextF(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "DDI: <operation> - <message>\n" when the trace level exceeds threshold.
void Trace(int threshold, const char* operation, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int TraceLevel();
void SetTraceLevel(int level);
// The trace level from KELBO_DDI_TRACE_LEVEL (0 when unset or not a number).
void ReadTraceLevel();

// --- services ------------------------------------------------------------------------------
u32 TimeGetTime();

// --- hooks the public layer installs ------------------------------------------------------
using RetriesQuery = i16 (*)(i16 hcam, u16* retries);
void SetRetriesQuery(RetriesQuery query);
RetriesQuery GetRetriesQuery();

struct PublicHooks {
    bool (*initialised)() = nullptr;  // the public library is initialised
    i16 (*camClose)(i16 hcam) = nullptr;
    i16 (*uninit)() = nullptr;
};
void SetPublicHooks(const PublicHooks& hooks);

// --- process attach and detach ------------------------------------------------------------
void ProcessAttach();
void ProcessDetach();
// A step run at the end of each enumeration, after the control blocks are
// filled (a test seam that adds camera blocks; none in the deliverable).
void SetAfterEnumeration(void (*step)(DdiObject& ddi));
// The module whose name gives the INI base name (tests; empty: the real one).
void SetModulePathOverride(const std::string& path);

// --- open and close internals ----------------------------------------------------------------
// Waits for every notification thread that still runs (process detach).
void JoinNotificationThreads();
u16 pd_close_notification_thread(i16 index);

}  // namespace orva::emlib

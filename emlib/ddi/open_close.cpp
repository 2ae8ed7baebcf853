// Opening and closing a camera in the device layer: the control handle, the
// five named events handed to the driver, the open request with its
// two-stage recovery, and the notification thread that learns of removal.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "emlib/ddi/ddi_internal.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/last_error.h"
#include "platform/wdm/process.h"

namespace orva::emlib {

struct NotificationRecord : std::enable_shared_from_this<NotificationRecord> {
    u16 index = 0;
    devio::Handle CameraHandle = devio::kInvalidHandle;
    devio::Handle NotificationEvent = 0;
    // Handles and events belong to a simulated process; the thread acts in
    // the one that opened the camera.
    wdm::Process* process = nullptr;
    // Set when the close stopped waiting for the thread: the camera's entry
    // may then serve a later open, which the thread must leave alone.
    std::atomic<bool> abandoned{false};
    std::atomic<bool> handleClosed{false};
    // True while the thread's request is pending in the driver (it holds the
    // device's one notification slot then).
    std::atomic<bool> requestPending{false};
    devio::Overlapped overlapped;
    em1394::KelboNotificationCB input{};
    em1394::KelboNotificationCB output{};

    // Closing the handle is the thread's only stop: the driver then ends its
    // pending request.
    void CloseCameraHandle() {
        if (!handleClosed.exchange(true)) devio::CloseHandle(CameraHandle);
    }

    ~NotificationRecord() {
        if (NotificationEvent != 0) {
            wdm::ScopedProcess in(*process);
            devio::CloseHandle(NotificationEvent);
        }
    }
};

namespace {

constexpr u32 kReadWrite = devio::kGenericRead | devio::kGenericWrite;
constexpr u32 kShareRead = 1;
constexpr u32 kNotificationWaitMillis = 1500;

struct EventSpec {
    const char* format;
    bool manualReset;
};
constexpr EventSpec kEvents[5] = {{em1394::kEventIoSend, true},
                                  {em1394::kEventIoRecv, true},
                                  {em1394::kEventSot, false},
                                  {em1394::kEventEot, false},
                                  {em1394::kEventAbort, false}};

u32* EventSlot(em1394::CameraEventBlock& block, int i) {
    u32* slots[5] = {&block.ioSend, &block.ioRecv, &block.sot, &block.eot, &block.abort};
    return slots[i];
}

void SetState(i16 index, CameraState state) { Ddi().Cam[index].nState.store(state); }

// Opens the camera's control handle: false (the open answers 45) when the
// driver name is not ours or the device cannot be opened.
bool LoadRealDriver(i16 index) {
    DriverControlBlock& block = Ddi().Cam[index];
    std::string upper(block.driver_name);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find("CVEMFW") == std::string::npos) return false;
    block.handle = devio::CreateFile(block.device_path, kReadWrite, kShareRead, 0);
    if (block.handle == devio::kInvalidHandle) {
        Trace(kTraceFailure, "LoadRealDriver", "CvEMFW: Unable to open device - Error (%d)\n",
              static_cast<int>(sys::GetLastError()));
        return false;
    }
    return true;
}

void CloseControlHandle(i16 index) {
    DriverControlBlock& block = Ddi().Cam[index];
    if (block.handle != devio::kInvalidHandle) devio::CloseHandle(block.handle);
    block.handle = devio::kInvalidHandle;
}

void close_camera_event(u32* slot) {
    const u32 handle = *slot;
    *slot = 0;
    if (handle != 0 && !devio::CloseHandle(handle))
        Trace(kTraceFailure, "close_camera_event", "DDI:%s Error Closing event (%08x) - %d\n",
              "close_camera_event", handle, static_cast<int>(sys::GetLastError()));
}

void close_camera_events(i16 index) {
    for (int i = 0; i < 5; ++i) close_camera_event(EventSlot(Ddi().events[index], i));
}

void check_camera_event_error(const char* name, u32 handle) {
    if (handle != 0 && sys::GetLastError() == sys::kErrorAlreadyExists)
        Trace(kTraceProgress, "create_camera_events", "\nDDI:%s = %s Already Exists\n",
              "create_camera_events", name);
}

// Creates (or opens) the five events; false when one is missing.
bool create_camera_events(i16 index) {
    em1394::CameraEventBlock& block = Ddi().events[index];
    for (int i = 0; i < 5; ++i) *EventSlot(block, i) = 0;
    bool all = true;
    for (int i = 0; i < 5; ++i) {
        char name[40];
        std::snprintf(name, sizeof name, kEvents[i].format, static_cast<int>(index));
        const u32 handle = devio::CreateEvent(name, kEvents[i].manualReset, false);
        check_camera_event_error(name, handle);
        *EventSlot(block, i) = handle;
        if (handle == 0) {
            Trace(kTraceFailure, "create_camera_events", "\n%s = nHdev(%d) nErr(%d)\n", name,
                  static_cast<int>(index), static_cast<int>(sys::GetLastError()));
            all = false;
        }
    }
    if (!all) close_camera_events(index);
    return all;
}

// PD_CAM_OPEN with the camera's event entry: false when the request failed.
bool SendOpen(i16 index, u16* status) {
    em1394::CameraEventBlock& block = Ddi().events[index];
    block.cameraIndex = static_cast<u16>(index);
    *status = 0xFFFF;
    u32 bytes = 0;
    const bool ok = CameraRequest(index, em1394::PD_CAM_OPEN, &block, sizeof block, status,
                                  sizeof *status, &bytes);
    return ok && bytes == sizeof *status;
}

bool pd_notification_thread_capable(i16 index) {
    Trace(kTraceProgress, "pd_notification_thread_capable", "Driver Name = %s\n",
          Ddi().Cam[index].driver_name);
    return IsFireWireDriver(index);
}

// Records whose request the driver kept past its handle's cleanup: the
// request may still write into them.
void KeepWithUnendedRequest(NotificationRecord& record) {
    static sys::CheckedMutex lock;
    static std::vector<std::shared_ptr<NotificationRecord>> kept;
    sys::CheckedLock hold(lock);
    kept.push_back(record.shared_from_this());
}

// Errors of a request refused because the device is no longer working.
constexpr u32 kDeviceGoneErrors[] = {2, 22, 1167, 1617};

bool MeansDeviceGone(u32 error) {
    for (u32 e : kDeviceGoneErrors)
        if (e == error) return true;
    return false;
}

// Open -> removed, unless the close stopped waiting for this thread (the
// entry may serve a later open then).
void MarkRemoved(const NotificationRecord& record, std::atomic<u32>& state) {
    if (record.abandoned.load()) return;
    u32 open = kOpen;
    state.compare_exchange_strong(open, kRemoved);
}

void pd_cam_notification_thread(NotificationRecord& record) {
    std::atomic<u32>& state = Ddi().Cam[record.index].nState;
    const char* op = "pd_cam_notification_thread";
    // The request's buffers live in the record, which outlives a request
    // that the driver never ends (see below).
    devio::Overlapped& overlapped = record.overlapped;
    overlapped.hEvent = record.NotificationEvent;
    em1394::KelboNotificationCB& input = record.input;
    em1394::KelboNotificationCB& output = record.output;
    bool pending = false;
    for (;;) {
        bool submitted = false;
        u32 error = 0;
        const bool removed = state.load() == kRemoved;
        if (!pending && !removed) {
            input = {3, 0, 0, 0};
            output = {};
            sys::SetLastError(0);
            u32 bytes = 0;
            submitted = devio::DeviceIoControl(
                record.CameraHandle, em1394::PD_EVENT_NOTIFICATION_REQUEST, &input, sizeof input,
                &output, sizeof output, &bytes, &overlapped);
            if (!submitted) error = sys::GetLastError();
            if (error == sys::kErrorIoPending) record.requestPending.store(true);
        }
        if (removed) {
            Trace(kTraceProgress, op, "Camera was removed - exiting thread...\n");
            break;
        }
        if (!(pending || submitted || error == sys::kErrorIoPending)) {
            // A device removed while no request was pending (its bus reset
            // came first) refuses the next one: that is its removal too.
            if (MeansDeviceGone(error)) MarkRemoved(record, state);
            Trace(kTraceFailure, op, "received unexpected 0x%08x result - exiting thread ...\n",
                  error);
            break;
        }
        pending = true;
        if (record.handleClosed.load() && !devio::HasOverlappedCompleted(overlapped)) {
            // The handle was closed while the request was on its way: its
            // cleanup came first and nothing will end the request. The thread
            // ends instead of waiting; the record stays with the request.
            KeepWithUnendedRequest(record);
            Trace(kTraceFailure, op,
                  "Handle closed before the request was pending - exiting thread ...\n");
            break;
        }
        devio::WaitForSingleObject(record.NotificationEvent, devio::kInfiniteWait);
        record.requestPending.store(false);
        u32 bytes = 0;
        // A request that the system ended with an error (cancelled, refused)
        // is not a notification: the thread ends instead of asking again.
        if (!devio::GetOverlappedResult(record.CameraHandle, overlapped, &bytes, false)) {
            Trace(kTraceFailure, op, "received unexpected 0x%08x result - exiting thread ...\n",
                  sys::GetLastError());
            break;
        }
        if (output.NotificationStatus == em1394::NOTIFICATION_STATUS_CANCELLED) {
            Trace(kTraceProgress, op,
                  "NOTIFICATION_STATUS_CANCELLED (0x%08X) Received - exiting thread ...\n",
                  output.NotificationStatus);
            break;
        }
        if (output.NotificationStatus != 0) {
            Trace(kTraceFailure, op, "received unexpected 0x%08x result - exiting thread ...\n",
                  output.NotificationStatus);
            break;
        }
        bool leave = false;
        if (output.EventsNotifiedMask & em1394::kNotifyDeviceRemoved) {
            MarkRemoved(record, state);
            Trace(kTraceProgress, op, "Device Removal Notification Received\n");
            Trace(kTraceProgress, op, "Marking Camera Removed\n");
            leave = true;
        }
        if (output.EventsNotifiedMask & em1394::kNotifyBusReset)
            Trace(kTraceProgress, op, "Bus Reset Notification Received\n");
        devio::ResetEvent(record.NotificationEvent);
        pending = false;
        if (leave) break;
    }
    Trace(kTraceProgress, op, "Dropped out of Event Loop...\n");
}

u16 pd_create_notification_thread(i16 index) {
    DdiObject& ddi = Ddi();
    CameraNotificationThreadInfo& entry = ddi.threads[index];
    entry = {};
    Trace(kTraceProgress, "pd_create_notification_thread", "Attempt to open overlapped device %s\n",
          ddi.Cam[index].device_path);
    auto record = std::make_shared<NotificationRecord>();
    record->process = &wdm::CurrentProcess();
    record->index = static_cast<u16>(index);
    record->CameraHandle = devio::CreateFile(ddi.Cam[index].device_path, kReadWrite, kShareRead,
                                             devio::kFlagOverlapped);
    if (record->CameraHandle == devio::kInvalidHandle) {
        Trace(kTraceFailure, "pd_create_notification_thread",
              "Unable to open device - Error (%d)\n", static_cast<int>(sys::GetLastError()));
        return 1;
    }
    char name[48];
    std::snprintf(name, sizeof name, em1394::kEventNotification, static_cast<int>(index));
    record->NotificationEvent = devio::CreateEvent(name, true, false);
    if (record->NotificationEvent == 0) {
        Trace(kTraceFailure, "pd_create_notification_thread",
              "NULL == CameraNotificationThreadInfo [nHdev].NotificationEvent");
        devio::CloseHandle(record->CameraHandle);
        return 3;
    }
    auto thread = std::make_unique<sys::Thread>();
    const bool started = thread->Start([record]() mutable {
        {
            wdm::ScopedProcess in(*record->process);
            pd_cam_notification_thread(*record);
        }
        record.reset();
    });
    if (!started) {
        Trace(kTraceFailure, "pd_create_notification_thread", "Unable to create Event Thread.\n");
        devio::CloseHandle(record->CameraHandle);
        return 4;
    }
    entry.threadId = thread->Id();
    entry.thread = std::move(thread);
    entry.record = std::move(record);
    Trace(kTraceProgress, "pd_create_notification_thread",
          "Event Thread Created, THdl (0x%08x), TID (0x%08x)\n", entry.threadId, entry.threadId);
    return 0;
}

// Threads whose close stopped waiting; process detach waits for them.
std::vector<std::unique_ptr<sys::Thread>>& AbandonedThreads() {
    static std::vector<std::unique_ptr<sys::Thread>> threads;
    return threads;
}

// After a successful PD_CAM_OPEN.
void Opened(i16 index, i16* AnHdev) {
    DdiObject& ddi = Ddi();
    SetState(index, kOpen);
    if (AnHdev != nullptr) *AnHdev = index;
    u16 version = 0;
    const u16 rc = pd_driver_get_ver(index, &version);
    Trace(kTraceProgress, "driver_open_camera",
          rc == 0 ? "Driver Version (0x%04x)\n" : "Error Getting Driver Version (0x%04x)\n",
          version);
    ddi.trackStatus = std::getenv("KELBO_DDI_TRACK_STATUS") != nullptr;
    ddi.lastTrackedStatus = -1;
    if (version >= 0x0200 && pd_notification_thread_capable(index)) {
        ddi.largeBuffer[index] = 1;
        Trace(kTraceProgress, "driver_open_camera", "Large Buffer Fix Active\n");
        Trace(kTraceProgress, "driver_open_camera", "Creating Notification Thread\n");
        pd_create_notification_thread(index);
    } else {
        ddi.largeBuffer[index] = 0;
        Trace(kTraceProgress, "driver_open_camera", "Large Buffer Fix NOT Active\n");
    }
}

// The result of a failed open: the driver's status, or 45 when the request
// itself failed.
u16 FailedOpen(bool requestOk, u16 status) {
    return requestOk ? status : static_cast<u16>(DDI_SYS_ERR_DEV_DRIVER);
}

}  // namespace

bool NotificationRequestPending(i16 index) {
    const std::shared_ptr<NotificationRecord>& record = Ddi().threads[index].record;
    return record != nullptr && record->requestPending.load();
}

u16 pd_close_notification_thread(i16 index) {
    CameraNotificationThreadInfo& entry = Ddi().threads[index];
    if (entry.thread == nullptr) {
        entry = {};
        return 0;
    }
    Trace(kTraceProgress, "pd_close_notification_thread",
          "About to wait for Notification Thread to Terminate, THdl (0x%08x), TID (0x%08x)\n",
          entry.threadId, entry.threadId);
    entry.record->CloseCameraHandle();
    if (entry.thread->Wait(kNotificationWaitMillis) != sys::WaitResult::Signalled) {
        Trace(kTraceFailure, "pd_close_notification_thread",
              "Timed Out Waiting for Notification Thread To Exit\n");
        entry.record->abandoned.store(true);
        AbandonedThreads().push_back(std::move(entry.thread));
    } else {
        Trace(kTraceProgress, "pd_close_notification_thread",
              "Thread Exited with Exit Code = 0x%08x\n", 0u);
    }
    entry = {};
    return 0;
}

void JoinNotificationThreads() {
    for (CameraNotificationThreadInfo& entry : Ddi().threads) {
        if (entry.thread != nullptr) {
            // A camera still open: its thread ends when its handle closes.
            entry.record->CloseCameraHandle();
            entry.thread->Wait();
        }
        entry = {};
    }
    for (auto& thread : AbandonedThreads()) thread->Wait();
    AbandonedThreads().clear();
}

}  // namespace orva::emlib

using namespace orva::emlib;

u16 pd_cam_open(const char* name, i16* AnHdev) {
    DdiObject& ddi = Ddi();
    if (name == nullptr) return DDI_BAD_DEV_NAME;
    i16 index = -1;
    for (i16 i = 0; i < kMaxCameras && index < 0; ++i)
        if (std::strncmp(ddi.Cam[i].name, name, sizeof ddi.Cam[i].name) == 0) index = i;
    if (index < 0) return DDI_BAD_DEV_NAME;
    if (IsOpenOrRemoved(index)) return DDI_DRIVER_IN_USE;
    if (!LoadRealDriver(index)) return DDI_SYS_ERR_DEV_DRIVER;
    if (!create_camera_events(index)) {
        CloseControlHandle(index);
        Trace(kTraceFailure, "pd_cam_open", "Create Camera Events on open failed - nErr(%04x)\n",
              DDI_EVT_ERR_OPEN_CAM);
        return DDI_EVT_ERR_OPEN_CAM;
    }
    u16 status = 0;
    bool ok = SendOpen(index, &status);
    if (ok && status == 0) {
        Opened(index, AnHdev);
        return DDI_OK;
    }
    if (!ok || status != DDI_SYS_ERR_OPEN_CAM) {
        const u16 result = FailedOpen(ok, status);
        Trace(kTraceFailure, "pd_cam_open",
              "Stage 1 open failed - no recovery possible - nErr(%04x)\n", result);
        CloseControlHandle(index);
        close_camera_events(index);
        return result;
    }
    // The driver still holds the camera open (a process that ended without
    // closing it): close its state through our handle and open again.
    Trace(kTraceFailure, "pd_cam_open",
          "Stage 1 open failed - driver reports camera open - attempting recovery - nErr(%04x)\n",
          status);
    SetState(index, kOpen);
    if (pd_cam_close(index) != 0) {
        close_camera_events(index);
        CloseControlHandle(index);
        return DDI_SYS_ERR_OPEN_CAM;
    }
    // The close closed the control handle; the second stage opens a new one.
    if (!LoadRealDriver(index)) return DDI_SYS_ERR_DEV_DRIVER;
    if (!create_camera_events(index)) {
        Trace(kTraceFailure, "pd_cam_open", "Stage 2 open - Creating objects failed - nErr(%04x)\n",
              DDI_EVT_ERR_OPEN_CAM);
        CloseControlHandle(index);
        return DDI_EVT_ERR_OPEN_CAM;
    }
    ok = SendOpen(index, &status);
    if (ok && status == 0) {
        Opened(index, AnHdev);
        return DDI_OK;
    }
    const u16 result = FailedOpen(ok, status);
    Trace(kTraceFailure, "pd_cam_open", "Stage 2 open failed - recovery impossible - nErr(%04x)\n",
          result);
    close_camera_events(index);
    CloseControlHandle(index);
    return result;
}

u16 pd_cam_close(i16 AnHdev) {
    if (!ValidIndex(AnHdev)) {
        Trace(kTraceFailure, "pd_cam_close", "pd_cam_close: Camera Handle out of Range\n");
        return DDI_BAD_DEVH_CLOSE_CAM;
    }
    if (!IsOpenOrRemoved(AnHdev)) {
        Trace(kTraceProgress, "pd_cam_close", "pd_cam_close: Camera is not open\n");
        return DDI_DRV_CLOS_CLOSE_CAM;
    }
    orva::em1394::ImageDataStatus status{};
    driver_get_status(AnHdev, status, __LINE__);
    Trace(kTraceProgress, "pd_cam_close", "\npd_cam_close: Camstat = %d\n\n",
          static_cast<int>(status.cam_stat));
    if (IsBusy(status.cam_stat)) pd_driver_set_image_data_idle(AnHdev);
    close_camera_events(AnHdev);
    CameraRequest(AnHdev, orva::em1394::PD_CAM_CLOSE, nullptr, 0, nullptr, 0);
    pd_close_notification_thread(AnHdev);
    SetState(AnHdev, kClosed);
    CloseControlHandle(AnHdev);
    return DDI_OK;
}

// Image data transfer and driver settings: the status query, stopping and
// arming a transfer, the frame counters and the driver's small settings.
#include <cstring>

#include "emlib/ddi/ddi_internal.h"
#include "platform/debug_output/debug_output.h"
#include "platform/sys/last_error.h"

namespace orva::emlib {

// Turns the transfer and settings calls into control requests to the camera driver and maps the
// outcome to u16 codes. Most entry points pass the handle through Check first, then send their
// request with CameraRequest. State is kept per device index in the DdiObject: the transfer
// record, which must be filled before arming because arming reads frame size and buffer mode from
// it, the large-buffer flag that picks the arming request, and the abort event that stopping waits
// on. TransferOf does no range check, so the index must be valid before it is called.
CameraTransfer& TransferOf(i16 AnHdev) { return Ddi().transfer[AnHdev]; }

namespace {

// Upper limit of the wait for the abort event in pd_driver_set_image_data_idle, which blocks its
// caller that long if the event never comes.
constexpr u32 kAbortWaitMillis = 3000;
constexpr u16 kGranularity = 2;
constexpr u16 kPixelTime = 1000;

// The range and open codes of one function.
struct Checks {
    u16 badHandle;
    u16 notOpen;
};
// The pairs let a caller tell which function refused a handle: 41 is a handle out of range in the
// status query, 27 a camera not open there. kVersionChecks also serves the interrupt and PCI
// calls, and kPixTimeChecks the interface reset, so those codes are ambiguous between their users.
constexpr Checks kStatusChecks{41, 27};
constexpr Checks kGranChecks{44, 30};
constexpr Checks kIdleChecks{42, 28};
constexpr Checks kActiveChecks{43, 29};
constexpr Checks kVersionChecks{40, 26};
constexpr Checks kInfoDumpChecks{39, 25};
constexpr Checks kInfoLengthChecks{38, 24};
constexpr Checks kGetRetriesChecks{34, 20};
constexpr Checks kSetRetriesChecks{35, 21};
constexpr Checks kGetTimeoutChecks{36, 22};
constexpr Checks kSetTimeoutChecks{37, 23};
constexpr Checks kPixTimeChecks{179, 177};

// Returns 0 when the call may go on. The range is tested first because the state test uses the
// handle as an index: handle -1 with kStatusChecks gives 41. A removed camera passes, so that a
// function can report the removal itself, as the status query does.
u16 Check(i16 AnHdev, Checks checks) {
    if (!ValidIndex(AnHdev)) {
        Trace(kTraceFailure, "pd_driver", "Handle out of range\n");
        return checks.badHandle;
    }
    if (!IsOpenOrRemoved(AnHdev)) {
        Trace(kTraceFailure, "pd_driver", "Camera not open\n");
        return checks.notOpen;
    }
    return 0;
}

// PD_GET_VER into a record cleared first, so a failed query reads as 0.
em1394::DriverVersion DriverVersionOf(i16 AnHdev) {
    em1394::DriverVersion version{};
    const bool ok = CameraRequest(AnHdev, em1394::PD_GET_VER, nullptr, 0, &version, sizeof version);
    // The trace prints the first six bytes of the record, so DriverVersion must not become smaller
    // than six bytes.
    const auto* b = reinterpret_cast<const u8*>(&version);
    Trace(kTraceProgress, "pd_driver_get_ver",
          "Version Information (nRet = %d) : %02x %02x %02x %02x %02x %02x\n", ok ? 1 : 0, b[0],
          b[1], b[2], b[3], b[4], b[5]);
    return version;
}

// A setting's u16 answer; the functions answer 0 whatever the driver did.
u16 GetWord(i16 AnHdev, Checks checks, u32 code, u16* out) {
    if (const u16 rc = Check(AnHdev, checks)) return rc;
    // Preset so that the caller gets 0 rather than an undefined value when the driver writes
    // nothing. The request is sent even when out is null.
    u16 value = 0;
    CameraRequest(AnHdev, code, nullptr, 0, &value, sizeof value);
    if (out != nullptr) *out = value;
    return 0;
}

u16 SetWord(i16 AnHdev, Checks checks, u32 code, u16 value) {
    if (const u16 rc = Check(AnHdev, checks)) return rc;
    CameraRequest(AnHdev, code, &value, sizeof value, nullptr, 0);
    return 0;
}

// One arming step: false (with *error 15 and *lastError) when it failed.
bool ArmStep(i16 AnHdev, u32 code, const char* name, const void* input, u32 inputSize, void* output,
             u32 outputSize, u32* lastError, u16* error) {
    Trace(kTraceProgress, "pd_driver_set_image_data_active_1394",
          "pd_driver_set_image_data_active_1394 - about to call %s", name);
    if (!CameraRequest(AnHdev, code, input, inputSize, output, outputSize)) {
        Trace(kTraceFailure, "pd_driver_set_image_data_active_1394",
              "pd_driver_set_image_data_active_1394 - %s failed", name);
        *error = DDI_MEM_ALLOC_FAILED;
        *lastError = sys::GetLastError();
        return false;
    }
    // On success neither *error nor *lastError is touched; the caller's own values stand.
    return true;
}

}  // namespace
}  // namespace orva::emlib

using namespace orva::emlib;

// Returns the driver's raw status in the same u16 that carries the handle errors 41 and 27. On
// those two the function leaves before bytes and frames are written, so the caller's values stay
// as they were. Either pointer may be null.
u16 pd_driver_get_image_data_status(i16 AnHdev, u32* bytes, u32* frames) {
    if (const u16 rc = Check(AnHdev, kStatusChecks)) return rc;
    const char* op = "pd_driver_get_image_data_status";
    orva::em1394::ImageDataStatus status{};
    u16 result = 0;
    u32 byteCount = 0, frameCount = 0;
    if (driver_get_status(AnHdev, status, __LINE__)) {
        byteCount = status.bytes_left;
        frameCount = status.frame_cnt;
        // Only the low sixteen bits of the driver's status are passed on.
        result = static_cast<u16>(status.cam_stat);
        Trace(kTraceProgress, op, "DDI: Status = %d\n", result);
    } else {
        Trace(kTraceFailure, op, "DDI: driver_get_status failed: Ddi.Cam[AnHdev].nState (%d)\n",
              static_cast<int>(Ddi().Cam[AnHdev].nState.load()));
        // The counts read as zero whenever the status cannot be read: the
        // acquisition code divides by them.
        if (IsRemoved(AnHdev)) {
            Trace(kTraceFailure, op, "DDI: Could not get status because camera was removed\n");
            result = DDI_STATUS_REMOVED;
        } else {
            Trace(kTraceFailure, op, "DDI: Could not get status for an unknown reason\n");
            result = DDI_STATUS_UNKNOWN;
        }
    }
    if (bytes != nullptr) *bytes = byteCount;
    if (frames != nullptr) *frames = frameCount;
    DdiObject& ddi = Ddi();
    // Both the comparison and the store cast to i16. Status 0x80CD is -32563 on both sides; with
    // the cast on one side only, it would never match and each query would log a line. The last
    // status is one field for the whole layer, not one per camera, so queries alternating between
    // cameras in different states log each time.
    if (ddi.trackStatus && static_cast<i16>(result) != ddi.lastTrackedStatus) {
        orva::dbgout::WriteFormatted("STATRAK: Status %d, ByteCount %d, FrameCount %d", result,
                                     static_cast<int>(byteCount), static_cast<int>(frameCount));
        ddi.lastTrackedStatus = static_cast<i16>(result);
    }
    return result;
}

// A fixed answer of 2; the driver is not asked.
u16 pd_driver_get_image_data_gran(i16 AnHdev, u16* granularity) {
    if (const u16 rc = Check(AnHdev, kGranChecks)) return rc;
    if (granularity != nullptr) *granularity = kGranularity;
    return 0;
}

// Stops a running transfer: reads the status, and only if it is busy requests the abort, waits for
// its event and then requests the cleanup. A camera that is not busy gets neither request, and the
// call returns 0.
u16 pd_driver_set_image_data_idle(i16 AnHdev) {
    if (const u16 rc = Check(AnHdev, kIdleChecks)) return rc;
    orva::em1394::ImageDataStatus status{};
    // The read's own result is not looked at. The decision rests on cam_stat, which starts at
    // zero.
    driver_get_status(AnHdev, status, __LINE__);
    if (!IsBusy(status.cam_stat)) {
        Trace(kTraceProgress, "pd_driver_set_image_data_idle",
              "\nDDI: NO Abort Necessary - Camera NOT BUSY! - Status(%u)\n", status.cam_stat);
        return 0;
    }
    CameraRequest(AnHdev, orva::em1394::PD_SET_IMAGE_DATA_IDLE, nullptr, 0, nullptr, 0);
    // Waits on this camera's own abort event. The result is only remembered here, because the
    // cleanup has to follow a timeout too.
    const bool confirmed =
        orva::devio::WaitForSingleObject(Ddi().events[AnHdev].abort, kAbortWaitMillis) ==
        orva::devio::kWaitObject0;
    u16 answer = 0;
    CameraRequest(AnHdev, orva::em1394::PD_CLEANUP_IMAGE_DATA_IDLE, nullptr, 0, &answer,
                  sizeof answer);
    // A timeout outranks the cleanup's answer: even if the driver answers 0 to the cleanup, the
    // caller gets DDI_SYS_ERR_IM_ABORT.
    if (!confirmed) {
        Trace(kTraceFailure, "pd_driver_set_image_data_idle",
              "\nDDI: TIMEOUT in ABORT - Now Cleaning UP after Abort!\n");
        return DDI_SYS_ERR_IM_ABORT;
    }
    return answer;
}

u16 pd_driver_set_image_data_active(i16 AnHdev, u32 bufferBytes, void* buffer) {
    if (const u16 rc = Check(AnHdev, kActiveChecks)) return rc;
    const char* op = "pd_driver_set_image_data_active";
    Trace(kTraceProgress, op, "Driver Name (%s)\n", Ddi().Cam[AnHdev].driver_name);
    // For a camera on another driver nothing is armed, and 0 is returned as for success.
    if (!IsFireWireDriver(AnHdev)) return 0;
    Trace(kTraceProgress, op, "Doing 1394\n");
    u32 lastError = 0;
    u16 error = 0;
    // The inner function returns 1 for success and 0 for failure, the reverse of this one. What
    // the caller gets is the error word, which is 0 on success.
    if (pd_driver_set_image_data_active_1394(AnHdev, bufferBytes, buffer, &lastError, &error) == 0)
        Trace(kTraceFailure, op, "pd_driver_set_image_data_active_1394 failed");
    return error;
}

// Arms in three requests that must keep their order: image parameters, the activation with the
// buffer, then the table fix. The first one to fail ends the sequence, and the later ones are not
// sent. Returns 1 when all three went through, otherwise 0 with *error set.
u16 pd_driver_set_image_data_active_1394(i16 AnHdev, u32 bufferBytes, void* buffer, u32* lastError,
                                         u16* error) {
    u32 lastErrorWord = 0;
    u16 errorWord = 0;
    // Null result pointers are redirected to locals, so the code below can write through both
    // without testing them.
    if (lastError == nullptr) lastError = &lastErrorWord;
    if (error == nullptr) error = &errorWord;
    *error = 0;
    *lastError = 0;
    // Only the range is tested here. Whether the camera is open is checked by
    // pd_driver_set_image_data_active before it calls this.
    if (!ValidIndex(AnHdev)) {
        *error = DDI_MEM_ALLOC_FAILED;
        return 0;
    }
    const CameraTransfer& transfer = TransferOf(AnHdev);
    // The driver gets the buffer mode only as a flag: modes 1 and 2 both become 1.
    const orva::em1394::ImageParms parms{transfer.frameBytes, bufferBytes,
                                         transfer.bufferMode != 0 ? 1u : 0u, 0};
    namespace em = orva::em1394;
    if (!ArmStep(AnHdev, em::PD_SEND_IMAGE_PARMS, "PD_SEND_IMAGE_PARMS", &parms, sizeof parms,
                 nullptr, 0, lastError, error))
        return 0;
    *lastError = orva::sys::GetLastError();
    // The last error is recorded here although the step succeeded. Success must therefore be
    // judged by the return value or *error, not by *lastError.
    Trace(kTraceProgress, "pd_driver_set_image_data_active_1394", "nRet (%08X)\n", *lastError);
    const bool large = Ddi().largeBuffer[AnHdev] != 0;
    // The image buffer is passed as the request's output area and its size also as the input. A
    // null buffer is given length 0, so the driver is never told of room that does not exist.
    if (!ArmStep(
            AnHdev, large ? em::PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF : em::PD_SET_IMAGE_DATA_ACTIVE,
            large ? "PD_SET_IMAGE_DATA_ACTIVE_LARGE_BUF" : "PD_SET_IMAGE_DATA_ACTIVE", &bufferBytes,
            sizeof bufferBytes, buffer, buffer != nullptr ? bufferBytes : 0, lastError, error))
        return 0;
    // Sends the same parameter record as the first step, so parms must stay unchanged between the
    // two.
    if (!ArmStep(AnHdev, em::PD_FIX_TABLE, "PD_FIX_TABLE", &parms, sizeof parms, nullptr, 0,
                 lastError, error))
        return 0;
    return 1;
}

u16 pd_exp_clear_ints(i16 AnHdev) {
    if (const u16 rc = Check(AnHdev, kVersionChecks)) return rc;
    CameraRequest(AnHdev, orva::em1394::PD_CLEAR_IRQS, nullptr, 0, nullptr, 0);
    return 0;
}

u16 pd_exp_get_ints(i16 AnHdev, u32* count) {
    // Cleared before the handle check, so a refused handle still leaves the caller with 0, unlike
    // the status query.
    if (count != nullptr) *count = 0;
    if (const u16 rc = Check(AnHdev, kVersionChecks)) return rc;
    orva::em1394::InterruptCounts counts{};
    CameraRequest(AnHdev, orva::em1394::PD_GET_IRQCOUNT, nullptr, 0, &counts, sizeof counts);
    u32 value = 0;
    // The driver reports both counts at once; the camera's interrupt mode selects which the caller
    // sees. A mode other than 1, 2 or 3 keeps the 0 set above.
    switch (TransferOf(AnHdev).interruptMode) {
        case 1:
            value = counts.startCount;
            break;
        case 2:
            value = counts.endCount;
            break;
        case 3:
            value = counts.startCount + counts.endCount;
            break;
        default:
            break;
    }
    if (count != nullptr) *count = value;
    return 0;
}

u16 pd_send_transfer_speed_to_interface(i16 AnHdev, u16 /*unused*/) {
    const char* op = "pd_send_transfer_speed_to_interface";
    Trace(kTraceProgress, op, "ENTER");
    // A handle out of range is ignored with 0 rather than an error code, and the open state is not
    // tested. The request's outcome is not reported either.
    if (!ValidIndex(AnHdev)) return 0;
    Trace(kTraceProgress, op, "Driver Name : %s\n", Ddi().Cam[AnHdev].driver_name);
    if (IsFireWireDriver(AnHdev)) {
        Trace(kTraceProgress, op, "Prepping Transfer");
        CameraRequest(AnHdev, orva::em1394::PD_CAM_PREP_TRANSFER, nullptr, 0, nullptr, 0);
    }
    return 0;
}

u16 pd_send_readout_timeout_setting_to_interface(i16 AnHdev, u8 setting) {
    const char* op = "pd_send_readout_timeout_setting_to_interface";
    Trace(kTraceProgress, op, "ENTER");
    if (!ValidIndex(AnHdev)) return 0;
    Trace(kTraceProgress, op, "Driver Name : %s\n", Ddi().Cam[AnHdev].driver_name);
    if (IsFireWireDriver(AnHdev)) {
        Trace(kTraceProgress, op, "Setting Readout Timeout");
        // The setting travels as a single byte.
        CameraRequest(AnHdev, orva::em1394::PD_READOUT_TIMEOUT, &setting, 1, nullptr, 0);
    }
    return 0;
}

u16 pd_driver_get_info_dump(i16 AnHdev, u16 length, char* buffer) {
    if (const u16 rc = Check(AnHdev, kInfoDumpChecks)) return rc;
    // A null buffer is accepted only with length 0, in which case the request is still sent.
    if (buffer == nullptr && length != 0) return 1;
    return CameraRequest(AnHdev, orva::em1394::PD_GET_INFO_DUMP, nullptr, 0, buffer, length) ? 0
                                                                                             : 1;
}

u16 pd_driver_get_info_length(i16 AnHdev, u16* length) {
    return GetWord(AnHdev, kInfoLengthChecks, orva::em1394::PD_GET_INFO_LENGTH, length);
}

u16 pd_driver_get_retries(i16 AnHdev, u16* retries) {
    return GetWord(AnHdev, kGetRetriesChecks, orva::em1394::PD_GET_RETRIES, retries);
}

u16 pd_driver_set_retries(i16 AnHdev, u16 retries) {
    return SetWord(AnHdev, kSetRetriesChecks, orva::em1394::PD_SET_RETRIES, retries);
}

u16 pd_driver_get_timeout(i16 AnHdev, u16* timeout) {
    return GetWord(AnHdev, kGetTimeoutChecks, orva::em1394::PD_GET_TIMEOUT, timeout);
}

u16 pd_driver_set_timeout(i16 AnHdev, u16 timeout) {
    return SetWord(AnHdev, kSetTimeoutChecks, orva::em1394::PD_SET_TIMEOUT, timeout);
}

u16 pd_driver_get_ver(i16 AnHdev, u16* version) {
    if (const u16 rc = Check(AnHdev, kVersionChecks)) return rc;
    const auto v = DriverVersionOf(AnHdev);
    // A failed query shows up as version 0 with return code 0, so the caller must look at the
    // version itself.
    if (version != nullptr) *version = v.version;
    return 0;
}

u16 pd_driver_get_pci_cap(i16 AnHdev, u16* capabilities) {
    if (const u16 rc = Check(AnHdev, kVersionChecks)) return rc;
    const auto v = DriverVersionOf(AnHdev);
    if (capabilities != nullptr) *capabilities = v.capability;
    return 0;
}

u16 pd_driver_get_pci_fw(i16 AnHdev, u16* firmware) {
    if (const u16 rc = Check(AnHdev, kVersionChecks)) return rc;
    const auto v = DriverVersionOf(AnHdev);
    if (firmware != nullptr) *firmware = v.capability;
    return 0;
}

u16 pd_driver_get_pixtime(i16 AnHdev, u16* pixelTime) {
    if (const u16 rc = Check(AnHdev, kPixTimeChecks)) return rc;
    if (pixelTime != nullptr) *pixelTime = kPixelTime;
    return 0;
}

// Returns 1 when the driver took the request and 0 when it did not, the reverse of
// pd_driver_get_info_dump. Handle errors come back as 179 and 177, so a caller has to compare with
// 1 and not just test for nonzero.
u16 pd_reset_interface(i16 AnHdev) {
    if (const u16 rc = Check(AnHdev, kPixTimeChecks)) return rc;
    return CameraRequest(AnHdev, orva::em1394::PD_RESET_INTERFACE, nullptr, 0, nullptr, 0) ? 1 : 0;
}

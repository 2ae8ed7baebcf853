// The camera table and name table built at start, the shared open marks,
// and opening and closing cameras.
#include <atomic>
#include <cstring>
#include <new>
#include <vector>

#include "emlib/core/records.h"
#include "platform/shm/process_identity.h"
#include "platform/shm/shared_memory.h"

namespace orva::emlib::core {
namespace {

// The marks every process that loads the library shares: one slot per camera
// index holding the process token of the process that opened it, so that a
// mark left by a process that has ended counts as free.
constexpr const char* kOpenMarksName = "CvEMCam.OpenMarks";
// Lies in memory shared between processes, so its layout has to be the same in each process that
// maps it.
struct OpenMarks {
    std::atomic<std::uint64_t> slot[kMaxCameras];
};
// An atomic that is not lock-free may rely on a lock private to one process, which would not
// protect shared memory.
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

OpenMarks* Marks() {
    // Mapped once and kept for the life of the process, so the marks of this
    // process stay visible after a stop.
    static shm::SharedMemory memory;
    // Runs once. If the mapping fails, null is kept for the rest of the process: OpenMarkSet then
    // answers false and SetOpenMark does nothing.
    static OpenMarks* marks = [] {
        if (!shm::SharedMemory::Open(kOpenMarksName, sizeof(OpenMarks), memory,
                                     [](void* p) { new (p) OpenMarks; }))
            return static_cast<OpenMarks*>(nullptr);
        return static_cast<OpenMarks*>(memory.Data());
    }();
    return marks;
}

// The name pointers in entries lead into names, so names must not be resized without setting them
// again.
struct Table {
    i16 count = 0;
    std::vector<CameraEntry> entries;
    std::vector<char> names;  // count x 32 characters
};

Table& Cameras() {
    static Table table;
    return table;
}

ScriptHook gScriptHook = nullptr;
void (*gBeforeEnumeration)() = nullptr;
void (*gAfterStartOrOpen)(bool) = nullptr;

// The count is 0 before a start and after a stop, so every handle is refused then.
bool ValidHandle(i16 hcam) { return hcam >= 0 && hcam < Cameras().count; }

// Clears what an open camera keeps of its session.
void ResetSession(CameraEntry& entry) {
    entry.devHandle = kNoDevice;
    entry.scriptValid = 0;
    entry.readsValid = 0;
    entry.rwsValid = 0;
    entry.expBytes = 0;
    entry.continuousState = 0;
}

rs_bool RefuseNull() {
    SetError(C0_NULL_POINTER);
    return 0;
}

}  // namespace

i16 CameraCount() { return Cameras().count; }
// Does no bounds check; callers validate the index first.
CameraEntry& Entry(i16 hcam) { return Cameras().entries[static_cast<std::size_t>(hcam)]; }

bool KnownCamera(i16 hcam) {
    if (ValidHandle(hcam)) return true;
    SetError(C0_INVALID_HANDLE);
    return false;
}

bool OpenMarkSet(i16 index) {
    OpenMarks* marks = Marks();
    if (marks == nullptr || index < 0 || index >= kMaxCameras) return false;
    // Loaded once, so that both tests below judge the same value even if another process changes
    // the mark in between.
    const std::uint64_t token = marks->slot[index].load();
    return token != 0 && shm::TokenAlive(token);
}

void SetOpenMark(i16 index, bool on) {
    OpenMarks* marks = Marks();
    if (marks == nullptr || index < 0 || index >= kMaxCameras) return;
    marks->slot[index].store(on ? shm::SelfToken() : 0);
}

void SetBeforeEnumeration(void (*step)()) { gBeforeEnumeration = step; }
void SetAfterStartOrOpen(void (*step)(bool)) { gAfterStartOrOpen = step; }
void AfterStartOrOpen(bool opened) {
    if (gAfterStartOrOpen != nullptr) gAfterStartOrOpen(opened);
}
void BeforeEnumeration() {
    if (gBeforeEnumeration != nullptr) gBeforeEnumeration();
}

ScriptHook ProcessScriptHook() { return gScriptHook; }
void SetProcessScriptHook(ScriptHook hook) { gScriptHook = hook; }

}  // namespace orva::emlib::core

using namespace orva::emlib::core;

// Builds the tables afresh on each start. Any device layer failure is passed on as the error code
// and ends the start.
rs_bool pv_cam_init_comm() {
    SetError(0);
    // Has to come before the device layer starts, because the installed step may boot the system
    // whose cameras are then counted.
    BeforeEnumeration();
    if (const u16 status = pd_ddi_init(); status != 0) {
        SetError(status);
        return 0;
    }
    u16 total = 0;
    if (const u16 status = pd_ddi_get_total_cams(&total); status != 0) {
        SetError(status);
        return 0;
    }
    // The shared marks and the name buffer below have room for kMaxCameras only.
    if (total > kMaxCameras) total = kMaxCameras;
    Table& table = Cameras();
    table.count = static_cast<i16>(total);
    table.entries.assign(total, CameraEntry{});
    table.names.assign(static_cast<std::size_t>(total) * CAM_NAME_LEN, '\0');
    // Sized for the maximum and not for the total, because the call that fills it is given no
    // length.
    std::vector<char> read(static_cast<std::size_t>(kMaxCameras) * CAM_NAME_LEN, '\0');
    pd_ddi_get_all_cam_names(read.data());
    u32 plugins = 0;
    for (i16 i = 0; i < table.count; ++i) {
        CameraEntry& entry = Entry(i);
        char* slot = table.names.data() + static_cast<std::size_t>(i) * CAM_NAME_LEN;
        std::memcpy(slot, read.data() + static_cast<std::size_t>(i) * CAM_NAME_LEN, CAM_NAME_LEN);
        entry.name = slot;
        u16 type = 0;
        if (const u16 status = pd_driver_get_type(i, &type); status != 0) {
            SetError(status);
            return 0;
        }
        entry.driverType = static_cast<i16>(type);
        // Plugin cameras are numbered from 1 in table order and native ones get 0: driver types 0,
        // 1, 0, 1 give 0, 1, 0, 2.
        entry.pluginOrdinal = type != 0 ? ++plugins : 0;
        entry.controller = nullptr;
    }
    for (i16 i = 0; i < table.count; ++i) {
        CameraEntry& entry = Entry(i);
        ResetSession(entry);
        // A camera marked by a live process starts out as open here, so pl_cam_open refuses it as
        // already open.
        entry.openFlag = OpenMarkSet(i) ? 1 : 0;
    }
    return 1;
}

// Carries on past failures so that each camera and the device layer are shut down and the tables
// emptied, then reports the first failure.
rs_bool pv_cam_uninit_comm() {
    Table& table = Cameras();
    u16 failure = 0;
    for (i16 i = 0; i < table.count; ++i) {
        const rs_bool ok = Entry(i).driverType == 0 ? pm_cam_uninit_comm(i) : pi_cam_uninit_comm(i);
        if (ok == 0 && failure == 0) failure = static_cast<u16>(ErrorCode());
    }
    if (const u16 status = pd_ddi_uninit(); status != 0 && failure == 0) failure = status;
    table.count = 0;
    table.entries.clear();
    table.names.clear();
    if (failure != 0) {
        SetError(failure);
        return 0;
    }
    return 1;
}

rs_bool pv_cam_init_cfg() {
    InitRecords(CameraCount());
    return 1;
}

rs_bool pv_cam_uninit_cfg() {
    FreeRecords();
    return 1;
}

// Clears the error code before anything else, so a caller that needs an earlier code must save it
// first. Initialisation is tested before the handle, which decides the code when both are wrong.
rs_bool pl_cam_check(i16 hcam) {
    SetError(0);
    if (!Initialised()) {
        SetError(C0_KELBO_NOT_INITED);
        return 0;
    }
    if (!ValidHandle(hcam) || Entry(hcam).openFlag != 1) {
        SetError(C0_INVALID_HANDLE);
        return 0;
    }
    return 1;
}

rs_bool pl_cam_get_total(i16* totl_cams) {
    SetError(0);
    if (!Initialised()) {
        SetError(C0_KELBO_NOT_INITED);
        return 0;
    }
    if (totl_cams == nullptr) return RefuseNull();
    *totl_cams = CameraCount();
    return 1;
}

rs_bool pl_cam_get_name(i16 cam_num, char* camera_name) {
    SetError(0);
    if (!Initialised()) {
        SetError(C0_KELBO_NOT_INITED);
        return 0;
    }
    if (cam_num < 0 || cam_num >= CameraCount()) {
        SetError(C0_CAM_NAME_OUT_OF_RNG);
        return 0;
    }
    if (camera_name == nullptr) return RefuseNull();
    // The slot is copied up to its first zero byte and filled with zero bytes.
    std::strncpy(camera_name, Entry(cam_num).name, CAM_NAME_LEN);
    return 1;
}

rs_bool pv_cam_get_dev_handle(i16 hcam, i16* dev_handle) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (dev_handle == nullptr) return RefuseNull();
    *dev_handle = static_cast<i16>(Entry(hcam).devHandle);
    return 1;
}

rs_bool pv_cam_get_type(i16 hcam, i16* type) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (type == nullptr) return RefuseNull();
    *type = Entry(hcam).driverType;
    return 1;
}

// Returns the device handle, or -1 with the error code set. The script hook is cleared first, so
// that pl_cam_open does not store one left over from an earlier camera.
i16 pm_cam_open(char* camera_name) {
    SetProcessScriptHook(nullptr);
    i16 handle = -1;
    if (const u16 status = pd_cam_open(camera_name, &handle); status != 0) {
        SetError(status);
        return -1;
    }
    return handle;
}

rs_bool pm_cam_post_open_init(i16 dev_handle) {
    pd_reset_interface(dev_handle);
    u16 part = 0;
    u8 revision = 0;
    if (pl_subsys_get_id(dev_handle, 0, &part, &revision) == 0) {
        // Saved because pl_cam_close resets the error code, which would hide the reason for the
        // failure.
        const i16 code = ErrorCode();
        pl_cam_close(dev_handle);
        SetError(static_cast<u16>(code));
        return 0;
    }
    u16 pixelTime = 0;
    if (const u16 status = pd_driver_get_pixtime(dev_handle, &pixelTime); status != 0) {
        SetError(status);
        return 1;
    }
    // The pixel time follows the command letter high byte first: 500 is sent as 0x01, 0xF4.
    u8 command[3] = {'*', static_cast<u8>(pixelTime >> 8), static_cast<u8>(pixelTime & 0xFF)};
    pm_cam_write_read(dev_handle, kHostCommands, sizeof command, command, nullptr);
    return 1;
}

// Opens the driver first, then marks the camera as open, sets up its entry and reads its settings.
// Plugin cameras skip the device handle, the post-open commands and the parameter cache.
rs_bool pl_cam_open(char* camera_name, i16* hcam, i16 o_mode) {
    SetError(0);
    if (!Initialised()) {
        SetError(C0_KELBO_NOT_INITED);
        return 0;
    }
    if (o_mode != OPEN_EXCLUSIVE) {
        SetError(C0_OPEN_MODE_UNAVAIL);
        return 0;
    }
    if (camera_name == nullptr || hcam == nullptr) return RefuseNull();
    i16 index = -1;
    // Stops at the first match. The length test is needed because the comparison covers only
    // CAM_NAME_LEN characters, so a longer name with the same beginning would match too.
    for (i16 i = 0; i < CameraCount() && index < 0; ++i) {
        // Whole-string, case-sensitive; a name filling its slot has no zero.
        if (std::strlen(camera_name) <= CAM_NAME_LEN &&
            std::strncmp(Entry(i).name, camera_name, CAM_NAME_LEN) == 0)
            index = i;
    }
    if (index < 0) {
        SetError(C0_CAM_NAME_NOT_FOUND);
        return 0;
    }
    CameraEntry& entry = Entry(index);
    if (entry.openFlag != 0) {
        SetError(C0_CAM_ALREADY_OPEN);
        return 0;
    }
    // Stays at this value for plugin cameras, which have no handle in the native device layer.
    u16 device = kNoDevice;
    if (entry.driverType != 0) {
        if (pi_cam_open(camera_name, index) == 0) return 0;
    } else {
        const i16 opened = pm_cam_open(camera_name);
        if (opened == -1) return 0;
        device = static_cast<u16>(opened);
    }
    SetOpenMark(index, true);
    // Set before the post-open step, whose failure path calls pl_cam_close, and that refuses a
    // camera whose flag is not 1.
    entry.openFlag = 1;
    ResetSession(entry);
    // Must follow ResetSession, which sets the handle back to kNoDevice.
    entry.devHandle = device;
    entry.interruptMask = 0;
    entry.expMode = 0;
    entry.pluginExposure = 0;
    entry.settingsChanged = 1;
    entry.scriptHook = ProcessScriptHook();
    const bool native = entry.driverType == 0;
    if (native && pm_cam_post_open_init(static_cast<i16>(device)) == 0) return 0;
    *hcam = index;
    if (pv_cam_get_reads(index) == 0) return 0;
    if (native) {
        // Comes after pv_cam_get_reads, since the cache takes its resolution count from the reads.
        // A value that cannot be read does not fail the open.
        pm_init_parameter_cache(index);
        pm_get_default_speed(index);
    }
    AfterStartOrOpen(true);
    return 1;
}

rs_bool pm_cam_close(i16 hcam) {
    if (!KnownCamera(hcam)) return 0;
    if (const u16 status = pd_cam_close(static_cast<i16>(Entry(hcam).devHandle)); status != 0) {
        SetError(status);
        return 0;
    }
    return 1;
}

// Clears the mark, the flag and the session even when the driver's close fails. The failure is
// still reported, because the result is taken from the error code the close left behind.
rs_bool pl_cam_close(i16 hcam) {
    SetError(0);
    if (!Initialised()) {
        SetError(C0_KELBO_NOT_INITED);
        return 0;
    }
    if (pl_cam_check(hcam) == 0) return 0;
    CameraEntry& entry = Entry(hcam);
    // A camera another process held at start has no device of ours: its
    // close fails in the device layer, and the mark is cleared all the same.
    if (entry.driverType == 0)
        pm_cam_close(hcam);
    else
        pi_cam_close(hcam);
    // Follows the driver's close, so that the camera is not shown as free to other processes while
    // it is still being closed.
    SetOpenMark(hcam, false);
    entry.openFlag = 0;
    ResetSession(entry);
    return ErrorCode() == 0 ? 1 : 0;
}

// A camera that is not open needs nothing and counts as success. The shared mark is not cleared
// here, and the entry itself is dropped by pv_cam_uninit_comm.
rs_bool pm_cam_uninit_comm(i16 hcam) {
    if (!KnownCamera(hcam)) return 0;
    CameraEntry& entry = Entry(hcam);
    if (entry.openFlag == 0) return 1;
    const u16 status = pd_cam_close(static_cast<i16>(entry.devHandle));
    SetError(status);
    return status == 0 ? 1 : 0;
}

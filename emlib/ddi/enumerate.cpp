// Process attach and detach, start-up of the device layer with the
// enumeration of the EM camera interfaces, their names from the library's
// INI file, and the version queries.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "emlib/ddi/ddi_internal.h"
#include "platform/dynlib/dynlib.h"
#include "platform/ini/ini.h"
#include "platform/sys/last_error.h"

namespace orva::emlib {
namespace {

// The version parts the library carries.
constexpr u16 kLibraryVersion[4] = {1, 9, 1, 0};
// The version of this device interface.
constexpr u16 kDdiVersion = 1072;
// Counts the terminating NUL, so a path has at most 259 characters.
constexpr int kMaxModulePath = 260;
// Equals the longest text that fits device_path, 512 bytes with its NUL, so a stored path is used
// whole as the key.
constexpr std::size_t kMaxIniKey = 511;

// Empty until SetPublicHooks runs; ProcessDetach therefore tests each pointer before calling it.
PublicHooks gHooks;
std::string gModuleOverride;
void (*gAfterEnumeration)(DdiObject& ddi) = nullptr;

// Copies field by field because the driver contract and the device layer each have their own GUID
// type.
devio::Guid ContractGuid() {
    const auto& g = em1394::kEmInterfaceGuid;
    devio::Guid guid;
    guid.data1 = g.data1;
    guid.data2 = g.data2;
    guid.data3 = g.data3;
    for (std::size_t i = 0; i < 8; ++i) guid.data4[i] = g.data4[i];
    return guid;
}

// "libCvEMCam.so" -> "CvEMCam"; cut before the first '3'.
std::string IniBaseName(std::string path) {
    // The steps depend on their order: "/opt/libCvEM32.so" loses its directory, then "lib", then
    // everything from ".so", then everything from the first '3', leaving "CvEM". A name without
    // one of these parts passes that step unchanged.
    path.resize(std::min<std::size_t>(path.size(), kMaxModulePath - 1));
    const auto slash = path.rfind('/');
    std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.rfind("lib", 0) == 0) file.erase(0, 3);
    if (const auto so = file.find(".so"); so != std::string::npos) file.resize(so);
    if (const auto three = file.find('3'); three != std::string::npos) file.resize(three);
    return file;
}

// A name from the INI file for a device path; empty when there is none.
std::string LookupIniCameraName(const char* iniPath, const char* devicePath) {
    const std::string key(devicePath, strnlen(devicePath, kMaxIniKey));
    char value[32] = {};
    // The empty default makes a missing entry come back as an empty string, which the caller takes
    // as "keep the generated name".
    ini::GetPrivateProfileStringA("EnumeratedCameras", key.c_str(), "", value, sizeof value,
                                  iniPath);
    return value;
}

// Fills one control block for each interface found, up to 16, and sets totalCameras at the end.
// Any failure ends the search but keeps the blocks filled so far. iniPath may be null; the
// generated names then stand. State and handle of a block are not touched here.
void ConstructDriverControlBlock(const char* iniPath) {
    DdiObject& ddi = Ddi();
    const devio::Guid guid = ContractGuid();
    u32 filled = 0;
    for (u32 member = 0; filled < kMaxCameras; ++member) {
        u32 required = 0;
        char probe[1];
        // A size query: with a zero-length buffer, "insufficient buffer" is the expected error and
        // required receives the length. "No more items" is the normal end of the list, and any
        // other error is traced and stops the loop.
        if (!devio::GetDeviceInterfacePath(guid, member, probe, 0, &required)) {
            const u32 error = sys::GetLastError();
            if (error == devio::kErrorNoMoreItems) break;
            if (error != sys::kErrorInsufficientBuffer) {
                Trace(kTraceFailure, "ConstructDriverControlBlock",
                      "Camera %d Not Found - Error (%d)\n", static_cast<int>(member),
                      static_cast<int>(error));
                break;
            }
        }
        // One byte more than required, all zero, so the text is terminated even if the call fills
        // the whole reported length.
        std::vector<char> detail(required + 1, '\0');
        if (!devio::GetDeviceInterfacePath(guid, member, detail.data(),
                                           static_cast<u32>(detail.size()), nullptr)) {
            Trace(kTraceFailure, "ConstructDriverControlBlock",
                  "Camera %d Get Interface Detail Data Failed - Error (%d)\n",
                  static_cast<int>(member), static_cast<int>(sys::GetLastError()));
            break;
        }
        // member and filled advance together because each failure leaves the loop, so member stays
        // below kMaxCameras and the blocks have no gaps.
        DriverControlBlock& block = ddi.Cam[member];
        // The default name carries the index, as in CvEMFWCam00, and is replaced below if the INI
        // file has a name for the device path.
        std::snprintf(block.name, sizeof block.name, "CvEMFWCam%02u", member);
        std::snprintf(block.driver_name, sizeof block.driver_name, "%s", "CvEMFW.SYS");
        std::snprintf(block.device_path, sizeof block.device_path, "%s", detail.data());
        block.driver_type = 0;
        if (iniPath != nullptr) {
            const std::string renamed = LookupIniCameraName(iniPath, block.device_path);
            if (!renamed.empty()) {
                std::snprintf(block.name, sizeof block.name, "%s", renamed.c_str());
                Trace(kTraceDetail, "ConstructDriverControlBlock", "Camera Entry Exists");
            } else {
                Trace(kTraceDetail, "ConstructDriverControlBlock", "Camera Entry Did Not Exist");
            }
        }
        Trace(kTraceDetail, "ConstructDriverControlBlock", "DDI: %s - Camera Name/DevicePath %s/%s",
              "ConstructDriverControlBlock", block.name, block.device_path);
        ++filled;
    }
    // The INI file supplies names, never cameras, so this count is a constant 0.
    Trace(kTraceDetail, "ConstructDriverControlBlock", "%s - Cameras found via INI File  %d",
          "ConstructDriverControlBlock", 0);
    Trace(kTraceDetail, "ConstructDriverControlBlock", "%s - Cameras found via SetupDiXx %d",
          "ConstructDriverControlBlock", static_cast<int>(filled));
    Trace(kTraceDetail, "ConstructDriverControlBlock", "%s - Total Cameras               %d",
          "ConstructDriverControlBlock", static_cast<int>(filled));
    ddi.totalCameras = filled;
}

}  // namespace

void SetPublicHooks(const PublicHooks& hooks) { gHooks = hooks; }

void SetAfterEnumeration(void (*step)(DdiObject& ddi)) { gAfterEnumeration = step; }

void SetModulePathOverride(const std::string& path) { gModuleOverride = path; }

// The trace level is read first so that traces from here on obey it; the two log calls do not
// depend on it.
void ProcessAttach() {
    ReadTraceLevel();
    // The tick resolution is already 1 ms here; the attach time is logged.
    const u32 now = TimeGetTime();
    LogRecord('B', &now, sizeof now);
    LogTextF("DLLMain called - fdwReason (%s)\n", "DLL_PROCESS_ATTACH");
    // Makes the list of threads the detach waits for now, so that it outlives
    // a detach that runs among the exit handlers.
    JoinNotificationThreads();
}

// Cameras are closed through the public layer before it is shut down, and the remaining
// notification threads are waited for last. That wait also happens when the public library was
// never initialised or has no hooks.
void ProcessDetach() {
    LogTextF("DLLMain called - fdwReason (%s)\n", "DLL_PROCESS_DETACH");
    if (gHooks.initialised != nullptr && gHooks.initialised()) {
        if (gHooks.camClose != nullptr)
            for (i16 hcam = 0; hcam < 10; ++hcam) gHooks.camClose(hcam);
        if (gHooks.uninit != nullptr) gHooks.uninit();
    }
    JoinNotificationThreads();
}

}  // namespace orva::emlib

using namespace orva::emlib;

// Enumerates the cameras and marks the layer open. The start time, large-buffer flags, INI base
// name and version are set on each call, even one that then returns DDI_DRIVER_IN_USE; the control
// blocks and thread entries change only when the layer was not open.
u16 pd_ddi_init() {
    DdiObject& ddi = Ddi();
    ddi.startTime = TimeGetTime();
    for (u32& flag : ddi.largeBuffer) flag = 0;
    const std::string module =
        !gModuleOverride.empty() ? gModuleOverride : orva::dynlib::OwnModulePath();
    ddi.iniBase = IniBaseName(module);
    for (int i = 0; i < 4; ++i) ddi.version[i] = kLibraryVersion[i];
    Trace(kTraceProgress, "pd_ddi_init", "CvEMCAM v%d.%d.%d.%d - Corvanta EM Camera Driver\n",
          ddi.version[0], ddi.version[1], ddi.version[2], ddi.version[3]);
    if (ddi.opened != 0) return DDI_DRIVER_IN_USE;
    char iniPath[kMaxModulePath] = {};
    const std::string iniName = ddi.iniBase + ".INI";
    const u32 found = orva::ini::SearchProfileFile(iniName.c_str(), iniPath, sizeof iniPath);
    // A result of 0 means no file was found, and one of at least the buffer size means the path
    // did not fit; either way enumeration runs without an INI file.
    const bool haveIni = found > 0 && found < sizeof iniPath;
    ConstructDriverControlBlock(haveIni ? iniPath : nullptr);
    // Runs after totalCameras is set and before the layer is marked open, so the step can still
    // add blocks and raise the total.
    if (gAfterEnumeration != nullptr) gAfterEnumeration(ddi);
    ddi.opened = 1;
    // Drops only the table's share of each record; a thread that still holds its own share keeps
    // its record alive.
    for (CameraNotificationThreadInfo& entry : ddi.threads) {
        entry.record.reset();
        entry.thread.reset();
        entry.threadId = 0;
    }
    return DDI_OK;
}

// Closes cameras that are open or marked removed without looking at the results, then clears
// opened so that pd_ddi_init can enumerate again. The camera count and names stay readable.
u16 pd_ddi_uninit() {
    DdiObject& ddi = Ddi();
    for (i16 i = 0; i < kMaxCameras; ++i)
        if (IsOpenOrRemoved(i)) pd_cam_close(i);
    ddi.opened = 0;
    return DDI_OK;
}

u16 pd_ddi_get_total_cams(u16* total) {
    if (total != nullptr) *total = static_cast<u16>(Ddi().totalCameras);
    return DDI_OK;
}

// names must have room for 32 bytes per camera, so call pd_ddi_get_total_cams first. The slots are
// fixed: camera 2 starts at byte 64, whatever the length of the names before it.
u16 pd_ddi_get_all_cam_names(char* names) {
    if (names == nullptr) return DDI_OK;
    const DdiObject& ddi = Ddi();
    for (u32 i = 0; i < ddi.totalCameras; ++i)
        std::memcpy(names + 32 * i, ddi.Cam[i].name, sizeof ddi.Cam[i].name);
    return DDI_OK;
}

u16 pd_ddi_get_ver(u16* version) {
    if (version != nullptr) *version = kDdiVersion;
    return DDI_OK;
}

u16 pd_ddi_get_lib_ver(u16* major, u16* minor, u16* build, u16* revision) {
    const DdiObject& ddi = Ddi();
    u16* out[4] = {major, minor, build, revision};
    for (int i = 0; i < 4; ++i)
        if (out[i] != nullptr) *out[i] = ddi.version[i];
    return DDI_OK;
}

// Returns DDI_OK even for a bad index and then leaves *type unchanged, so the return value does
// not tell whether a type was written.
u16 pd_driver_get_type(i16 AnHdev, u16* type) {
    // The caller passes an index below the total; anything else reads nothing.
    if (type != nullptr && AnHdev >= 0 && static_cast<u32>(AnHdev) < Ddi().totalCameras)
        *type = Ddi().Cam[AnHdev].driver_type;
    return DDI_OK;
}

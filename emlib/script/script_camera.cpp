// The generator's camera side: the camera-information record from the
// camera's getters, the exposure-mode command, the readout-script hook, the
// I/O locations and the download of a finished script.
#include "emlib/core/records.h"
#include "emlib/script/generator.h"

namespace orva::emlib::script {
namespace {

constexpr u8 kModeCommandClass = 0x31;
constexpr u8 kScriptClass = 0x3D;

rs_bool Fail(u16 code) {
    core::SetError(code);
    return 0;
}

// The ten location lists of the camera's I/O block.
bool CopyIoLists(i16 hcam, ScriptCameraInfo& info) {
    // Starts as null so that a call which reports success without filling it in is still caught by
    // the check below.
    void* block = nullptr;
    if (pv_io_get_headers(hcam, &block) == 0 || block == nullptr) return false;
    const auto* locations = static_cast<const core::ScriptControlEntry*>(block);
    // Copies only the head pointer of each list. The actions stay in the camera's block, so the
    // record borrows them and must not free them.
    for (int k = 0; k < IO_SCRIPT_LOCATIONS; ++k) info.io[k] = locations[k].first;
    return true;
}

}  // namespace
}  // namespace orva::emlib::script

using namespace orva::emlib;
using namespace orva::emlib::script;

rs_bool pm_get_camera_info(i16 hcam, ScriptCameraInfo* info) {
    if (info == nullptr) return Fail(C0_NULL_POINTER);
    // Both sets of camera values have to be obtained before ReadsOf and RwsOf are consulted below.
    // A failure here returns before the caller's record is touched.
    if (pv_cam_get_reads(hcam) == 0 || pv_cam_get_rws(hcam) == 0) return 0;
    ScriptCameraInfo& in = *info;
    in = ScriptCameraInfo{};
    i16 mpp = 0, pmode = 0;
    u16 frameCapable = 0;
    // The chain stops at the first getter that fails, and the later fields keep the zeros from the
    // reset above. After a return of 0 the record may therefore be partly filled and must not be
    // used.
    const bool ok = pl_shtr_get_close_dly(hcam, &in.closeDelay) != 0 &&
                    pl_shtr_get_open_dly(hcam, &in.openDelay) != 0 &&
                    pl_ccd_get_par_size(hcam, &in.parallelSize) != 0 &&
                    pl_ccd_get_ser_size(hcam, &in.serialSize) != 0 &&
                    pl_ccd_get_prescan(hcam, &in.prescan) != 0 &&
                    pl_ccd_get_postscan(hcam, &in.postscan) != 0 &&
                    pl_ccd_get_premask(hcam, &in.premask) != 0 &&
                    pl_ccd_get_postmask(hcam, &in.postmask) != 0 &&
                    pl_ccd_get_preflash(hcam, &in.preflash) != 0 &&
                    pl_ccd_get_clear_cycles(hcam, &in.clearCycles) != 0 &&
                    pl_ccd_get_preamp_dly(hcam, &in.preampDelay) != 0 &&
                    pl_ccd_get_mpp_capable(hcam, &mpp) != 0 &&
                    pl_ccd_get_frame_capable(hcam, &frameCapable) != 0 &&
                    pl_ccd_get_clear_mode(hcam, &in.clearMode) != 0 &&
                    pl_shtr_get_open_mode(hcam, &in.shutterOpenMode) != 0 &&
                    pl_ccd_get_pmode(hcam, &pmode) != 0;
    if (!ok) return 0;
    in.mppSelectable = mpp == 3 ? 1 : 0;
    in.frameCapable = frameCapable != 0 ? 1 : 0;
    // The low three bits of the mode become separate flags: 5 is binary 101, so flagFT and flagALT
    // are set and flagMPP is clear. A mode of 0 or above 7 leaves all three at zero from the
    // reset.
    if (pmode >= 1 && pmode <= 7) {
        in.flagFT = static_cast<i16>(pmode & 1);
        in.flagMPP = static_cast<i16>((pmode >> 1) & 1);
        in.flagALT = static_cast<i16>((pmode >> 2) & 1);
    }
    in.ordered = nullptr;
    // Only a camera with resolution commands is asked. For the others expResolution stays 0, which
    // the generator takes as the plain exposure encoding.
    if (core::ReadsOf(hcam).expResCommands != 0 &&
        pv_exp_get_res(hcam, core::RwsOf(hcam).expResIndex, &in.expResolution) == 0)
        return 0;
    if (!CopyIoLists(hcam, in)) return 0;
    return 1;
}

i16 pm_io_setup(i16 hcam, IoScriptAction* first) {
    if (!core::KnownCamera(hcam)) return 0;
    u16 error = 0;
    const i16 result = EmitIoList(core::ReadsOf(hcam).scriptCapable != 0, first, &error);
    // The list's result is returned even when an error was reported, and an earlier error code is
    // left standing when there was none.
    if (error != 0) core::SetError(error);
    return result;
}

rs_bool pm_script_generate(i16 hcam, ReadoutScript* script, u16 max_ops, u16 exp_total,
                           u16 rgn_total, rgn_type* rgn_array, i16 exp_mode, u32 exposure_time,
                           u32* pixels) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (script == nullptr || pixels == nullptr) return Fail(C0_NULL_POINTER);
    ScriptCameraInfo info{};
    if (pm_get_camera_info(hcam, &info) == 0) return 0;
    if (info.flagFT != 0 && info.frameCapable == 0) return Fail(C32_NO_FRAME_TRANSFER);
    u32 threshold = 0;
    if (pl_ccd_get_preamp_off_control(hcam, &threshold) == 0) return 0;
    core::CameraEntry& entry = core::Entry(hcam);
    // Stored before the hook or the generator runs, so the entry holds the requested mode even if
    // the script is then refused.
    entry.expMode = static_cast<u16>(exp_mode);
    // An installed hook replaces the generator altogether. It receives neither the script nor
    // max_ops, and its return code alone decides the result.
    if (entry.scriptHook != nullptr) {
        const u16 code = entry.scriptHook(entry.devHandle, exp_total, rgn_total, rgn_array,
                                          exp_mode, exposure_time, pixels, &info);
        core::SetError(code);
        return code == 0 ? 1 : 0;
    }
    const core::CameraReads& reads = core::ReadsOf(hcam);
    Request rq;
    rq.maxOps = max_ops;
    rq.expTotal = exp_total;
    rq.rgnTotal = rgn_total;
    rq.regions = rgn_array;
    rq.expMode = exp_mode;
    rq.exposureTime = exposure_time;
    rq.preampOff = threshold;
    rq.bufferMode = entry.continuousState;
    rq.altClear = reads.altClear != 0;
    rq.scriptedIo = reads.scriptCapable != 0;
    if (reads.expModeCommand != 0) {
        // Generate calls this once the regions are ordered, so a refused region list sends nothing
        // to the camera. The handle and mode are captured by value.
        rq.sendModeCommand = [hcam, exp_mode]() -> u16 {
            // The second and third bytes carry the exposure mode, high byte first: mode 3 gives
            // 0x00, 0x03.
            u8 command[8] = {0x0A,
                             static_cast<u8>(static_cast<u16>(exp_mode) >> 8),
                             static_cast<u8>(exp_mode & 0xFF),
                             0x26,
                             0x07,
                             0x28,
                             0x00,
                             0x02};
            u8 reply[8] = {};
            if (pm_cam_plugin_write_read(hcam, kModeCommandClass, sizeof command, command, reply) ==
                0)
                return static_cast<u16>(core::ErrorCode());
            return 0;
        };
    }
    const u16 code = Generate(rq, info, *script, pixels);
    core::SetError(code);
    return code == 0 ? 1 : 0;
}

rs_bool pm_script_send(i16 hcam, ReadoutScript* script) {
    if (pl_cam_check(hcam) == 0) return 0;
    if (script == nullptr) return Fail(C0_NULL_POINTER);
    // An operation takes three bytes, its argument high byte first and then its code, so a script
    // of 14 operations sends 42 bytes.
    return pm_cam_write_read(hcam, kScriptClass, static_cast<u16>(script->count * 3u), script->ops,
                             nullptr);
}

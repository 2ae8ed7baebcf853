// The public interface of the EM camera library CvEMCam: start and stop,
// error codes and messages, the camera table, open and close.
//
// Every function returns a 16-bit boolean (1 success, 0 failure) unless it
// says otherwise; the reason of a failure is the process-wide error code read
// with pl_error_code. A camera handle is the camera's index in the table.
#pragma once

#include <cstdint>

#ifndef EMLIB_EXPORT
#define EMLIB_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using rs_bool = std::int16_t;
using i16 = std::int16_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;
using u8 = std::uint8_t;

// A region of the CCD: serial and parallel start, end and binning.
struct rgn_type {
    u16 s1, s2, sbin;
    u16 p1, p2, pbin;
};
static_assert(sizeof(rgn_type) == 12);

// Length of one camera name slot, and of a message buffer.
inline constexpr int CAM_NAME_LEN = 32;
inline constexpr int ERROR_MSG_LEN = 255;

// Error codes the public layer raises itself.
enum EmError : u16 {
    C0_INVALID_HANDLE = 116,
    C0_CAM_ALREADY_OPEN = 117,
    C0_CAM_NAME_OUT_OF_RNG = 128,
    C0_CAM_NAME_NOT_FOUND = 129,
    C0_NULL_POINTER = 135,
    C0_OPEN_MODE_UNAVAIL = 170,
    C0_CNTRL_CREATE_FAILED = 183,
    C0_BAD_CONTROLLER = 182,
    C0_DEV_HANDLE_UNAVAIL = 194,
    C0_KELBO_NOT_INITED = 195,
    C2_KELBO_ALREADY_INITED = 2001,
    C2_KELBO_NOT_INITED = 2002,
    C31_MEMALLOC_FAILED = 31001,
};

// Open modes: exclusive is the only one.
inline constexpr i16 OPEN_EXCLUSIVE = 0;

// --- lifecycle and errors ------------------------------------------------------
EMLIB_EXPORT rs_bool pl_kelbo_init();
EMLIB_EXPORT rs_bool pl_kelbo_uninit();
EMLIB_EXPORT rs_bool pl_kelbo_get_ver(u16* version);
EMLIB_EXPORT i16 pl_error_code();
EMLIB_EXPORT rs_bool pl_error_message(i16 err_code, char* msg);
EMLIB_EXPORT rs_bool pv_error_init_rept();
EMLIB_EXPORT rs_bool pv_error_uninit_rept();

// --- camera table, open and close -------------------------------------------------
EMLIB_EXPORT rs_bool pl_cam_get_total(i16* totl_cams);
EMLIB_EXPORT rs_bool pl_cam_get_name(i16 cam_num, char* camera_name);
EMLIB_EXPORT rs_bool pl_cam_open(char* camera_name, i16* hcam, i16 o_mode);
EMLIB_EXPORT rs_bool pl_cam_close(i16 hcam);
EMLIB_EXPORT rs_bool pl_cam_check(i16 hcam);
EMLIB_EXPORT rs_bool pv_cam_init_comm();
EMLIB_EXPORT rs_bool pv_cam_uninit_comm();
EMLIB_EXPORT rs_bool pv_cam_init_cfg();
EMLIB_EXPORT rs_bool pv_cam_uninit_cfg();
EMLIB_EXPORT rs_bool pv_cam_get_dev_handle(i16 hcam, i16* dev_handle);
EMLIB_EXPORT rs_bool pv_cam_get_type(i16 hcam, i16* type);
EMLIB_EXPORT i16 pm_cam_open(char* camera_name);
EMLIB_EXPORT rs_bool pm_cam_post_open_init(i16 dev_handle);
EMLIB_EXPORT rs_bool pm_cam_close(i16 hcam);
EMLIB_EXPORT rs_bool pm_cam_uninit_comm(i16 hcam);

// More error codes of the command, diagnostics and record layers.
enum EmErrorMore : u16 {
    DDI_SYS_ERR_READ_BYTE = 52,
    C0_CANT_WRIT_TIMEOUT = 122,
    C0_CANT_WRIT_RETRIES = 124,
    C0_NEED_POSITIVE_VAL = 133,
    C0_NO_IMG_DATA = 163,
    C0_CCL_SCRIPT_INVALID = 164,
    C0_WRONG_READ_CLASS = 171,
    C0_WRITE_BYTES_TOO_SML = 172,
    C0_WRITE_BYTES_TOO_LRG = 173,
    C0_READ_BYTES_TOO_SML = 174,
    C0_READ_BYTES_TOO_LRG = 175,
    C0_WRONG_READ_CMD = 176,
    C0_CANT_READ_ID = 192,
    C0_CANT_READ_NAME = 193,
};

// --- camera commands -----------------------------------------------------------------
using ScriptHookFn = void (*)();
EMLIB_EXPORT rs_bool pm_cam_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command,
                                       u8* reply);
EMLIB_EXPORT rs_bool pm_cam_plugin_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command,
                                              u8* reply);
EMLIB_EXPORT rs_bool pv_cam_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command,
                                       u8* reply);
EMLIB_EXPORT rs_bool pm_cam_send_debug(i16 hcam, char* text, u16 reply_bytes, char* reply);
EMLIB_EXPORT rs_bool pv_cam_send_debug(i16 hcam, char* text, u16 reply_bytes, char* reply);
EMLIB_EXPORT rs_bool pm_ddi_cam_pass_through(i16 dev_handle, u16 write_bytes, u8* packet,
                                             u16 read_bytes, u8* reply);
EMLIB_EXPORT rs_bool pm_script_set_hook(ScriptHookFn hook);
EMLIB_EXPORT rs_bool pv_script_set_hook(ScriptHookFn hook);

// --- driver information and diagnostics ----------------------------------------------------
EMLIB_EXPORT rs_bool pl_dd_get_info(i16 hcam, i16 length, char* text);
EMLIB_EXPORT rs_bool pl_dd_get_info_length(i16 hcam, i16* length);
EMLIB_EXPORT rs_bool pl_dd_get_retries(i16 hcam, u16* retries);
EMLIB_EXPORT rs_bool pl_dd_set_retries(i16 hcam, u16 retries);
EMLIB_EXPORT rs_bool pl_dd_get_timeout(i16 hcam, u16* timeout);
EMLIB_EXPORT rs_bool pl_dd_set_timeout(i16 hcam, u16 timeout);
EMLIB_EXPORT rs_bool pl_dd_get_ver(i16 hcam, u16* version);
EMLIB_EXPORT rs_bool pl_ddi_get_ver(u16* version);
EMLIB_EXPORT rs_bool pl_cam_get_diags(i16 hcam);
EMLIB_EXPORT rs_bool pl_subsys_do_diag(i16 hcam, i16 subsystem, u16* result);
EMLIB_EXPORT rs_bool pl_subsys_get_id(i16 hcam, i16 subsystem, u16* part, u8* revision);
EMLIB_EXPORT rs_bool pl_subsys_get_name(i16 hcam, i16 subsystem, char* name);
EMLIB_EXPORT rs_bool pv_cam_get_ccs_mem(i16 hcam, u16* size);
EMLIB_EXPORT rs_bool pv_dd_active(i16 hcam, void* buffer);
EMLIB_EXPORT rs_bool pm_dd_get_info(i16 hcam, i16 length, char* text);
EMLIB_EXPORT rs_bool pm_cam_get_diags(i16 hcam);
EMLIB_EXPORT rs_bool pm_subsys_do_diag(i16 hcam, i16 subsystem, u16* result);
EMLIB_EXPORT rs_bool pm_subsys_get_id(i16 hcam, i16 subsystem, u16* part, u8* revision);
EMLIB_EXPORT rs_bool pm_subsys_get_name(i16 hcam, i16 subsystem, char* name);
EMLIB_EXPORT rs_bool pm_cam_get_ccs_mem(i16 hcam, u16* size);
EMLIB_EXPORT rs_bool pm_dd_active(i16 hcam, void* buffer);

// --- camera records ----------------------------------------------------------------------
EMLIB_EXPORT rs_bool pv_cam_init_scr_struct(void* entry);
EMLIB_EXPORT rs_bool pv_cam_get_reads(i16 hcam);
EMLIB_EXPORT rs_bool pv_cam_do_reads(i16 hcam);
EMLIB_EXPORT rs_bool pv_cam_get_rws(i16 hcam);
EMLIB_EXPORT rs_bool pv_cam_set_reads_valid(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_cam_get_reads_valid(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pv_cam_set_rws_valid(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_cam_get_rws_valid(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pm_cam_get_reads(i16 hcam);
EMLIB_EXPORT rs_bool pm_cam_get_capabilities(i16 hcam);
EMLIB_EXPORT rs_bool pm_cam_get_io_reads(i16 hcam);
EMLIB_EXPORT rs_bool pm_cam_get_fast_exp_reads(i16 hcam);
EMLIB_EXPORT rs_bool pm_cam_get_rws(i16 hcam);
EMLIB_EXPORT rs_bool pv_cam_set_pmode_capabilities(i16 hcam);
EMLIB_EXPORT rs_bool pv_cam_set_timingMode_capabilities(i16 hcam);

// --- parameter cache and default speed -----------------------------------------------------
EMLIB_EXPORT rs_bool pm_init_parameter_cache(i16 hcam);
EMLIB_EXPORT rs_bool pm_cached_param_dirty(i16 hcam, u16 kind, u16 index);
EMLIB_EXPORT void pm_get_cached_parameter(i16 hcam, u16 kind, u16 index, void* value);
EMLIB_EXPORT void pm_set_cached_parameter(i16 hcam, u16 kind, u16 index, const void* value);
EMLIB_EXPORT rs_bool pm_shtr_get_open_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pm_shtr_get_close_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pm_exp_get_res(i16 hcam, u16 index, u32* resolution);
EMLIB_EXPORT i16 pm_get_default_speed(i16 hcam);
EMLIB_EXPORT rs_bool pv_exp_set_script(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_exp_get_script(i16 hcam, u16* value);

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

// ============================================================================
// Parameters: CCD, shutter, I/O ports, speed table, exposure services, the
// generic parameter access and its enumerations, frame-function calls.
// ============================================================================

// Error codes of the parameter layers.
enum EmParamError : u16 {
    C2_FAILED_TO_SET_VALUE = 2003,
    C2_NULL_POINTER = 2006,
    C2_FRAME_XFER_ILLEGAL = 2007,
    C2_MPP_MODE_ILLEGAL = 2009,
    C2_CLEAR_MODE_INVALID = 2011,
    C2_SPEED_INVALID = 2012,
    C2_SPEED_OUT_OF_RANGE = 2013,
    C2_CANT_SET_ADC_OFFSET = 2014,
    C2_BAD_CONTROLLER = 2015,
    C2_NOT_AVAILABLE = 2016,
    C2_FAILED_TO_GET_VALUE = 2017,
    C2_PARAMETER_INVALID = 2018,
    C2_ATTRIBUTE_INVALID = 2019,
    C2_INDEX_OUT_OF_RANGE = 2020,
    C2_NOT_INPUT = 2021,
    C2_IO_TYPE_INVALID = 2022,
    C2_ADDR_OUT_OF_RANGE = 2023,
    C2_ACCESS_ATTR_INVALID = 2024,
    C2_CANT_SET_PARAMETER = 2025,
    C2_IO_DIRECTION_INVALID = 2026,
    C2_NO_ALPHA_SER_NUM = 2027,
    C2_CANT_OVERSCAN = 2028,
    C2_CANT_SET_GAIN_MULT = 2029,
    C2_GAIN_MULT_ENABLE_FIXED = 2033,  // no row in the message table
    C3_FAILED_TO_SET_VALUE = 3020,
    C3_BAD_CONTROLLER = 3023,
    C3_EXP_RES_OUT_OF_RANGE = 3035,
    C3_EXP_RES_UNAVAILABLE = 3036,
    C3_IO_STATE_OUT_OF_RANGE = 3039,
};

// Parameter ids: type code in bits 24-31, class in 16-23, number in 0-15.
enum ParamId : u32 {
    PRM_DD_INFO_LENGTH = 0x01000001,
    PRM_DD_VERSION = 0x06000002,
    PRM_DD_RETRIES = 0x06000003,
    PRM_DD_TIMEOUT = 0x06000004,
    PRM_DD_INFO = 0x0D000005,
    PRM_PREMASK = 0x06020035,
    PRM_POSTMASK = 0x06020036,
    PRM_PRESCAN = 0x06020037,
    PRM_POSTSCAN = 0x06020038,
    PRM_PAR_SIZE = 0x06020039,
    PRM_SER_SIZE = 0x0602003A,
    PRM_PIX_SER_SIZE = 0x0602003E,
    PRM_PIX_PAR_SIZE = 0x0602003F,
    PRM_CLEAR_CYCLES = 0x06020061,
    PRM_CHIP_NAME = 0x0D020081,
    PRM_ADC_OFFSET = 0x010200C3,
    PRM_COOLING_MODE = 0x090200D6,
    PRM_TIMING_MODE = 0x090200D9,
    PRM_MPP_CAPABLE = 0x090200E0,
    PRM_READOUT_PORT = 0x090200F7,
    PRM_PIX_PAR_DIST = 0x060201F4,
    PRM_PIX_SER_DIST = 0x060201F5,
    PRM_PREAMP_DELAY = 0x060201F6,
    PRM_PREFLASH = 0x060201F7,
    PRM_COLOR_MODE = 0x090201F8,
    PRM_SUMMING_WELL = 0x0B0201F9,
    PRM_FWELL_CAPACITY = 0x070201FA,
    PRM_PREAMP_OFF_CONTROL = 0x070201FB,
    PRM_SERIAL_NUM = 0x060201FC,
    PRM_FRAME_CAPABLE = 0x0B0201FD,
    PRM_CCS_STATUS = 0x010201FE,
    PRM_BIT_DEPTH = 0x010201FF,
    PRM_GAIN_INDEX = 0x01020200,
    PRM_SPDTAB_INDEX = 0x01020201,
    PRM_PIX_TIME = 0x06020204,
    PRM_SHTR_CLOSE_DELAY = 0x06020207,
    PRM_SHTR_OPEN_DELAY = 0x06020208,
    PRM_SHTR_OPEN_MODE = 0x09020209,
    PRM_SHTR_STATUS = 0x0902020A,
    PRM_CLEAR_MODE = 0x0902020B,
    PRM_PMODE = 0x0902020C,
    PRM_TEMP = 0x0102020D,
    PRM_TEMP_SETPOINT = 0x0102020E,
    PRM_IO_ADDR = 0x0602020F,
    PRM_IO_TYPE = 0x09020210,
    PRM_IO_DIRECTION = 0x09020211,
    PRM_IO_STATE = 0x04020212,
    PRM_IO_BITDEPTH = 0x06020213,
    PRM_CAM_FW_VERSION = 0x06020214,
    PRM_HEAD_SER_NUM_ALPHA = 0x0D020215,
    PRM_PCI_FW_VERSION = 0x06020216,
    PRM_CAM_FW_VERSION_ALPHA = 0x0D020216,
    PRM_EXPOSURE_MODE = 0x09020217,
    PRM_GAIN_MULT_FACTOR = 0x06020219,
    PRM_ACCUM_CAPABLE = 0x0B02021A,
    PRM_FLASH_DWNLD_CAPABLE = 0x0B02021B,
    PRM_POST_SEQ_CLEAR = 0x0B02021C,
    PRM_GAIN_MULT_ENABLE = 0x0B02021D,
    PRM_EXP_TIME = 0x06030001,
    PRM_EXP_RES = 0x09030002,
    PRM_EXP_MIN_TIME = 0x04030003,
    PRM_EXP_RES_INDEX = 0x06030004,
    PRM_IRQ_MASK = 0x09030005,
    PRM_INT_COUNTS = 0x07030006,
    PRM_INT_CLEAR = 0x0B030007,
    PRM_CONT_SETUP = 0x010300A6,
    PRM_CIRC_BUFFER = 0x0B03012B,
    PRM_ACCUM_FLAG = 0x065D0001,
    PRM_PAIRED_FLAG = 0x065D0002,
    PRM_ACCUM_NUMBER = 0x075D0003,
};

// Type codes of parameter values.
enum ParamType : u16 {
    TYPE_INT16 = 1,
    TYPE_INT32 = 2,
    TYPE_FLOAT64 = 4,
    TYPE_UNS8 = 5,
    TYPE_UNS16 = 6,
    TYPE_UNS32 = 7,
    TYPE_ENUMERATED = 9,
    TYPE_FLAG = 11,
    TYPE_INT8 = 12,
    TYPE_TEXT = 13,
};

// Attributes of a parameter (passed as i16).
enum ParamAttribute : i16 {
    PA_CURRENT = 0,
    PA_COUNT = 1,
    PA_TYPE = 2,
    PA_MIN = 3,
    PA_MAX = 4,
    PA_DEFAULT = 5,
    PA_INCREMENT = 6,
    PA_ACCESS = 7,
    PA_AVAILABLE = 8,
};

// Access codes.
enum ParamAccess : u16 {
    ACCESS_READ_ONLY = 1,
    ACCESS_READ_WRITE = 2,
    ACCESS_CHECK_ONLY = 3,
    ACCESS_WRITE_ONLY = 4,
};

using f64 = double;
// The generic attribute readers' signature.
using ParamReader = rs_bool (*)(i16 hcam, i16 attribute, void* value);

// --- CCD ---------------------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_ccd_get_chip_name(i16 hcam, char* name);
EMLIB_EXPORT rs_bool pl_ccd_get_color_mode(i16 hcam, u16* mode);
EMLIB_EXPORT rs_bool pl_ccd_get_cooling_mode(i16 hcam, i16* mode);
EMLIB_EXPORT rs_bool pl_ccd_get_frame_capable(i16 hcam, u16* capable);
EMLIB_EXPORT rs_bool pl_ccd_get_fwell_capacity(i16 hcam, u32* capacity);
EMLIB_EXPORT rs_bool pl_ccd_get_mpp_capable(i16 hcam, i16* mpp);
EMLIB_EXPORT rs_bool pl_ccd_get_preamp_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pl_ccd_get_preflash(i16 hcam, u16* preflash);
EMLIB_EXPORT rs_bool pl_ccd_get_serial_num(i16 hcam, u16* serial);
EMLIB_EXPORT rs_bool pl_ccd_get_summing_well(i16 hcam, i16* present);
EMLIB_EXPORT rs_bool pl_ccd_get_pix_par_dist(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_pix_par_size(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_pix_ser_dist(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_pix_ser_size(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_tmp_range(i16 hcam, i16* upper, i16* lower);
EMLIB_EXPORT rs_bool pv_ccd_get_accum_capable(i16 hcam, u16* capable);
EMLIB_EXPORT rs_bool pl_ccd_get_premask(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_prescan(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_postmask(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_postscan(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_par_size(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_ser_size(i16 hcam, u16* value);
EMLIB_EXPORT rs_bool pl_ccd_get_clear_mode(i16 hcam, i16* mode);
EMLIB_EXPORT rs_bool pl_ccd_get_pmode(i16 hcam, i16* mode);
EMLIB_EXPORT rs_bool pl_ccd_get_preamp_off_control(i16 hcam, u32* value);
EMLIB_EXPORT rs_bool pl_ccd_get_tmp(i16 hcam, i16* temperature);
EMLIB_EXPORT rs_bool pl_ccd_get_tmp_setpoint(i16 hcam, i16* setpoint);
EMLIB_EXPORT rs_bool pl_ccd_get_clear_cycles(i16 hcam, u16* cycles);
EMLIB_EXPORT rs_bool pl_ccd_get_adc_offset(i16 hcam, i16* offset);
EMLIB_EXPORT rs_bool pl_ccs_get_status(i16 hcam, i16* status);
EMLIB_EXPORT rs_bool pv_ccd_get_head_ser_num_alpha(i16 hcam, char* text, u32* length);
EMLIB_EXPORT rs_bool pv_cam_get_head_fw_version_alpha(i16 hcam, char* text, u32* length);
EMLIB_EXPORT rs_bool pm_ccd_get_gain_mult_factor(i16 hcam, u16* factor);
EMLIB_EXPORT rs_bool pm_ccd_get_max_gain_mult_factor(i16 hcam, u16* factor);
EMLIB_EXPORT rs_bool pm_ccd_get_readout_port(i16 hcam, u16* port);
EMLIB_EXPORT rs_bool pl_ccd_set_clear_mode(i16 hcam, i16 mode);
EMLIB_EXPORT rs_bool pl_ccd_set_pmode(i16 hcam, i16 mode);
EMLIB_EXPORT rs_bool pl_ccd_set_preamp_off_control(i16 hcam, u32 value);
EMLIB_EXPORT rs_bool pl_ccd_set_clear_cycles(i16 hcam, u16 cycles);
EMLIB_EXPORT rs_bool pl_ccd_set_tmp_setpoint(i16 hcam, i16 setpoint);
EMLIB_EXPORT rs_bool pl_ccd_set_adc_offset(i16 hcam, i16 offset);
EMLIB_EXPORT rs_bool pl_ccd_set_readout_port(i16 hcam, i16 port);
EMLIB_EXPORT rs_bool pm_set_readout_port(i16 hcam, i16 port);
EMLIB_EXPORT rs_bool pm_ccd_set_gain_mult_factor(i16 hcam, u16 factor);
EMLIB_EXPORT rs_bool pv_ccd_set_premask(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_prescan(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_postmask(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_postscan(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_par_size(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_ser_size(i16 hcam, u16 value);

// --- shutter ------------------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_shtr_get_open_mode(i16 hcam, i16* mode);
EMLIB_EXPORT rs_bool pl_shtr_set_open_mode(i16 hcam, i16 mode);
EMLIB_EXPORT rs_bool pl_shtr_get_open_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pl_shtr_set_open_dly(i16 hcam, u16 delay);
EMLIB_EXPORT rs_bool pl_shtr_get_close_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pl_shtr_set_close_dly(i16 hcam, u16 delay);
EMLIB_EXPORT rs_bool pl_shtr_get_status(i16 hcam, i16* status);
EMLIB_EXPORT rs_bool pm_shtr_set_open_dly(i16 hcam, u16 delay);
EMLIB_EXPORT rs_bool pm_shtr_set_close_dly(i16 hcam, u16 delay);
EMLIB_EXPORT rs_bool pm_shtr_get_status(i16 hcam, i16* status);

// --- I/O ports ----------------------------------------------------------------------------
EMLIB_EXPORT rs_bool pv_io_get_bitdepth(i16 hcam, u16 address, u16* depth);
EMLIB_EXPORT rs_bool pv_io_get_dir_attr(i16 hcam, u16 address, u16* attribute);
EMLIB_EXPORT rs_bool pv_io_get_direction(i16 hcam, u16 address, u32* direction);
EMLIB_EXPORT rs_bool pv_io_get_type(i16 hcam, u16 address, u32* type);
EMLIB_EXPORT rs_bool pv_io_get_min_state(i16 hcam, u16 address, f64* state);
EMLIB_EXPORT rs_bool pv_io_get_max_state(i16 hcam, u16 address, f64* state);
EMLIB_EXPORT rs_bool pv_io_get_current_state(i16 hcam, u16 address, f64* state);
// Writes the address of the camera's I/O script-control block.
EMLIB_EXPORT rs_bool pv_io_get_headers(i16 hcam, void** block);
EMLIB_EXPORT rs_bool pm_io_get_bitdepth(i16 hcam, u16 address, u16* depth);
EMLIB_EXPORT rs_bool pm_io_get_dir_attr(i16 hcam, u16 address, u16* attribute);
EMLIB_EXPORT rs_bool pm_io_get_direction(i16 hcam, u16 address, u32* direction);
EMLIB_EXPORT rs_bool pm_io_get_type(i16 hcam, u16 address, u32* type);
EMLIB_EXPORT rs_bool pm_io_get_min_state(i16 hcam, u16 address, f64* state);
EMLIB_EXPORT rs_bool pm_io_get_max_state(i16 hcam, u16 address, f64* state);
EMLIB_EXPORT rs_bool pm_io_get_current_state(i16 hcam, u16 address, f64* state);
EMLIB_EXPORT rs_bool pm_io_get_headers(i16 hcam, void** block);

// --- readout speed table ---------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_spdtab_get_entries(i16 hcam, i16* entries);
EMLIB_EXPORT rs_bool pl_spdtab_get_num(i16 hcam, i16* entry);
EMLIB_EXPORT rs_bool pl_spdtab_set_num(i16 hcam, i16 entry);
EMLIB_EXPORT rs_bool pl_spdtab_get_bits(i16 hcam, i16* bits);
EMLIB_EXPORT rs_bool pl_spdtab_get_time(i16 hcam, u16* pixel_time);
EMLIB_EXPORT rs_bool pl_spdtab_get_port(i16 hcam, i16* port);
EMLIB_EXPORT rs_bool pl_spdtab_get_port_total(i16 hcam, i16* ports);
EMLIB_EXPORT rs_bool pl_spdtab_get_gain(i16 hcam, i16* gain);
EMLIB_EXPORT rs_bool pl_spdtab_get_max_gain(i16 hcam, i16* gain);
EMLIB_EXPORT rs_bool pl_spdtab_set_gain(i16 hcam, i16 gain);
EMLIB_EXPORT rs_bool pm_spdtab_get_num(i16 hcam, i16* entry);
EMLIB_EXPORT rs_bool pm_spdtab_set_num(i16 hcam, i16 entry);
EMLIB_EXPORT rs_bool pm_spdtab_get_bits(i16 hcam, i16* bits);
EMLIB_EXPORT rs_bool pm_spdtab_get_time(i16 hcam, u16* pixel_time);
EMLIB_EXPORT rs_bool pm_spdtab_get_port(i16 hcam, i16* port);
EMLIB_EXPORT rs_bool pm_spdtab_get_port_total(i16 hcam, i16* ports);
EMLIB_EXPORT rs_bool pm_spdtab_get_gain(i16 hcam, i16* gain);
EMLIB_EXPORT rs_bool pm_spdtab_get_max_gain(i16 hcam, i16* gain);
EMLIB_EXPORT rs_bool pm_spdtab_set_gain(i16 hcam, i16 gain);

// --- exposure services -------------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_exp_get_time_seq(i16 hcam, u16* time);
EMLIB_EXPORT rs_bool pl_exp_set_time_seq(i16 hcam, u16 time);
EMLIB_EXPORT rs_bool pv_exp_get_res(i16 hcam, u16 index, u32* resolution);
EMLIB_EXPORT rs_bool pv_exp_clear_ints(i16 hcam);
EMLIB_EXPORT rs_bool pv_exp_get_ints(i16 hcam, u32* counts);
EMLIB_EXPORT rs_bool pv_exp_enable_ints(i16 hcam, i16 mask);
EMLIB_EXPORT rs_bool pv_exp_set_no_readout_timeout(i16 hcam);
EMLIB_EXPORT rs_bool pv_exp_reset_no_readout_timeout(i16 hcam);

// --- generic parameter access ------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_get_param(i16 hcam, u32 param_id, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_param(i16 hcam, u32 param_id, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pl_set_param(i16 hcam, u32 param_id, void* value);
EMLIB_EXPORT rs_bool pv_set_param(i16 hcam, u32 param_id, void* value);
EMLIB_EXPORT rs_bool pm_set_param(i16 hcam, u32 param_id, void* value);
EMLIB_EXPORT rs_bool pm_set_exp_res_index(i16 hcam, u16 index);
EMLIB_EXPORT rs_bool pm_set_io_addr(i16 hcam, u16 address);
EMLIB_EXPORT rs_bool pm_set_io_state(i16 hcam, f64 state);
EMLIB_EXPORT rs_bool pm_set_io_direction(i16 hcam, u32 direction);
EMLIB_EXPORT rs_bool pm_set_gain_mult_enable(i16 hcam, u16 enable);
// The attribute readers, one per parameter.
EMLIB_EXPORT rs_bool pm_get_dd_info_length(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_dd_version(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_dd_retries(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_dd_timeout(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_dd_info(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_premask(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_postmask(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_prescan(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_postscan(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_par_size(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_ser_size(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_pix_ser_size(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_pix_par_size(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_clear_cycles(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_chip_name(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_adc_offset(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_cooling_mode(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_mpp_capable(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_readout_port(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_pix_par_dist(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_pix_ser_dist(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_preamp_delay(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_preflash(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_color_mode(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_summing_well(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_fwell_capacity(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_preamp_off_control(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_serial_num(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_frame_capable(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_ccs_status(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_bit_depth(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_gain_index(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_spdtab_index(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_pix_time(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_shtr_close_delay(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_shtr_open_delay(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_shtr_open_mode(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_shtr_status(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_clear_mode(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_pmode(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_temp(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_temp_setpoint(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_io_addr(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_io_type(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_io_direction(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_io_state(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_io_bitdepth(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_cam_fw_version(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_head_ser_num_alpha(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_pci_fw_version(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_cam_fw_version_alpha(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_exposure_mode(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_gain_mult_factor(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_accum_capable(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_flash_dwnld_capable(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_gain_mult_enable(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_exp_time(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_exp_res(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_exp_min_time(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_exp_res_index(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_irq_mask(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pv_get_int_counts(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_circ_buffer(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_accum_flag(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_paired_flag(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pm_get_accum_number(i16 hcam, i16 attribute, void* value);
// The interrupt-clear reader takes no camera.
EMLIB_EXPORT rs_bool pv_get_int_clear(i16 attribute, void* value);

// --- enumerations -----------------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text,
                                       u32 length);
EMLIB_EXPORT rs_bool pl_enum_str_length(i16 hcam, u32 param_id, u32 index, u32* length);
EMLIB_EXPORT rs_bool pv_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text,
                                       u32 length);
EMLIB_EXPORT rs_bool pm_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text,
                                       u32 length);
EMLIB_EXPORT rs_bool pm_enum_str_length(i16 hcam, u32 param_id, u32 index, u32* length);
EMLIB_EXPORT rs_bool pv_get_enum_string(u32 param_id, i32 value, u32 length, char* text,
                                        u32* text_length);

// --- frame-function plug-in ---------------------------------------------------------------------
EMLIB_EXPORT u16 t_pl_lumbra_get_accum_capable(i16 hcam, u16* capable);
EMLIB_EXPORT u16 t_pl_lumbra_set_paired_mode(i16 hcam, u16 mode);
EMLIB_EXPORT u16 t_pl_lumbra_get_paired_mode(i16 hcam, u16* mode);
EMLIB_EXPORT u16 t_pl_lumbra_set_accum_mode(i16 hcam, u16 mode);
EMLIB_EXPORT u16 t_pl_lumbra_get_accum_mode(i16 hcam, u16* mode);
EMLIB_EXPORT u16 t_pl_lumbra_set_accum_num(i16 hcam, u16 count);
EMLIB_EXPORT u16 t_pl_lumbra_get_accum_num(i16 hcam, u16* count);

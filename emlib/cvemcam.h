// The public interface of the EM camera library CvEMCam: start and stop,
// error codes and messages, the camera table, open and close.
//
// Every function returns a 16-bit boolean (1 success, 0 failure) unless it
// says otherwise; the reason of a failure is the process-wide error code read
// with pl_error_code. A camera handle is the camera's index in the table.
#pragma once

#include <cstdint>

#ifndef EMLIB_EXPORT
// C linkage exports plain names and rules out overloads, so each exported function needs a name of
// its own. Default visibility keeps the symbol exported when the library is built with hidden
// visibility. The surrounding #ifndef lets a build supply its own definition.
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
    // Serial values describe columns and parallel values rows. The binning is the number of CCD
    // columns or rows summed into one pixel, so 100 columns with sbin 2 give 50 pixels per row.
    u16 s1, s2, sbin;
    u16 p1, p2, pbin;
};
// Six 2-byte fields without padding. Callers pass whole arrays of this type across the C
// interface, so a new or wider field would shift every region after the first for programs already
// built.
static_assert(sizeof(rgn_type) == 12);

// Length of one camera name slot, and of a message buffer.
inline constexpr int CAM_NAME_LEN = 32;
// Counts the terminator, which leaves 254 characters of text. pl_error_message zero-fills the
// whole length even for a short text, so the caller's buffer must really have 255 bytes.
inline constexpr int ERROR_MSG_LEN = 255;

// Error codes the public layer raises itself.
enum EmError : u16 {
    // The codes are u16 here while pl_error_code returns i16, so a new code must stay at or below
    // 32767 to compare equal. The largest in this header is 32010.
    C0_INVALID_HANDLE = 116,
    // Also given when another running process holds the camera, since the open marks are shared
    // between processes. Once that process has ended, the next start finds the camera free.
    C0_CAM_ALREADY_OPEN = 117,
    // The valid indices run from 0 to the camera count less one: with three cameras, -1 and 3 both
    // give this code.
    C0_CAM_NAME_OUT_OF_RNG = 128,
    // The whole name must match, including case: "cvemfwcam00" does not find "CvEMFWCam00".
    C0_CAM_NAME_NOT_FOUND = 129,
    C0_NULL_POINTER = 135,
    // The mode is tested before the name, so an unknown name together with mode 1 gives this code
    // and not 129.
    C0_OPEN_MODE_UNAVAIL = 170,
    C0_CNTRL_CREATE_FAILED = 183,
    C0_BAD_CONTROLLER = 182,
    C0_DEV_HANDLE_UNAVAIL = 194,
    // While the library is not started, pl_error_code answers this whatever code was stored last.
    C0_KELBO_NOT_INITED = 195,
    // The second start is refused and the first stays in force, so one pl_kelbo_uninit still ends
    // it.
    C2_KELBO_ALREADY_INITED = 2001,
    // Stored by a stop without a start. pl_error_code does not show it, as it answers 195 in that
    // state.
    C2_KELBO_NOT_INITED = 2002,
    C31_MEMALLOC_FAILED = 31001,
};

// Open modes: exclusive is the only one.
inline constexpr i16 OPEN_EXCLUSIVE = 0;

// --- lifecycle and errors ------------------------------------------------------
EMLIB_EXPORT rs_bool pl_kelbo_init();
// Succeeds with one of this process's cameras still open, but leaves its open mark set: after a
// new start the camera answers 117 until pl_cam_close clears the mark. With a camera held by
// another process the result is 0, yet the library can be started again.
EMLIB_EXPORT rs_bool pl_kelbo_uninit();
// Can be called before the start, and its answer changes with it: the tests expect 0x0277 before
// and 0x0191 after.
EMLIB_EXPORT rs_bool pl_kelbo_get_ver(u16* version);
// Returns the code itself, not a success flag. Reading does not clear it, so two reads in a row
// agree. A successful pl_kelbo_init sets it to 0.
EMLIB_EXPORT i16 pl_error_code();
// A code without a table row gives 0 and the text "Unknown error", so the buffer is usable either
// way. A null msg gives 0. For example 2030 has a row and returns 1, while 2031 has none and
// returns 0.
EMLIB_EXPORT rs_bool pl_error_message(i16 err_code, char* msg);
EMLIB_EXPORT rs_bool pv_error_init_rept();
EMLIB_EXPORT rs_bool pv_error_uninit_rept();

// --- camera table, open and close -------------------------------------------------
EMLIB_EXPORT rs_bool pl_cam_get_total(i16* totl_cams);
// camera_name needs room for the full CAM_NAME_LEN of 32 bytes, however short the name, because
// the last byte of the slot is written as zero. A null pointer fails with C0_NULL_POINTER.
EMLIB_EXPORT rs_bool pl_cam_get_name(i16 cam_num, char* camera_name);
// On success hcam receives the table index, so the first camera gets handle 0: a handle of 0 is
// valid and must not be read as failure. When the camera is already open, hcam keeps its old
// value. The name parameter is not const, so C++ callers need a char array and not a string
// literal.
EMLIB_EXPORT rs_bool pl_cam_open(char* camera_name, i16* hcam, i16 o_mode);
// A second close of the same handle fails with C0_INVALID_HANDLE. For a camera left open across a
// stop and a new start the device layer's close fails, but the open mark is cleared all the same,
// and the camera can then be opened again.
EMLIB_EXPORT rs_bool pl_cam_close(i16 hcam);
// Asks whether the handle is open, not merely in range: with two cameras and only the first open,
// 0 passes while 1, 2 and -1 fail.
EMLIB_EXPORT rs_bool pl_cam_check(i16 hcam);
EMLIB_EXPORT rs_bool pv_cam_init_comm();
EMLIB_EXPORT rs_bool pv_cam_uninit_comm();
EMLIB_EXPORT rs_bool pv_cam_init_cfg();
EMLIB_EXPORT rs_bool pv_cam_uninit_cfg();
// Translates a camera handle into the device layer's handle. Calls that take dev_handle, such as
// pm_ddi_cam_pass_through and pv_bridge_command, need this value. The two may be equal, as both
// are 0 for a single camera, but they are separate numberings.
EMLIB_EXPORT rs_bool pv_cam_get_dev_handle(i16 hcam, i16* dev_handle);
EMLIB_EXPORT rs_bool pv_cam_get_type(i16 hcam, i16* type);
EMLIB_EXPORT i16 pm_cam_open(char* camera_name);
EMLIB_EXPORT rs_bool pm_cam_post_open_init(i16 dev_handle);
EMLIB_EXPORT rs_bool pm_cam_close(i16 hcam);
EMLIB_EXPORT rs_bool pm_cam_uninit_comm(i16 hcam);

// More error codes of the command, diagnostics and record layers.
enum EmErrorMore : u16 {
    // All the error enumerations feed one process-wide code, so a value may appear in only one of
    // them. Dividing a code by 1000 gives the number in its prefix: 4001 belongs to C04, 29001 to
    // C29, and the values below 1000 are the C0 and DDI codes.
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
    C0_NOT_INITIALIZED = 196,
};

// --- camera commands -----------------------------------------------------------------
struct ScriptCameraInfo;
// The readout-script hook: called with the camera's device handle, the
// sequence's exposure count, regions, exposure mode and time, the pixel
// count to fill and the camera information; answers an error code, 0 for
// success.
using ScriptHookFn = u16 (*)(u16 dev_handle, u16 exp_total, u16 rgn_total, rgn_type* rgn_array,
                             i16 exp_mode, u32 exposure_time, u32* pixels, ScriptCameraInfo* info);
// The reply's length is not passed, so the caller has to know how many bytes the command answers
// and provide at least that many.
EMLIB_EXPORT rs_bool pm_cam_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command,
                                       u8* reply);
EMLIB_EXPORT rs_bool pm_cam_plugin_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command,
                                              u8* reply);
EMLIB_EXPORT rs_bool pv_cam_write_read(i16 hcam, u8 cmdClass, u16 write_bytes, u8* command,
                                       u8* reply);
EMLIB_EXPORT rs_bool pm_cam_send_debug(i16 hcam, char* text, u16 reply_bytes, char* reply);
EMLIB_EXPORT rs_bool pv_cam_send_debug(i16 hcam, char* text, u16 reply_bytes, char* reply);
// Unlike the write-read calls above, this one takes a device handle and states the reply length
// explicitly.
EMLIB_EXPORT rs_bool pm_ddi_cam_pass_through(i16 dev_handle, u16 write_bytes, u8* packet,
                                             u16 read_bytes, u8* reply);
// The hook answers 0 for success, the reverse of rs_bool, so a hook that returns 1 reports error
// code 1. It is set without a camera, which is why each call tells it the device handle.
EMLIB_EXPORT rs_bool pm_script_set_hook(ScriptHookFn hook);
EMLIB_EXPORT rs_bool pv_script_set_hook(ScriptHookFn hook);

// --- driver information and diagnostics ----------------------------------------------------
EMLIB_EXPORT rs_bool pl_dd_get_info(i16 hcam, i16 length, char* text);
// The length has the same i16 type as the length parameter of pl_dd_get_info, so a caller can ask
// for it first and size the text buffer from it.
EMLIB_EXPORT rs_bool pl_dd_get_info_length(i16 hcam, i16* length);
EMLIB_EXPORT rs_bool pl_dd_get_retries(i16 hcam, u16* retries);
EMLIB_EXPORT rs_bool pl_dd_set_retries(i16 hcam, u16 retries);
EMLIB_EXPORT rs_bool pl_dd_get_timeout(i16 hcam, u16* timeout);
EMLIB_EXPORT rs_bool pl_dd_set_timeout(i16 hcam, u16 timeout);
EMLIB_EXPORT rs_bool pl_dd_get_ver(i16 hcam, u16* version);
// Takes no camera handle, unlike pl_dd_get_ver: its version does not belong to one camera.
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
// Returns nothing, so a caller cannot learn of a failure here. The type is not passed either:
// value must point to storage that fits the parameter named by kind and index.
EMLIB_EXPORT void pm_get_cached_parameter(i16 hcam, u16 kind, u16 index, void* value);
// As with the read, the width of value follows from kind alone, so a pointer to the wrong type
// would be copied without notice.
EMLIB_EXPORT void pm_set_cached_parameter(i16 hcam, u16 kind, u16 index, const void* value);
EMLIB_EXPORT rs_bool pm_shtr_get_open_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pm_shtr_get_close_dly(i16 hcam, u16* delay);
// The index picks one of the camera's exposure resolutions. C3_EXP_RES_OUT_OF_RANGE is the code
// whose message reports an index that does not exist.
EMLIB_EXPORT rs_bool pm_exp_get_res(i16 hcam, u16 index, u32* resolution);
// Returns the speed itself, not a success flag, so the result must not be tested as a boolean.
EMLIB_EXPORT i16 pm_get_default_speed(i16 hcam);
EMLIB_EXPORT rs_bool pv_exp_set_script(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_exp_get_script(i16 hcam, u16* value);

// ============================================================================
// Parameters: CCD, shutter, I/O ports, speed table, exposure services, the
// generic parameter access and its enumerations, frame-function calls.
// ============================================================================

// Error codes of the parameter layers.
enum EmParamError : u16 {
    // Some failures have a code per layer: a value that could not be set is 2003 or 3020, and a
    // bad controller is 182, 2015 or 3023. Code that tests for a kind of failure has to consider
    // each of them.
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
    // A real row of the message table, whose text is just "C2_END", so asking for its message
    // succeeds.
    C2_END = 2030,
    C2_CANT_SET_SPEED = 2032,          // no row in the message table
    C2_GAIN_MULT_ENABLE_FIXED = 2033,  // no row in the message table
    C3_FAILED_TO_SET_VALUE = 3020,
    C3_BAD_CONTROLLER = 3023,
    C3_EXP_RES_OUT_OF_RANGE = 3035,
    C3_EXP_RES_UNAVAILABLE = 3036,
    C3_IO_STATE_OUT_OF_RANGE = 3039,
};

// Parameter ids: type code in bits 24-31, class in 16-23, number in 0-15.
enum ParamId : u32 {
    // Worked example: 0x01000001 has type code 1 (TYPE_INT16), class 0 and number 1.
    PRM_DD_INFO_LENGTH = 0x01000001,
    PRM_DD_VERSION = 0x06000002,
    PRM_DD_RETRIES = 0x06000003,
    PRM_DD_TIMEOUT = 0x06000004,
    // The top byte 0x0D is 13, TYPE_TEXT: the value is a character buffer and not a number.
    PRM_DD_INFO = 0x0D000005,
    // The ids of class 2 start here: 0x06020035 is type 6 (TYPE_UNS16), class 2, number 0x35.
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
    // The top byte 9 marks an enumerated parameter, whose choices are read with pl_get_enum_param.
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
    // The top byte 4 is TYPE_FLOAT64, so the value pointer must lead to a double, even for a port
    // with only two states.
    PRM_IO_STATE = 0x04020212,
    PRM_IO_BITDEPTH = 0x06020213,
    PRM_CAM_FW_VERSION = 0x06020214,
    PRM_HEAD_SER_NUM_ALPHA = 0x0D020215,
    PRM_PCI_FW_VERSION = 0x06020216,
    // Shares class 2 and number 0x0216 with PRM_PCI_FW_VERSION and differs only in the type byte,
    // 0x0D against 0x06. A lookup must therefore compare the whole id: masking off the type would
    // mix the two up.
    PRM_CAM_FW_VERSION_ALPHA = 0x0D020216,
    PRM_EXPOSURE_MODE = 0x09020217,
    PRM_GAIN_MULT_FACTOR = 0x06020219,
    PRM_ACCUM_CAPABLE = 0x0B02021A,
    PRM_FLASH_DWNLD_CAPABLE = 0x0B02021B,
    PRM_POST_SEQ_CLEAR = 0x0B02021C,
    PRM_GAIN_MULT_ENABLE = 0x0B02021D,
    // Class 3 starts here. Its number 1 also occurs in classes 0 and 0x5D, so a number means
    // nothing without its class.
    PRM_EXP_TIME = 0x06030001,
    PRM_EXP_RES = 0x09030002,
    PRM_EXP_MIN_TIME = 0x04030003,
    PRM_EXP_RES_INDEX = 0x06030004,
    PRM_IRQ_MASK = 0x09030005,
    // The top byte 7 is TYPE_UNS32, which agrees with the u32 counts of pv_exp_get_ints.
    PRM_INT_COUNTS = 0x07030006,
    PRM_INT_CLEAR = 0x0B030007,
    PRM_CONT_SETUP = 0x010300A6,
    PRM_CIRC_BUFFER = 0x0B03012B,
    // The ids from here on form a class of their own, 0x5D. The two flags are TYPE_UNS16, while
    // PRM_ACCUM_NUMBER has type byte 7, TYPE_UNS32.
    PRM_ACCUM_FLAG = 0x065D0001,
    PRM_PAIRED_FLAG = 0x065D0002,
    PRM_ACCUM_NUMBER = 0x075D0003,
};

// Type codes of parameter values.
enum ParamType : u16 {
    // These are the codes found in the top byte of a ParamId: PRM_TEMP is 0x0102020D, and shifting
    // it right by 24 bits gives 1, TYPE_INT16. The codes have gaps (3, 8 and 10 are not named), so
    // they cannot serve as a dense index.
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
    // Selects what a reader puts into its untyped value. For the current value the type byte of
    // the id tells which storage the caller must provide.
    PA_CURRENT = 0,
    PA_COUNT = 1,
    PA_TYPE = 2,
    PA_MIN = 3,
    PA_MAX = 4,
    PA_DEFAULT = 5,
    PA_INCREMENT = 6,
    // The answer is one of the ParamAccess codes below.
    PA_ACCESS = 7,
    PA_AVAILABLE = 8,
};

// Access codes.
enum ParamAccess : u16 {
    // The codes start at 1, so a zero is none of them.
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
// Writes two results, the upper limit first and then the lower. Both have the same type, so
// swapped arguments would compile without a warning.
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
// ScriptCameraInfo gives the clear modes as 0 to 5. The mode is used when a readout script is
// generated, so it is best set before the sequence is set up.
EMLIB_EXPORT rs_bool pl_ccd_set_clear_mode(i16 hcam, i16 mode);
EMLIB_EXPORT rs_bool pl_ccd_set_pmode(i16 hcam, i16 mode);
EMLIB_EXPORT rs_bool pl_ccd_set_preamp_off_control(i16 hcam, u32 value);
EMLIB_EXPORT rs_bool pl_ccd_set_clear_cycles(i16 hcam, u16 cycles);
EMLIB_EXPORT rs_bool pl_ccd_set_tmp_setpoint(i16 hcam, i16 setpoint);
EMLIB_EXPORT rs_bool pl_ccd_set_adc_offset(i16 hcam, i16 offset);
EMLIB_EXPORT rs_bool pl_ccd_set_readout_port(i16 hcam, i16 port);
EMLIB_EXPORT rs_bool pm_set_readout_port(i16 hcam, i16 port);
EMLIB_EXPORT rs_bool pm_ccd_set_gain_mult_factor(i16 hcam, u16 factor);
// The six setters from here on change the CCD geometry, the same values the getters above report.
// Cameras driven through the plug-in have matching pi_ setters further down.
EMLIB_EXPORT rs_bool pv_ccd_set_premask(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_prescan(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_postmask(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_postscan(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_par_size(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pv_ccd_set_ser_size(i16 hcam, u16 value);

// --- shutter ------------------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_shtr_get_open_mode(i16 hcam, i16* mode);
// The open modes run from 0 to 3, as noted at ScriptCameraInfo::shutterOpenMode.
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
// The port is chosen by address in each of these calls. That differs from the generic I/O
// parameters, which carry no address and refer to the port chosen through PRM_IO_ADDR.
EMLIB_EXPORT rs_bool pv_io_get_dir_attr(i16 hcam, u16 address, u16* attribute);
EMLIB_EXPORT rs_bool pv_io_get_direction(i16 hcam, u16 address, u32* direction);
EMLIB_EXPORT rs_bool pv_io_get_type(i16 hcam, u16 address, u32* type);
EMLIB_EXPORT rs_bool pv_io_get_min_state(i16 hcam, u16 address, f64* state);
EMLIB_EXPORT rs_bool pv_io_get_max_state(i16 hcam, u16 address, f64* state);
// States are doubles for both kinds of port, so a TTL port and a DAC port can share the same
// calls.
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
// Hands out the address of the camera's own block and not a copy, so a change made through the
// pointer changes the camera's scripted I/O.
EMLIB_EXPORT rs_bool pm_io_get_headers(i16 hcam, void** block);

// --- readout speed table ---------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_spdtab_get_entries(i16 hcam, i16* entries);
// The number of the chosen entry, not the number of entries, which pl_spdtab_get_entries reports.
EMLIB_EXPORT rs_bool pl_spdtab_get_num(i16 hcam, i16* entry);
// Choose the entry first: the bit depth, pixel time, port and gain calls take no entry number and
// so speak of the entry chosen here. Values read before a change must be read again after it.
EMLIB_EXPORT rs_bool pl_spdtab_set_num(i16 hcam, i16 entry);
EMLIB_EXPORT rs_bool pl_spdtab_get_bits(i16 hcam, i16* bits);
EMLIB_EXPORT rs_bool pl_spdtab_get_time(i16 hcam, u16* pixel_time);
EMLIB_EXPORT rs_bool pl_spdtab_get_port(i16 hcam, i16* port);
EMLIB_EXPORT rs_bool pl_spdtab_get_port_total(i16 hcam, i16* ports);
EMLIB_EXPORT rs_bool pl_spdtab_get_gain(i16 hcam, i16* gain);
EMLIB_EXPORT rs_bool pl_spdtab_get_max_gain(i16 hcam, i16* gain);
// pl_spdtab_get_max_gain gives the upper limit for this value. That limit takes no entry number
// either, so ask for it again after changing the entry.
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
// The time is a u16, so 65535 is the longest that can be given here, while pl_exp_setup_seq takes
// a u32 exposure time.
EMLIB_EXPORT rs_bool pl_exp_set_time_seq(i16 hcam, u16 time);
EMLIB_EXPORT rs_bool pv_exp_get_res(i16 hcam, u16 index, u32* resolution);
EMLIB_EXPORT rs_bool pv_exp_clear_ints(i16 hcam);
EMLIB_EXPORT rs_bool pv_exp_get_ints(i16 hcam, u32* counts);
EMLIB_EXPORT rs_bool pv_exp_enable_ints(i16 hcam, i16 mask);
// Paired with pv_exp_reset_no_readout_timeout, which undoes it for the same camera.
EMLIB_EXPORT rs_bool pv_exp_set_no_readout_timeout(i16 hcam);
EMLIB_EXPORT rs_bool pv_exp_reset_no_readout_timeout(i16 hcam);

// --- generic parameter access ------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_get_param(i16 hcam, u32 param_id, i16 attribute, void* value);
// The value is untyped, so nothing checks the caller's storage: it must fit both the id and the
// attribute asked for.
EMLIB_EXPORT rs_bool pm_get_param(i16 hcam, u32 param_id, i16 attribute, void* value);
// The new value is passed by address, too. PRM_CLEAR_CYCLES has type byte 6 and needs a pointer to
// a u16; PRM_IO_STATE has type byte 4 and needs a pointer to a double.
EMLIB_EXPORT rs_bool pl_set_param(i16 hcam, u32 param_id, void* value);
EMLIB_EXPORT rs_bool pv_set_param(i16 hcam, u32 param_id, void* value);
EMLIB_EXPORT rs_bool pm_set_param(i16 hcam, u32 param_id, void* value);
// The typed setters from here on take their value directly. The index is a u16, matching type byte
// 6 of PRM_EXP_RES_INDEX.
EMLIB_EXPORT rs_bool pm_set_exp_res_index(i16 hcam, u16 index);
EMLIB_EXPORT rs_bool pm_set_io_addr(i16 hcam, u16 address);
// Takes no port, so the port has to be chosen beforehand with pm_set_io_addr. The same holds for
// pm_set_io_direction.
EMLIB_EXPORT rs_bool pm_set_io_state(i16 hcam, f64 state);
EMLIB_EXPORT rs_bool pm_set_io_direction(i16 hcam, u32 direction);
EMLIB_EXPORT rs_bool pm_set_gain_mult_enable(i16 hcam, u16 enable);
// The attribute readers, one per parameter.
EMLIB_EXPORT rs_bool pm_get_dd_info_length(i16 hcam, i16 attribute, void* value);
// These readers share the ParamReader signature, so one pointer type can refer to any of them. A
// reader with other parameters would need a call of its own, as pv_get_int_clear does.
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
// Like the other I/O readers it has no address parameter, so its answer concerns the port last
// chosen.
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
// Gives the text length of one entry, from which a caller can size the buffer for
// pl_get_enum_param. Both calls must be given the same id and index.
EMLIB_EXPORT rs_bool pl_enum_str_length(i16 hcam, u32 param_id, u32 index, u32* length);
EMLIB_EXPORT rs_bool pv_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text,
                                       u32 length);
// The index is the entry's position in the list and value is the number that entry stands for. The
// two need not agree, so a position must not be passed on as a parameter value.
EMLIB_EXPORT rs_bool pm_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text,
                                       u32 length);
// Looks the entry up by position, as pm_get_enum_param does, and not by value.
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
// --- readout scripts -----------------------------------------------------------------------
// Error codes of the readout-script generator and the decoder.
enum EmScriptError : u16 {
    // The numbers run from 32000 to 32010 without 32002, which the message table already uses for
    // CCL_SCRIPT_IS_NOT_VALID. A new code must not fill that gap.
    C32_SCRIPT_TOO_COMPLEX = 32000,
    C32_NO_FRAME_TRANSFER = 32001,
    C32_REGIONS_OVERLAP = 32003,
    C32_BAD_SERIAL_BINNING = 32004,
    C32_BAD_PARALLEL_BINNING = 32005,
    C32_MIXED_PARALLEL_BINNING = 32006,
    C32_UNALIGNED_REGION = 32007,
    C32_REGION_OFF_CCD = 32008,
    C32_BAD_IO_PORT_KIND = 32009,
    C32_NO_EXPOSURE_STATE = 32010,
};

// One region of one band of read rows: the region's position in the
// caller's list and its binned columns per row.
struct ScriptGroupEntry {
    // Refers to the caller's order, not the sorted one, so that decoded pixels reach the image the
    // caller meant. With 100 columns and a serial binning of 2, width is 50.
    u16 region;
    u16 width;
};
// A band of read rows: `repeat` binned rows, each reading its entries in order.
struct ScriptGroup {
    // The band yields repeat times the sum of the widths. With repeat 100 and entries of width 50
    // and 30, each row brings 50 pixels of the first region and then 30 of the second, 8000 pixels
    // in all.
    u16 repeat;
    u16 count;
    ScriptGroupEntry* entries;
    // The bands form a list in the order of the pixel stream. A decoder must walk it from the
    // head, since the place of a band depends on the bands before it.
    ScriptGroup* next;
};
// A generated script: its 3-byte operations (room for max_ops) and the
// decode groups of the pixel stream it produces.
struct ReadoutScript {
    // Holds 3 bytes per operation, so operation n starts at ops + 3 * n. For maxOps 100 the block
    // needs 300 bytes.
    u8* ops;
    u16 maxOps;
    // Operations in use, at most maxOps. The bytes in use are 3 * count, which can exceed 65535,
    // so that product needs a type wider than u16.
    u16 count;
    ScriptGroup* groups;
};
// One scripted I/O action: a port set to a state at one point of the script.
struct IoScriptAction {
    // The actions of one script point form a linked list, so several ports can be set there.
    u16 address;
    u32 kind;  // 0 TTL, 1 DAC
    double state;
    IoScriptAction* next;
};
// The number of script points that can carry I/O actions. It is the length of
// ScriptCameraInfo::io, so valid locations are 0 to 9.
inline constexpr int IO_SCRIPT_LOCATIONS = 10;

// What the generator knows of a camera.
struct ScriptCameraInfo {
    // A snapshot that pm_get_camera_info fills for one camera. Settings changed afterwards are not
    // seen until it is filled again.
    u16 closeDelay, openDelay;
    u16 parallelSize, serialSize;
    u16 prescan, postscan, premask, postmask;
    u16 preflash, clearCycles, preampDelay;
    i16 mppSelectable;
    i16 frameCapable;
    i16 clearMode;        // 0 to 5
    i16 shutterOpenMode;  // 0 to 3
    i16 flagFT, flagMPP, flagALT;
    // Points to storage outside the structure, so a plain copy of the structure shares it. It must
    // have room for as many regions as the sequence has.
    rgn_type* ordered;  // working storage of the ordered regions
    u32 expResolution;
    // One list head per script location. Of the ten locations, each is indexed directly, so a
    // location must be checked against IO_SCRIPT_LOCATIONS before use.
    IoScriptAction* io[IO_SCRIPT_LOCATIONS];
};

// max_ops fixes the room for operations, and the finished script cannot hold more. Each script
// obtained here is given back with pm_script_free.
EMLIB_EXPORT rs_bool pm_script_alloc(u16 max_ops, ReadoutScript** script);
EMLIB_EXPORT rs_bool pm_script_free(ReadoutScript* script);
// Takes the head of a band list. The pointer is passed by value, so the caller's own copy still
// holds the old address afterwards and must not be followed.
EMLIB_EXPORT rs_bool pm_script_free_groups(ScriptGroup* groups);
// One opcode byte and a 2-byte argument make up the 3 bytes of an operation. No script is passed,
// so the call works on shared state and two scripts cannot be built at the same time. It returns
// nothing, so a failure cannot be seen at the call.
EMLIB_EXPORT void pm_script_load_op(u8 op, u16 argument);
EMLIB_EXPORT rs_bool pm_get_camera_info(i16 hcam, ScriptCameraInfo* info);
// Sorting alone would lose which region of the caller each one was. The positions keep that link,
// which ScriptGroupEntry::region depends on.
EMLIB_EXPORT rs_bool pm_order_region_list(rgn_type* regions, u16 count, u16* positions,
                                          ScriptCameraInfo* info);
EMLIB_EXPORT i16 pm_set_boundaries(i16* boundaries, const rgn_type* ordered, i16 count, i16 premask,
                                   i16 end);
EMLIB_EXPORT i16 pm_io_setup(i16 hcam, IoScriptAction* first);
// pixels receives the number of pixels the script will produce, not a number of bytes. The script
// must come from pm_script_alloc first and goes to the camera with pm_script_send.
EMLIB_EXPORT rs_bool pm_script_generate(i16 hcam, ReadoutScript* script, u16 max_ops, u16 exp_total,
                                        u16 rgn_total, rgn_type* rgn_array, i16 exp_mode,
                                        u32 exposure_time, u32* pixels);
EMLIB_EXPORT rs_bool pm_script_send(i16 hcam, ReadoutScript* script);

// --- image buffers ---------------------------------------------------------------------------
enum EmBufferError : u16 {
    // Buffer handles (hbuf) and image handles (himg) are separate numberings with parallel codes:
    // 4000 and 4001 for out of range, 4002 and 4003 for none free, 4009 and 4008 for invalid.
    C04_HBUF_OUT_OF_RANGE = 4000,
    C04_HIMG_OUT_OF_RANGE = 4001,
    C04_NO_FREE_HBUF = 4002,
    C04_NO_FREE_HIMG = 4003,
    C04_HBUF_ALREADY_CLEARED = 4005,
    C04_HIMG_ALREADY_CLEARED = 4007,
    C04_INVALID_HIMG = 4008,
    C04_INVALID_HBUF = 4009,
    C04_INVALID_BIT_DEPTH = 4010,
    C04_INVALID_IMG_NUM = 4011,
    C04_INVALID_EXP_NUM = 4012,
    C04_TIME_OUT_OF_RANGE = 4013,
    // A binning of zero has its own code because the binned size is found by dividing by it.
    C04_ZERO_BINNING = 4014,
    C29_BAD_BIT_DEPTH = 29001,
    C29_BIT_DEPTHS_DIFFER = 29002,
    C29_NO_EXPOSURES = 29003,
    C29_NO_IMAGES = 29004,
    C29_MAP_VALUE_TOO_LARGE = 29005,
    C29_ZERO_SIZE = 29006,
    C29_IMAGE_SIZES_DIFFER = 29007,
    C29_IMAGE_COUNTS_DIFFER = 29008,
};

// One image of every exposure: its size, binning and offset on the CCD.
struct ImageMapEntry {
    // Unlike rgn_type this holds a size and not an end position. The binning is listed parallel
    // first, the offset serial first, so positional initialisers need care.
    u16 rows, columns, pbin, sbin, s1, p1;
};
// Six u16 fields without padding, so an array of entries can be handled as plain bytes with no
// undefined ones in between.
static_assert(sizeof(ImageMapEntry) == 12);
struct ImageSlot {
    // The element type depends on the buffer's bitDepth, so the pointer can be used only together
    // with the ImageBuffer it belongs to.
    void* pixels;
    u32 flags;
};
struct ExposureRecord {
    // One slot per image. The record does not hold their number, which is imgTotal of the buffer,
    // and for that reason the functions that work on a record take the buffer as well.
    ImageSlot* slots;
    i16 year;
    u8 month, day, hour, minute, second;
    u16 millisecond;
    u32 exposureTime;
};
struct ImageBuffer {
    // One bit depth for every image of the buffer, so images of different depth need different
    // buffers.
    i16 bitDepth;
    i16 imgTotal;
    i16 expTotal;
    // Made by pv_buf_gen_exp_id from bit depth, image count and map, so equal layouts get equal
    // ids. It has only 16 bits, so equal ids do not prove equal layouts.
    i16 expId;
    // One map of imgTotal entries serves all exposures, which therefore have the same regions.
    ImageMapEntry* map;
    // An array of expTotal pointers to records. With 3 exposures of 2 images there are 3 records
    // with 2 slots each, 6 pixel blocks in all, and one map of 2 entries.
    ExposureRecord** exposures;
};

EMLIB_EXPORT rs_bool pl_buf_init();
EMLIB_EXPORT rs_bool pl_buf_uninit();
// hbuf receives the handle that the other pl_buf calls take. Each region gives one image per
// exposure, so 3 exposures of 2 regions make 6 images.
EMLIB_EXPORT rs_bool pl_buf_alloc(i16* hbuf, i16 exp_total, i16 bit_depth, i16 rgn_total,
                                  rgn_type* rgn_array);
EMLIB_EXPORT rs_bool pl_buf_free(i16 hbuf);
EMLIB_EXPORT rs_bool pl_buf_get_bits(i16 hbuf, i16* bit_depth);
EMLIB_EXPORT rs_bool pl_buf_get_size(i16 hbuf, i32* size);
EMLIB_EXPORT rs_bool pl_buf_get_exp_total(i16 hbuf, i16* total);
EMLIB_EXPORT rs_bool pl_buf_get_img_total(i16 hbuf, i16* total);
// Picks one image by exposure and image number. Size, binning, offset and pixel address are then
// asked for with the himg written here and not with the hbuf.
EMLIB_EXPORT rs_bool pl_buf_get_img_handle(i16 hbuf, i16 exp_num, i16 img_num, i16* himg);
// Gives the address of the buffer's own pixels and not a copy, so it must not be used after
// pl_buf_free.
EMLIB_EXPORT rs_bool pl_buf_get_img_ptr(i16 himg, void** pixels);
EMLIB_EXPORT rs_bool pl_buf_get_img_size(i16 himg, i16* rows, i16* columns);
EMLIB_EXPORT rs_bool pl_buf_get_img_bin(i16 himg, i16* pbin, i16* sbin);
// Serial offset first, then parallel, the reverse of the rows-first order in pl_buf_get_img_size
// and pl_buf_get_img_bin.
EMLIB_EXPORT rs_bool pl_buf_get_img_ofs(i16 himg, i16* s1, i16* p1);
EMLIB_EXPORT rs_bool pl_buf_get_exp_date(i16 hbuf, i16 exp_num, i16* year, u8* month, u8* day,
                                         u8* hour, u8* minute, u8* second, u16* millisecond);
EMLIB_EXPORT rs_bool pl_buf_set_exp_date(i16 hbuf, i16 exp_num, i16 year, u8 month, u8 day, u8 hour,
                                         u8 minute, u8 second, u16 millisecond);
EMLIB_EXPORT rs_bool pl_buf_get_exp_time(i16 hbuf, i16 exp_num, u32* exposure_time);

// Tests only the number. It has to come before pv_is_hbuf_valid's question of whether the entry is
// in use, and the two failures have codes of their own, 4000 and 4009.
EMLIB_EXPORT rs_bool pv_is_hbuf_inrange(i16 hbuf);
EMLIB_EXPORT rs_bool pv_is_hbuf_valid(i16 hbuf);
EMLIB_EXPORT rs_bool pv_find_free_hbuf(i16* hbuf);
EMLIB_EXPORT rs_bool pv_set_hbuf_entry(i16* hbuf, ImageBuffer* buffer);
EMLIB_EXPORT rs_bool pv_clear_hbuf_entry(i16 hbuf);
EMLIB_EXPORT rs_bool pv_get_buf_ptr(i16 hbuf, ImageBuffer** buffer);
EMLIB_EXPORT rs_bool pv_is_himg_inrange(i16 himg);
EMLIB_EXPORT rs_bool pv_is_himg_valid(i16 himg);
EMLIB_EXPORT rs_bool pv_find_free_himg(i16* himg, i16 hbuf, i16 exp_num, i16 img_num);
// An entry stores which buffer, exposure and image it stands for. The pv_get_himg getters read
// these back, together with a use count.
EMLIB_EXPORT rs_bool pv_set_himg_entry(i16* himg, i16 hbuf, i16 exp_num, i16 img_num);
EMLIB_EXPORT rs_bool pv_clear_himg_entry(i16 himg);
// Image entries refer to a buffer by its handle. They must go when the buffer does, or they would
// point to a freed buffer or to another one that later gets the same handle.
EMLIB_EXPORT rs_bool pv_clear_linked_himg_entries(i16 hbuf);
EMLIB_EXPORT i16 pv_get_himg_bufhandle(i16 himg);
EMLIB_EXPORT i16 pv_get_himg_expnum(i16 himg);
EMLIB_EXPORT i16 pv_get_himg_imgnum(i16 himg);
EMLIB_EXPORT i16 pv_get_himg_usecnt(i16 himg);
// Writes one map entry per region in the same order, so map must have room for count entries.
EMLIB_EXPORT rs_bool pv_rgn2imap(const rgn_type* regions, i16 count, ImageMapEntry* map);

EMLIB_EXPORT rs_bool pv_buf_alloc(ImageBuffer** buffer, i16 exp_total, i16 bit_depth, i16 img_total,
                                  const ImageMapEntry* map);
// The middle level of the allocation: a buffer holds exposures and an exposure holds images. The
// buffer is passed because image count, sizes and depth are stored there and not in the record.
EMLIB_EXPORT rs_bool pv_buf_alloc_exp(ImageBuffer* buffer, ExposureRecord** exposure);
EMLIB_EXPORT rs_bool pv_buf_alloc_img(void** pixels, i16 bit_depth, u16 rows, u16 columns);
// Codes 29002, 29007 and 29008 stand for differing depths, image sizes and image counts: source
// and target must agree in all three for a copy to make sense.
EMLIB_EXPORT rs_bool pv_buf_copy_exp(ImageBuffer* dst, i16 dst_exp, ImageBuffer* src, i16 src_exp);
EMLIB_EXPORT rs_bool pv_buf_copy_img(void* dst, const void* src, i16 bit_depth, u16 rows,
                                     u16 columns);
// Memory has to be released from the inside out, images first, then records, then the buffer,
// because each level holds the pointers to the next.
EMLIB_EXPORT rs_bool pv_buf_free(ImageBuffer* buffer);
EMLIB_EXPORT rs_bool pv_buf_free_exp(ImageBuffer* buffer, ExposureRecord* exposure);
EMLIB_EXPORT rs_bool pv_buf_free_img(ImageSlot* slot);
EMLIB_EXPORT rs_bool pv_buf_clean_and_free(ImageBuffer* buffer);
EMLIB_EXPORT rs_bool pv_exp_clean_and_free(ImageBuffer* buffer, ExposureRecord* exposure);
// Takes the record array and its length separately, so it can work on an array that is not the
// buffer's own exposures and expTotal.
EMLIB_EXPORT rs_bool pv_buf_realloc_clean_and_free(ImageBuffer* buffer, ExposureRecord** exposures,
                                                   i16 count);
// Only the exposure count is given, so bit depth and regions stay as they are. The records are
// reached through pointers, so the array can be resized without moving them.
EMLIB_EXPORT rs_bool pv_buf_realloc(ImageBuffer* buffer, i16 exp_total);
EMLIB_EXPORT rs_bool pv_buf_get_size(const ImageBuffer* buffer, u32* size);
// The size is a u32 because the product soon leaves the 16-bit range: 300 by 300 pixels are
// already 90000.
EMLIB_EXPORT rs_bool pv_buf_get_size_img(i16 bit_depth, u16 rows, u16 columns, u32* size);
EMLIB_EXPORT rs_bool pv_buf_gen_exp_id(i16 bit_depth, i16 img_total, const ImageMapEntry* map,
                                       i16* id);
// The i16 length limits one call to 32767 bytes, which is 2730 whole map entries of 12 bytes.
EMLIB_EXPORT u16 pv_calc_crt(const u8* bytes, i16 length);
EMLIB_EXPORT rs_bool pv_init_img_buf_c29();
EMLIB_EXPORT rs_bool pv_uninit_img_buf_c29();
EMLIB_EXPORT rs_bool pv_decode_pixel_stream(i16 hcam, void* frame, i16 hbuf, u16 exp_num);
// Takes one image pointer per region, in the caller's region order, and treats pixels as u16. Each
// target must already have room for its whole image.
EMLIB_EXPORT rs_bool pm_decode_pixel_stream(i16 hcam, u16* frame, u16** image_pointers);

// --- exposure sequences -----------------------------------------------------------------------
enum EmSequenceError : u16 {
    // Not in numeric order, and other C3 codes stand in EmParamError and EmContinuousError. Look
    // through all three before choosing a new number.
    C3_NO_SCRIPT = 3002,
    C3_TRANSFER_FAILED = 3003,
    C3_TRANSFER_TIMEOUT = 3005,
    C3_NO_REGIONS = 3015,
    C3_NO_EXP_STATE = 3019,
    C3_BAD_FRAME_SIZE = 3027,
    C3_NO_DRIVER_BUFFER = 3031,
    C3_BAD_REGION = 3011,
    C3_IO_BAD_PORT = 3037,
    C3_IO_READ_FAILED = 3038,
    C3_IO_BAD_LOCATION = 3040,
    C3_IO_NOT_OUTPUT = 3041,
    C3_BUS_RESET = 3042,
    C3_CAMERA_REMOVED = 3043,
};

// Acquisition status values.
enum EmStatus : i16 {
    // A loop that polls for the end must stop at READOUT_FAILED as well as at READOUT_COMPLETE;
    // waiting for 3 alone would not end after a failure.
    READOUT_NOT_ACTIVE = 0,
    EXPOSURE_IN_PROGRESS = 1,
    READOUT_IN_PROGRESS = 2,
    READOUT_COMPLETE = 3,
    READOUT_FAILED = 4,
};

EMLIB_EXPORT rs_bool pl_exp_init_seq();
EMLIB_EXPORT rs_bool pl_exp_uninit_seq();
// Comes before pl_exp_start_seq. stream_size tells how large the caller's pixel stream must be,
// which depends on the regions, their binning and the number of exposures.
EMLIB_EXPORT rs_bool pl_exp_setup_seq(i16 hcam, u16 exp_total, u16 rgn_total, rgn_type* rgn_array,
                                      i16 exp_mode, u32 exposure_time, u32* stream_size);
// No size is passed, so the buffer must be at least as large as setup reported. It has to stay
// allocated until the sequence has finished or been aborted, since pixels arrive in it after this
// call returns.
EMLIB_EXPORT rs_bool pl_exp_start_seq(i16 hcam, void* pixel_stream);
EMLIB_EXPORT rs_bool pl_exp_check_status(i16 hcam, i16* status, u32* bytes_arrived);
EMLIB_EXPORT rs_bool pl_exp_check_progress(i16 hcam, i16* status, u32* bytes_done);
// Takes the filled stream and a buffer handle, so the buffer must have been allocated with the
// same regions and exposure count as the sequence.
EMLIB_EXPORT rs_bool pl_exp_finish_seq(i16 hcam, void* pixel_stream, i16 hbuf);
EMLIB_EXPORT rs_bool pl_exp_abort(i16 hcam, i16 ccs_mode);
EMLIB_EXPORT rs_bool pl_exp_get_driver_buffer(i16 hcam, void** buffer, u32* size);
// out is an array of rgn_total pointers, one per region, and each must lead to room for that
// region's pixels.
EMLIB_EXPORT rs_bool pl_exp_unravel(i16 hcam, u16 selector, void* pixel_stream, u16 rgn_total,
                                    rgn_type* rgn_array, u16** out);
EMLIB_EXPORT rs_bool pv_exp_set_bytes(i16 hcam, u32 bytes);
EMLIB_EXPORT rs_bool pv_exp_get_bytes(i16 hcam, u32* bytes);
EMLIB_EXPORT rs_bool pv_exp_set_frames(i16 hcam, u32 frames);
EMLIB_EXPORT rs_bool pv_exp_get_frames(i16 hcam, u32* frames);
EMLIB_EXPORT rs_bool pv_exp_get_status(i16 hcam, i16* status, u32* bytes);

// --- scripted I/O actions -------------------------------------------------------------------
EMLIB_EXPORT rs_bool pl_io_script_control(i16 hcam, u16 addr, double state, u32 location);
EMLIB_EXPORT rs_bool pl_io_clear_script_control(i16 hcam);
// Handles one list, given by its first action. The head is passed by value, so whoever keeps it
// has to reset it afterwards.
EMLIB_EXPORT rs_bool pv_io_clear_list(IoScriptAction* first);

// --- bridge packets ----------------------------------------------------------------------------
// Exchanges a typed packet with the camera's interface electronics: 1 when
// the reply came back well formed with status 0, else 0 with 7000 + status
// (7016 for a failed exchange or a malformed reply).
EMLIB_EXPORT rs_bool pv_bridge_command(i16 dev_handle, u8 address, u8 type, u16 data_len,
                                       const u8* data, u16 reply_len, u8* reply);
// The reply test: reads the reply's first six bytes, writes its status byte.
EMLIB_EXPORT rs_bool pv_bridge_response_ok(const u8* reply, u16 expected_length, u8 type,
                                           u8 address, u8* status);
// Kept as a hook for a bridge status; writes nothing.
EMLIB_EXPORT void pv_bridge_error_print(u8 status);

// --- continuous acquisition -----------------------------------------------------------------
enum EmContinuousError : u16 {
    // These codes belong to the ring-buffer calls below. An overrun, 3033, is reported in buffer
    // mode 2, where frames must be released; in mode 1 old frames are simply overwritten.
    C3_EXP_MODE_NOT_SUPPORTED = 3026,
    C3_FRAME_NOT_RETURNED = 3029,
    C3_FRAME_BAD_MODE = 3030,
    C3_BUFFER_OVERRUN = 3033,
};

// Buffer modes: 1 the ring is overwritten freely and the newest frame is
// read; 2 frames are read oldest first and released, overruns reported.
EMLIB_EXPORT rs_bool pl_exp_setup_cont(i16 hcam, u16 rgn_total, rgn_type* rgn_array, i16 exp_mode,
                                       u32 exposure_time, u32* frame_size, i16 buffer_mode);
// The size of the ring divided by the frame size from pl_exp_setup_cont gives the frames it can
// hold: 10000 bytes with frames of 2000 hold 5.
EMLIB_EXPORT rs_bool pl_exp_start_cont(i16 hcam, void* buffer, u32 size);
EMLIB_EXPORT rs_bool pl_exp_check_cont_status(i16 hcam, i16* status, u32* bytes, u32* buffer_count);
// Belongs to buffer mode 1. Frames are overwritten freely there, so copy what must be kept before
// the ring comes round again.
EMLIB_EXPORT rs_bool pl_exp_get_latest_frame(i16 hcam, void** frame);
EMLIB_EXPORT rs_bool pl_exp_get_oldest_frame(i16 hcam, void** frame);
// The last step in mode 2: get the oldest frame, use it, then release it here. After the release
// the frame's memory may be filled again, and frames that are never released end in an overrun.
EMLIB_EXPORT rs_bool pl_exp_unlock_oldest_frame(i16 hcam);
EMLIB_EXPORT rs_bool pl_exp_stop_cont(i16 hcam, i16 ccs_mode);
EMLIB_EXPORT rs_bool pl_exp_set_cont_mode(i16 hcam, i16 mode);

// --- controller-manager plug-in: loader, forwarders, events and transfer waits -------------
EMLIB_EXPORT rs_bool pi_kelbo_load_library();
EMLIB_EXPORT rs_bool pi_kelbo_unload_library();
EMLIB_EXPORT i32 pi_load_controller_manager();
EMLIB_EXPORT i32 pi_unload_controller_manager();
// Returns an opaque pointer, not a success flag. The forwarders below take it as their first
// argument to say which controller is meant.
EMLIB_EXPORT void* pi_create_controller(u32 ordinal, u32 size, u32* spare);
// The enumeration forwarders carry a name of their own: pi_get_enum_param and
// pi_get_enum_string are a plug-in camera's enumeration walk (below).
EMLIB_EXPORT i32 pi_plugin_get_enum_param(void* controller, u32 param, i32 index, i32* value);
EMLIB_EXPORT i32 pi_is_avail(void* controller, u32 param, void* info);
// Takes no controller, only the parameter and the value, so the text cannot depend on one
// particular camera.
EMLIB_EXPORT u16 pi_plugin_get_enum_string(u32 param, i32 value, char* text, i32 length);
EMLIB_EXPORT i32 pi_get_linear_base(void* controller, u32 first, u32 second);
EMLIB_EXPORT rs_bool pi_create_events(i16 AnHdev);
// The counterpart of pi_create_events for the same AnHdev.
EMLIB_EXPORT rs_bool pi_delete_events(i16 AnHdev);
EMLIB_EXPORT rs_bool pi_clear_interrupt_counters(i16 AnHdev);
EMLIB_EXPORT i16 pi_find_platform();
// The wait is limited by the given milliseconds, so a result of 0 need not mean a broken transfer:
// read the error code to tell a timeout from a failure.
EMLIB_EXPORT rs_bool pl_exp_wait_start_xfer(i16 hcam, u32 milliseconds);
EMLIB_EXPORT rs_bool pl_exp_wait_end_xfer(i16 hcam, u32 milliseconds);
// Takes AnHdev where the pl_ call takes hcam, so the argument of one must not be handed to the
// other unconverted.
EMLIB_EXPORT rs_bool pm_exp_wait_start_xfer(i16 AnHdev, u32 milliseconds);
EMLIB_EXPORT rs_bool pm_exp_wait_end_xfer(i16 AnHdev, u32 milliseconds);
EMLIB_EXPORT rs_bool pi_exp_wait_start_xfer(i16 AnHdev, u32 milliseconds);
EMLIB_EXPORT rs_bool pi_exp_wait_end_xfer(i16 AnHdev, u32 milliseconds);
// Here hcam is an input: the caller has already settled the table entry, whereas pl_cam_open finds
// it and writes it back.
EMLIB_EXPORT rs_bool pi_cam_open(char* camera_name, i16 hcam);
EMLIB_EXPORT rs_bool pi_cam_close(i16 hcam);
EMLIB_EXPORT rs_bool pi_cam_uninit_comm(i16 hcam);
// Gives the controller pointer behind a camera handle, the form the forwarders above expect.
EMLIB_EXPORT rs_bool pi_cam_get_controller(i16 hcam, void** controller);
EMLIB_EXPORT rs_bool pi_cam_get_reads(i16 hcam);
EMLIB_EXPORT rs_bool pi_cam_get_rws(i16 hcam);
EMLIB_EXPORT rs_bool pi_convert_timing_enums(i16 hcam);
EMLIB_EXPORT rs_bool pi_SetupSpdTable(i16 hcam, i16* entries);
EMLIB_EXPORT rs_bool pi_spdtab_get_num(i16 hcam, i16* entry);
// As in the pl_spdtab calls, the entry must be chosen before its bits, time, port or gain are
// read.
EMLIB_EXPORT rs_bool pi_spdtab_set_num(i16 hcam, i16 entry);
EMLIB_EXPORT rs_bool pi_spdtab_get_bits(i16 hcam, i16* bits);
EMLIB_EXPORT rs_bool pi_spdtab_get_time(i16 hcam, u16* pixel_time);
EMLIB_EXPORT rs_bool pi_spdtab_get_port(i16 hcam, i16* port);
EMLIB_EXPORT rs_bool pi_spdtab_get_port_total(i16 hcam, i16* ports);
EMLIB_EXPORT rs_bool pi_spdtab_get_gain(i16 hcam, i16* gain);
EMLIB_EXPORT rs_bool pi_spdtab_get_max_gain(i16 hcam, i16* gain);
EMLIB_EXPORT rs_bool pi_spdtab_set_gain(i16 hcam, i16 gain);
// --- parameters of plug-in cameras ------------------------------------------------------------
EMLIB_EXPORT rs_bool pi_get_param(i16 hcam, u32 param_id, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_get_local(i16 hcam, u32 param_id, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_set_param(i16 hcam, u32 param_id, void* value);
EMLIB_EXPORT rs_bool pi_set_param_2(i16 hcam, u32 param_id, void* value);
// handled tells "not a parameter of this function" apart from "tried and failed", which the return
// value alone could not. Test it first and use the result only if it is set.
EMLIB_EXPORT rs_bool pi_local_set(i16 hcam, u32 param_id, void* value, i16* handled);
// Stores x in the form the type code names: with type 6, a value of 12.0 becomes a 2-byte 12,
// while type 4 needs 8 bytes. value must have room for that type, and no result reports a failure.
EMLIB_EXPORT void pi_convert_double_data(void* value, double x, u32 type);
EMLIB_EXPORT rs_bool pi_get_exp_res_index(i16 hcam, i16 attribute, void* value);
// Gives the port address that the other I/O readers of plug-in cameras refer to, as they take none
// themselves.
EMLIB_EXPORT rs_bool pi_get_io_addr(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_get_io_type(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_get_io_direction(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_get_io_state(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_get_io_bitdepth(i16 hcam, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_get_circ_buffer(i16 hcam, i16 attribute, void* value);

// --- driver information, CCD, shutter and enumerations of plug-in cameras ----------------
EMLIB_EXPORT rs_bool pi_dd_get_info(i16 hcam, i16 length, char* text);
// Like its pl_ counterpart it supplies the length to allocate for before the text is read.
EMLIB_EXPORT rs_bool pi_dd_get_info_length(i16 hcam, i16* length);
EMLIB_EXPORT rs_bool pi_dd_get_retries(i16 hcam, u16* retries);
EMLIB_EXPORT rs_bool pi_dd_set_retries(i16 hcam, u16 retries);
EMLIB_EXPORT rs_bool pi_dd_get_timeout(i16 hcam, u16* timeout);
EMLIB_EXPORT rs_bool pi_dd_set_timeout(i16 hcam, u16 timeout);
EMLIB_EXPORT rs_bool pi_dd_get_ver(i16 hcam, u16* version);
EMLIB_EXPORT rs_bool pi_cam_get_ccs_mem(i16 hcam, u16* size);
EMLIB_EXPORT rs_bool pi_dd_active(i16 hcam, void* buffer);
EMLIB_EXPORT rs_bool pi_ccd_get_tmp(i16 hcam, i16* temperature);
EMLIB_EXPORT rs_bool pi_ccd_get_tmp_setpoint(i16 hcam, i16* setpoint);
EMLIB_EXPORT rs_bool pi_ccd_get_clear_cycles(i16 hcam, u16* cycles);
EMLIB_EXPORT rs_bool pi_ccd_get_adc_offset(i16 hcam, i16* offset);
EMLIB_EXPORT rs_bool pi_ccs_get_status(i16 hcam, i16* status);
EMLIB_EXPORT rs_bool pi_ccd_get_head_ser_num_alpha(i16 hcam, char* text, u32* length);
EMLIB_EXPORT rs_bool pi_cam_get_head_fw_version_alpha(i16 hcam, char* text, u32* length);
EMLIB_EXPORT rs_bool pi_ccd_set_pmode(i16 hcam, i16 mode);
EMLIB_EXPORT rs_bool pi_ccd_set_clear_cycles(i16 hcam, u16 cycles);
EMLIB_EXPORT rs_bool pi_ccd_set_tmp_setpoint(i16 hcam, i16 setpoint);
EMLIB_EXPORT rs_bool pi_ccd_set_adc_offset(i16 hcam, i16 offset);
EMLIB_EXPORT rs_bool pi_ccd_set_readout_port(i16 hcam, i16 port);
EMLIB_EXPORT rs_bool pi_ccd_set_premask(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pi_ccd_set_prescan(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pi_ccd_set_postmask(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pi_ccd_set_postscan(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pi_ccd_set_par_size(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pi_ccd_set_ser_size(i16 hcam, u16 value);
EMLIB_EXPORT rs_bool pi_shtr_set_open_mode(i16 hcam, i16 mode);
EMLIB_EXPORT rs_bool pi_shtr_get_open_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pi_shtr_set_open_dly(i16 hcam, u16 delay);
EMLIB_EXPORT rs_bool pi_shtr_get_close_dly(i16 hcam, u16* delay);
EMLIB_EXPORT rs_bool pi_shtr_set_close_dly(i16 hcam, u16 delay);
EMLIB_EXPORT rs_bool pi_shtr_get_status(i16 hcam, i16* status);
EMLIB_EXPORT rs_bool pi_get_enum_param(i16 hcam, u32 param_id, u32 index, i32* value, char* text,
                                       u32 length);
// Looks the text up by value and not by position. It takes a camera and puts text before length,
// the other way round from pv_get_enum_string.
EMLIB_EXPORT rs_bool pi_get_enum_string(i16 hcam, u32 param_id, i32 value, char* text, u32 length);
EMLIB_EXPORT rs_bool pi_enum_str_length(i16 hcam, u32 param_id, u32 index, u32* length);

// --- video output of plug-in cameras ------------------------------------------------------
EMLIB_EXPORT rs_bool pv_rs170_initialize(i16 hcam, u32* failures);
// The table has u8 entries, so output levels run from 0 to 255.
EMLIB_EXPORT rs_bool pv_rs170_setlut(i16 hcam, i16 type, u8* table, i16 depth, i16 offset);
EMLIB_EXPORT rs_bool pv_rs170_setpan(i16 hcam, i16 x, i16 y);
// The id is an i16 and so not a ParamId, whose type byte lies in bits 24 to 31 and would be lost
// here.
EMLIB_EXPORT rs_bool pv_rs170_get_param(i16 hcam, i16 id, i16 attribute, void* value);
// Takes the value directly as an i32, while the matching read goes through an untyped pointer.
EMLIB_EXPORT rs_bool pv_rs170_set_param(i16 hcam, i16 id, i32 value);
EMLIB_EXPORT rs_bool pv_rs170_start(i16 hcam);
EMLIB_EXPORT rs_bool pv_rs170_stop(i16 hcam);
EMLIB_EXPORT rs_bool pi_rs170_initialize(i16 hcam, u32* failures);
EMLIB_EXPORT rs_bool pi_rs170_setlut(i16 hcam, i16 type, u8* table, i16 depth, i16 offset);
EMLIB_EXPORT rs_bool pi_rs170_setpan(i16 hcam, i16 x, i16 y);
EMLIB_EXPORT rs_bool pi_rs170_get_param(i16 hcam, i16 id, i16 attribute, void* value);
EMLIB_EXPORT rs_bool pi_rs170_set_param(i16 hcam, i16 id, i32 value);
EMLIB_EXPORT rs_bool pi_rs170_start(i16 hcam);
EMLIB_EXPORT rs_bool pi_rs170_stop(i16 hcam);
// The same type, table, depth and offset as the setlut calls but no camera, so a table can be
// worked out without one being open.
EMLIB_EXPORT rs_bool pi_calculate_lut(i16 type, u8* table, i16 depth, i16 offset);

// --- acquisition through the controller plug-in ----------------------------------------------
// Decodes one exposure: image i receives the controller's region i + 1;
// pixel_counts[i] is what image i holds.
EMLIB_EXPORT rs_bool pi_decode_pixel_stream(i16 hcam, u16* frame, u16 image_count, u16** pixels,
                                            const std::uint64_t* pixel_counts);
// Same parameters as pl_exp_unravel, for a stream that came through the plug-in: out again needs
// one pointer per region, each with room for that region's pixels.
EMLIB_EXPORT rs_bool pi_exp_unravel(i16 hcam, u16 selector, void* pixel_stream, u16 rgn_total,
                                    rgn_type* rgn_array, u16** out);

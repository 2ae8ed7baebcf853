// The device layer of the EM camera library: the pd_ functions that talk to
// the EM kernel driver through its device contract, and the pv_ system,
// memory and error services every layer of the library uses.
//
// pd_ functions return 0 or a device-layer error code (1 to 198); pv_
// functions return 1 on success and 0 with the library's error code set.
// A camera's device-layer index (AnHdev, 0 to 15) is its position in the
// table of enumerated cameras.
#pragma once

#include <cstdint>

#define EMLIB_EXPORT extern "C" __attribute__((visibility("default")))

using i16 = std::int16_t;
using u16 = std::uint16_t;
using i32 = std::int32_t;
using u32 = std::uint32_t;
using u8 = std::uint8_t;

// --- library error code -----------------------------------------------------
EMLIB_EXPORT i16 pv_set_error_code(i16 code);

// --- start-up and enumeration -------------------------------------------------
EMLIB_EXPORT u16 pd_ddi_init();
EMLIB_EXPORT u16 pd_ddi_uninit();
EMLIB_EXPORT u16 pd_ddi_get_total_cams(u16* total);
EMLIB_EXPORT u16 pd_ddi_get_all_cam_names(char* names);
EMLIB_EXPORT u16 pd_ddi_get_ver(u16* version);
EMLIB_EXPORT u16 pd_ddi_get_lib_ver(u16* major, u16* minor, u16* build, u16* revision);
EMLIB_EXPORT u16 pd_driver_get_type(i16 AnHdev, u16* type);

// --- open and close -----------------------------------------------------------
EMLIB_EXPORT u16 pd_cam_open(const char* name, i16* AnHdev);
EMLIB_EXPORT u16 pd_cam_close(i16 AnHdev);

// --- command channel ------------------------------------------------------------
EMLIB_EXPORT u16 pd_cam_write_read(i16 AnHdev, u8 commandClass, u16 writeBytes,
                                   const u8* writeArray, u16 readBytes, u8* readArray);
EMLIB_EXPORT u16 pd_cam_write_read_passthrough(i16 AnHdev, u16 writeBytes, const u8* writeArray,
                                               u16 readBytes, u8* readArray);
EMLIB_EXPORT u16 pd_cam_check_com_err(i16 AnHdev, u32 handle);

// --- image data transfer and driver settings ---------------------------------------
EMLIB_EXPORT u16 pd_driver_get_image_data_status(i16 AnHdev, u32* bytes, u32* frames);
EMLIB_EXPORT u16 pd_driver_get_image_data_gran(i16 AnHdev, u16* granularity);
EMLIB_EXPORT u16 pd_driver_set_image_data_idle(i16 AnHdev);
EMLIB_EXPORT u16 pd_driver_set_image_data_active(i16 AnHdev, u32 bufferBytes, void* buffer);
EMLIB_EXPORT u16 pd_driver_set_image_data_active_1394(i16 AnHdev, u32 bufferBytes, void* buffer,
                                                      u32* lastError, u16* error);
EMLIB_EXPORT u16 pd_exp_clear_ints(i16 AnHdev);
EMLIB_EXPORT u16 pd_exp_get_ints(i16 AnHdev, u32* count);
EMLIB_EXPORT u16 pd_send_transfer_speed_to_interface(i16 AnHdev, u16 unused);
EMLIB_EXPORT u16 pd_send_readout_timeout_setting_to_interface(i16 AnHdev, u8 setting);
EMLIB_EXPORT u16 pd_driver_get_info_dump(i16 AnHdev, u16 length, char* buffer);
EMLIB_EXPORT u16 pd_driver_get_info_length(i16 AnHdev, u16* length);
EMLIB_EXPORT u16 pd_driver_get_retries(i16 AnHdev, u16* retries);
EMLIB_EXPORT u16 pd_driver_set_retries(i16 AnHdev, u16 retries);
EMLIB_EXPORT u16 pd_driver_get_timeout(i16 AnHdev, u16* timeout);
EMLIB_EXPORT u16 pd_driver_set_timeout(i16 AnHdev, u16 timeout);
EMLIB_EXPORT u16 pd_driver_get_ver(i16 AnHdev, u16* version);
EMLIB_EXPORT u16 pd_driver_get_pci_cap(i16 AnHdev, u16* capabilities);
EMLIB_EXPORT u16 pd_driver_get_pci_fw(i16 AnHdev, u16* firmware);
EMLIB_EXPORT u16 pd_driver_get_pixtime(i16 AnHdev, u16* pixelTime);
EMLIB_EXPORT u16 pd_reset_interface(i16 AnHdev);

// --- debug log and system services ------------------------------------------------
EMLIB_EXPORT u32 pd_getpid();
EMLIB_EXPORT u32 pd_threadid();
EMLIB_EXPORT u32 pd_get_time();
EMLIB_EXPORT void pd_sleep(u32 milliseconds);
EMLIB_EXPORT i16 pd_dbg_enter(const char* operation, i32 line);
EMLIB_EXPORT i16 pd_dbg_leave();

EMLIB_EXPORT i16 pv_init_sys();
EMLIB_EXPORT i16 pv_init_mem();
EMLIB_EXPORT i16 pv_init_util();
EMLIB_EXPORT i16 pv_uninit_util();
EMLIB_EXPORT i16 pv_uninit_mem();
EMLIB_EXPORT i16 pv_uninit_sys();
EMLIB_EXPORT void* pv_malloc(u32 size, i16 heap);
EMLIB_EXPORT void* pv_calloc(u32 count, u32 size, i16 heap);
EMLIB_EXPORT void* pv_realloc(void* block, u32 size, i16 heap);
EMLIB_EXPORT i16 pv_free(void* block, i16 heap);
EMLIB_EXPORT i16 pv_sys_get_time_stamp(u16* year, u8* month, u8* day, u8* hour, u8* minute,
                                       u8* second, u16* millisecond);

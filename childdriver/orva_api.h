/* The Orva camera API: records, keys, result codes and exported functions.
 *
 * This is the chief header of the API. The FireWire child driver, the driver
 * management layer, the capture application and the legacy driver share its
 * records and numbers byte for byte.
 *
 * 64-bit conventions: camera handles are 32-bit tokens from the owning
 * library's handle table, so every record without a pointer keeps its exact
 * size (Orva_Settings is 260 bytes, Orva_CamListItem 56). Orva_Frame carries
 * a native buffer pointer and is therefore larger than its 72 bytes on 32-bit
 * systems; code uses its field names, never byte offsets.
 */
#ifndef ORVA_API_H
#define ORVA_API_H

#include <stdint.h>

#ifdef __cplusplus
#define ORVA_EXTERN_C extern "C"
#else
#define ORVA_EXTERN_C
#endif

/* The standard calling convention of the original platform has no meaning on
 * x86-64 Linux; the marker stays so that callback types read as they do there. */
#define ORVA_CALL
#define ORVA_EXPORT ORVA_EXTERN_C __attribute__((visibility("default")))

typedef uint32_t Orva_Err;
typedef uint32_t Orva_Handle; /* 32-bit token; 0 is never a valid handle */

/* ---- Result codes -------------------------------------------------------- */
enum {
    cverrSuccess = 0,
    cverrNotSupported = 1,
    cverrInvalidParameterValue = 2,
    cverrBadSettingsStructure = 3,
    cverrNoUserDriverPresent = 4,
    cverrNoFirewireDriverPresent = 5,
    cverrDriverConnectionProblem = 6,
    cverrTooManyLoadDriverCalls = 7,
    cverrDriverNotLoaded = 8,
    cverrHandleInvalid = 9,
    cverrUnknownCameraType = 10,
    cverrInvalidCameraId = 11,
    cverrNoMoreConnections = 12,
    cverrHardwareFault = 13,
    cverrFirewireFault = 14,
    cverrCameraFault = 15,
    cverrDriverFault = 16,
    cverrInvalidFrameIndex = 17,
    cverrBufferTooSmall = 18,
    cverrOutOfMemory = 19,
    cverrOutOfSharedMemory = 20,
    cverrBusy = 21,
    cverrQueueFull = 22,
    cverrCancelled = 23,
    cverrCameraNotStreaming = 24,
    cverrBadFrameLostSync = 25,
    cverrDamagedFrameBlackFill = 26,
    cverrFirewireOverflow = 27,
    cverrCameraUnplugged = 28,
    cverrCameraAlreadyOpen = 29,
    cverrStreamFault = 30,
    cverrRoiTooSmall = 32
};

/* ---- 32-bit parameter keys (also the settings record's word index) ------- */
typedef uint32_t Orva_Param;
enum {
    cvprmGain = 0,
    cvprmOffset = 1,
    cvprmExposure = 2,
    cvprmBinning = 3,
    cvprmHorizontalBinning = 4,
    cvprmVerticalBinning = 5,
    cvprmReadoutSpeed = 6,
    cvprmTriggerType = 7,
    cvprmColorWheel = 8,
    cvprmCoolerActive = 9,
    cvprmExposureRed = 10,
    cvprmExposureBlue = 11,
    cvprmImageFormat = 12,
    cvprmRoiX = 13,
    cvprmRoiY = 14,
    cvprmRoiWidth = 15,
    cvprmRoiHeight = 16,
    /* 17: no name, never supported */
    cvprmShutterState = 18,
    cvprmDoubleShotMode = 19,
    cvprmSyncb = 20,
    /* 21: no name, never supported */
    cvprmIntensifierGain = 22,
    cvprmTriggerDelay = 23,
    cvprmCameraMode = 24,
    cvprmNormalizedGain = 25,
    cvprmNormIntensGaindB = 26,
    cvprmDoPostProcessing = 27,
    cvprmPostProcessGainRed = 28,
    cvprmPostProcessGainGreen = 29,
    cvprmPostProcessGainBlue = 30,
    cvprmPostProcessBayerAlgorithm = 31,
    cvprmPostProcessImageFormat = 32,
    cvprmFan = 33,
    cvprmBlackoutMode = 34,
    cvprmHighSensitivityMode = 35,
    cvprmReadoutPort = 36,
    cvprmEMGain = 37,
    cvprmOpenDelay = 38,
    cvprmCloseDelay = 39,
    cvprmCCDClearingMode = 40,
    cvprmOverSample = 41,
    cvprmDitherMode = 42,
    cvprmHighGainMode = 43,
    cvprmVClockPeriod = 44,
    /* 45: no name, supported on hardware version 2 and later */
    cvprmTweakRegister = 46,
    cvprmParam32Count = 47
};

/* ---- Signed parameter keys (settings word 47 + key) ----------------------- */
typedef uint32_t Orva_ParamS32;
enum {
    cvprmS32NormalizedGaindB = 0,
    cvprmS32AbsoluteOffset = 1,
    cvprmS32RegulatedCoolingTemp = 2,
    cvprmS32Count = 3
};

/* ---- 64-bit parameter keys (settings words 50 + 2 * key, low word first) -- */
typedef uint32_t Orva_Param64;
enum {
    cvprm64Exposure = 0,
    cvprm64ExposureRed = 1,
    cvprm64ExposureBlue = 2,
    cvprm64NormIntensGain = 3,
    cvprm64Count = 4
};

/* ---- Readout speed codes (not in frequency order) ------------------------ */
typedef uint32_t Orva_ReadoutSpeed;
enum {
    cvrs20MHz = 0,
    cvrs10MHz = 1,
    cvrs5MHz = 2,
    cvrs2_5MHz = 3,
    cvrs1MHz = 4,
    cvrs24MHz = 5,
    cvrs48MHz = 6,
    cvrs40MHz = 7,
    cvrs30MHz = 8
};

/* ---- Info keys ------------------------------------------------------------ */
typedef uint32_t Orva_Info;
enum {
    cvinfCameraType = 0,
    cvinfSerialNumber = 1,
    cvinfHardwareVersion = 2,
    cvinfFirmwareVersion = 3,
    cvinfCcd = 4,
    cvinfBitDepth = 5,
    cvinfCooled = 6,
    /* 7: no name */
    cvinfImageWidth = 8,
    cvinfImageHeight = 9,
    cvinfImageSize = 10,
    cvinfCcdType = 11,
    cvinfCcdWidth = 12,
    cvinfCcdHeight = 13,
    cvinfFirmwareBuild = 14,
    cvinfUniqueId = 15,
    cvinfIsModelB = 16,
    cvinfIntensifierModel = 17,
    cvinfExposureRes = 18,
    cvinfTriggerDelayRes = 19,
    cvinfStreamVersion = 20,
    cvinfNormGainSigFigs = 21,
    cvinfNormGaindBRes = 22,
    cvinfNormITGainSigFigs = 23,
    cvinfNormITGaindBRes = 24,
    cvinfRegulatedCooling = 25,
    cvinfRegulatedCoolingLock = 26,
    /* 27, 28: no name */
    cvinfFanControl = 29,
    cvinfHighSensitivityMode = 30,
    cvinfBlackoutMode = 31,
    cvinfPostProcessImageSize = 32,
    cvinfAsymmetricalBinning = 33,
    cvinfEMGain = 34,
    /* 35: no name */
    cvinfCloseDelay = 36,
    cvinfColorWheelSupported = 37,
    cvinfReserved2 = 38, /* dither control available */
    cvinfReserved3 = 39, /* high-gain mode available */
    cvinfReserved4 = 40, /* vertical clock control available */
    cvinfCount = 41
};

/* ---- Image formats ---------------------------------------------------------- */
typedef uint32_t Orva_ImageFormat;
enum {
    cvfmtRaw8 = 0,
    cvfmtRaw16 = 1,
    cvfmtMono8 = 2,
    cvfmtMono16 = 3,
    cvfmtBayer8 = 4,
    cvfmtBayer16 = 5,
    cvfmtRgbPlane8 = 6,
    cvfmtRgbPlane16 = 7,
    cvfmtBgr24 = 8,
    cvfmtXrgb32 = 9,
    cvfmtRgb48 = 10,
    cvfmtBgrx32 = 11,
    cvfmtRgb24 = 12
};

/* ---- Callback flags ---------------------------------------------------------- */
enum {
    Orva_FrameDoneFlag = 1,
    Orva_ExposeDoneFlag = 2
};

/* ---- Records ------------------------------------------------------------------ */

/* Camera settings: a size word and 64 private words. In the FireWire child's
 * layout words 0-46 hold the 32-bit parameters, 47-49 the signed ones, 50-57
 * the 64-bit ones (low word first), word 60 the camera handle, word 62 the
 * validity marker and word 63 the management layer's child stamp. */
typedef struct Orva_Settings {
    uint32_t size;
    uint32_t data[64];
} Orva_Settings;

enum {
    Orva_SettingsSize = 260,
    Orva_SettingsWordCount = 64,
    Orva_SettingsSignedWord = 47,
    Orva_Settings64Word = 50,
    Orva_SettingsHandleWord = 60,
    Orva_SettingsMarkerWord = 62,
    Orva_SettingsStampWord = 63
};
#define ORVA_SETTINGS_MARKER 0xDEADBEEFu

/* Frame record: the caller gives pBuffer and bufferSize; the driver fills the rest. */
typedef struct Orva_Frame {
    void* pBuffer;
    uint32_t bufferSize;
    uint32_t format;
    uint32_t width;
    uint32_t height;
    uint32_t size;
    uint16_t bitDepth;
    uint16_t frameNumber;
    uint32_t bayerPattern;
    uint32_t errorCode;
    uint32_t timeStamp;
    uint32_t cameraHandle;
    uint32_t reserved11;
    uint32_t binningMode;
    uint32_t isRtv;
    uint32_t colourPattern;
    uint32_t reserved15;
    uint32_t reserved16;
    uint32_t driverIndex;
} Orva_Frame;

/* One camera of Orva_ListCameras. */
typedef struct Orva_CamListItem {
    uint32_t cameraId;
    uint32_t cameraType;
    uint32_t uniqueId;
    uint32_t isOpen;
    uint32_t reserved[10];
} Orva_CamListItem;

typedef void(ORVA_CALL* Orva_AsyncCallback)(void* userPtr, uint32_t userData, Orva_Err error,
                                            uint32_t flags);

/* ---- Exported functions ------------------------------------------------------- */

/* Driver, versions, camera list, open and close. */
ORVA_EXPORT Orva_Err Orva_LoadDriver(void);
ORVA_EXPORT void Orva_ReleaseDriver(void);
ORVA_EXPORT Orva_Err Orva_LibVersion(uint16_t* major, uint16_t* minor, uint16_t* build);
ORVA_EXPORT Orva_Err Orva_Version(uint16_t* major, uint16_t* minor);
ORVA_EXPORT Orva_Err Orva_ListCameras(Orva_CamListItem* list, uint32_t* count);
ORVA_EXPORT Orva_Err Orva_OpenCamera(uint32_t cameraId, Orva_Handle* handle);
ORVA_EXPORT Orva_Err Orva_CloseCamera(Orva_Handle handle);
ORVA_EXPORT Orva_Err Orva_RegisterUnpluggedCallback(Orva_Handle handle, Orva_AsyncCallback callback,
                                                    void* userPtr);

/* Settings operations. */
ORVA_EXPORT Orva_Err Orva_ReadSettingsFromCam(Orva_Handle handle, Orva_Settings* settings);
ORVA_EXPORT Orva_Err Orva_ReadDefaultSettings(Orva_Handle handle, Orva_Settings* settings);
ORVA_EXPORT Orva_Err Orva_PreflightSettings(Orva_Handle handle, Orva_Settings* settings);
ORVA_EXPORT Orva_Err Orva_SendSettingsToCam(Orva_Handle handle, Orva_Settings* settings);
ORVA_EXPORT Orva_Err Orva_TranslateSettings(Orva_Handle handle, Orva_Settings* settings);

/* Frame and settings queue, grab, streaming. */
ORVA_EXPORT Orva_Err Orva_QueueFrame(Orva_Handle handle, Orva_Frame* frame,
                                     Orva_AsyncCallback callback, uint32_t cbFlags, void* userPtr,
                                     uint32_t userData);
ORVA_EXPORT Orva_Err Orva_QueueSettings(Orva_Handle handle, Orva_Settings* settings,
                                        Orva_AsyncCallback callback, uint32_t cbFlags,
                                        void* userPtr, uint32_t userData);
ORVA_EXPORT Orva_Err Orva_Abort(Orva_Handle handle);
ORVA_EXPORT Orva_Err Orva_GrabFrame(Orva_Handle handle, Orva_Frame* frame);
ORVA_EXPORT Orva_Err Orva_SetStreaming(Orva_Handle handle, uint32_t on);
ORVA_EXPORT Orva_Err Orva_Trigger(Orva_Handle handle);
ORVA_EXPORT Orva_Err Orva_AutoExpose(Orva_Settings* settings, uint32_t x, uint32_t y,
                                     uint32_t width, uint32_t height);
ORVA_EXPORT Orva_Err Orva_WhiteBalance(Orva_Settings* settings, uint32_t x, uint32_t y,
                                       uint32_t width, uint32_t height);
ORVA_EXPORT Orva_Err Orva_PostProcessSingleFrame(Orva_Handle handle, Orva_Settings* settings,
                                                 Orva_Frame* in, Orva_Frame* out);

/* Parameter access. */
ORVA_EXPORT Orva_Err Orva_GetParam(Orva_Settings* settings, Orva_Param key, uint32_t* value);
ORVA_EXPORT Orva_Err Orva_GetParamS32(Orva_Settings* settings, Orva_ParamS32 key, int32_t* value);
ORVA_EXPORT Orva_Err Orva_GetParam64(Orva_Settings* settings, Orva_Param64 key, uint64_t* value);
ORVA_EXPORT Orva_Err Orva_SetParam(Orva_Settings* settings, Orva_Param key, uint32_t value);
ORVA_EXPORT Orva_Err Orva_SetParamS32(Orva_Settings* settings, Orva_ParamS32 key, int32_t value);
ORVA_EXPORT Orva_Err Orva_SetParam64(Orva_Settings* settings, Orva_Param64 key, uint64_t value);
ORVA_EXPORT Orva_Err Orva_GetParamMin(Orva_Settings* settings, Orva_Param key, uint32_t* value);
ORVA_EXPORT Orva_Err Orva_GetParamMax(Orva_Settings* settings, Orva_Param key, uint32_t* value);
ORVA_EXPORT Orva_Err Orva_GetParamS32Min(Orva_Settings* settings, Orva_ParamS32 key, int32_t* value);
ORVA_EXPORT Orva_Err Orva_GetParamS32Max(Orva_Settings* settings, Orva_ParamS32 key, int32_t* value);
ORVA_EXPORT Orva_Err Orva_GetParam64Min(Orva_Settings* settings, Orva_Param64 key, uint64_t* value);
ORVA_EXPORT Orva_Err Orva_GetParam64Max(Orva_Settings* settings, Orva_Param64 key, uint64_t* value);

/* Support, sparse and range tables. */
ORVA_EXPORT Orva_Err Orva_IsParamSupported(Orva_Handle handle, Orva_Param key);
ORVA_EXPORT Orva_Err Orva_IsParamS32Supported(Orva_Handle handle, Orva_ParamS32 key);
ORVA_EXPORT Orva_Err Orva_IsParam64Supported(Orva_Handle handle, Orva_Param64 key);
ORVA_EXPORT Orva_Err Orva_IsSparseTable(Orva_Settings* settings, Orva_Param key);
ORVA_EXPORT Orva_Err Orva_IsRangeTable(Orva_Settings* settings, Orva_Param key);
ORVA_EXPORT Orva_Err Orva_IsSparseTableS32(Orva_Settings* settings, Orva_ParamS32 key);
ORVA_EXPORT Orva_Err Orva_IsRangeTableS32(Orva_Settings* settings, Orva_ParamS32 key);
ORVA_EXPORT Orva_Err Orva_IsSparseTable64(Orva_Settings* settings, Orva_Param64 key);
ORVA_EXPORT Orva_Err Orva_IsRangeTable64(Orva_Settings* settings, Orva_Param64 key);
ORVA_EXPORT Orva_Err Orva_GetParamSparseTable(Orva_Settings* settings, Orva_Param key,
                                              uint32_t* table, int32_t* size);
ORVA_EXPORT Orva_Err Orva_GetParamSparseTableS32(Orva_Settings* settings, Orva_ParamS32 key,
                                                 int32_t* table, int32_t* size);
ORVA_EXPORT Orva_Err Orva_GetParamSparseTable64(Orva_Settings* settings, Orva_Param64 key,
                                                uint64_t* table, int32_t* size);

/* Info keys and strings. cvinfCcdType answers 0 for a monochrome sensor or
 * filter-wheel images, 1 for a Bayer sensor and 2 when the camera reports no
 * image format of these kinds. */
ORVA_EXPORT Orva_Err Orva_GetInfo(Orva_Handle handle, Orva_Info key, uint32_t* value);
ORVA_EXPORT Orva_Err Orva_GetSerialString(Orva_Handle handle, char* text, uint32_t size);
ORVA_EXPORT Orva_Err Orva_GetCameraModelString(Orva_Handle handle, char* text, uint32_t size);

/* Placeholders this driver does not serve: 8 before Orva_LoadDriver, else 1. */
ORVA_EXPORT Orva_Err Orva_SetFrameBuffers(uint32_t a, uint32_t b, uint32_t c);
ORVA_EXPORT Orva_Err Orva_GrabFrameNow(uint32_t a, uint32_t b);
ORVA_EXPORT Orva_Err Orva_GrabRawNow(uint32_t a, uint32_t b);
ORVA_EXPORT Orva_Err Orva_ProcessRaw(uint32_t a, uint32_t b);

/* Factory register access, reserved for the maker's factory tools. The window
 * is the camera's configuration block from its version quadlet on. Type 2
 * reads `count` words into `data`; type 3 writes them, but only when
 * `checkWord` is the check word of the data words: start from 0x4F525641,
 * then for each word w in order, turn the check left by 5 bits and XOR w
 * into it. The camera must be open with exclusive access (else 9). Any
 * other type, more words than the block holds, a null `data` with a non-zero
 * count, a check word that does not match, or a failed transfer answer 1;
 * nothing is written then. */
ORVA_EXPORT Orva_Err _Orva_factory_reserved0(Orva_Handle handle, uint32_t type, uint32_t* data,
                                             uint32_t count, uint32_t checkWord);

/* Image-format helpers (not traced). */
ORVA_EXPORT uint8_t Orva_is16bit(Orva_ImageFormat format);
ORVA_EXPORT uint8_t Orva_is3Color(Orva_ImageFormat format);
ORVA_EXPORT uint8_t Orva_isBayer(Orva_ImageFormat format);
ORVA_EXPORT uint8_t Orva_isColor(Orva_ImageFormat format);
ORVA_EXPORT uint8_t Orva_isMonochrome(Orva_ImageFormat format);
ORVA_EXPORT uint32_t Orva_CalcImageSize(Orva_ImageFormat format, uint32_t width, uint32_t height);
ORVA_EXPORT Orva_Err Orva_BayerToRgb(uint32_t algorithm, Orva_Frame* in, Orva_Frame* out);
ORVA_EXPORT Orva_Err Orva_BayerZoomVert(uint32_t factor, Orva_Frame* in, Orva_Frame* out);

#ifdef __cplusplus
static_assert(sizeof(Orva_Settings) == 260, "Orva_Settings is 260 bytes");
static_assert(sizeof(Orva_CamListItem) == 56, "Orva_CamListItem is 56 bytes");
#else
_Static_assert(sizeof(Orva_Settings) == 260, "Orva_Settings is 260 bytes");
_Static_assert(sizeof(Orva_CamListItem) == 56, "Orva_CamListItem is 56 bytes");
#endif

#endif /* ORVA_API_H */

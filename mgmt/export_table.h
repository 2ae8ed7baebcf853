// The layer's exports with their fixed ordinal numbers. Binding is by name;
// the ordinals are kept for callers that know a function by its number.
// `bound` marks the ordinals the capture application imports; those (and the
// other ordinals up to 53 and 200) mean the same in the legacy driver.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace orva::mgmt {

struct OrdinalExport {
    std::uint16_t ordinal;
    std::string_view name;
    bool bound;
};

inline constexpr std::array<OrdinalExport, 62> kOrdinalExports = {{
    {1, "Orva_Version", false},
    {2, "Orva_LoadDriver", true},
    {3, "Orva_ReleaseDriver", true},
    {4, "Orva_ListCameras", true},
    {5, "Orva_OpenCamera", true},
    {6, "Orva_CloseCamera", true},
    {7, "Orva_GetInfo", true},
    {8, "Orva_ReadDefaultSettings", true},
    {9, "Orva_ReadSettingsFromCam", true},
    {10, "Orva_SendSettingsToCam", true},
    {11, "Orva_TranslateSettings", false},
    {12, "Orva_GetParam", true},
    {13, "Orva_SetParam", true},
    {14, "Orva_GetParamMin", true},
    {15, "Orva_GetParamMax", true},
    {16, "Orva_SetFrameBuffers", false},
    {17, "Orva_SetStreaming", true},
    {18, "Orva_GrabFrame", true},
    {19, "Orva_GrabFrameNow", false},
    {20, "Orva_GrabRawNow", false},
    {21, "Orva_ProcessRaw", false},
    {22, "Orva_QueueFrame", true},
    {23, "Orva_QueueSettings", false},
    {24, "Orva_Abort", true},
    {25, "Orva_PreflightSettings", false},
    {26, "Orva_Trigger", false},
    {27, "Orva_GetSerialString", true},
    {28, "Orva_IsParamSupported", false},
    {29, "Orva_GetParam64", true},
    {30, "Orva_SetParam64", true},
    {31, "Orva_GetParam64Min", true},
    {32, "Orva_GetParam64Max", true},
    {33, "Orva_IsParam64Supported", false},
    {34, "Orva_GetParamSparseTable", true},
    {35, "Orva_GetParamSparseTable64", false},
    {36, "Orva_IsRangeTable", false},
    {37, "Orva_IsRangeTable64", false},
    {38, "Orva_IsSparseTable", false},
    {39, "Orva_IsSparseTable64", false},
    {40, "Orva_GetParamS32", true},
    {41, "Orva_SetParamS32", true},
    {42, "Orva_GetParamS32Min", true},
    {43, "Orva_GetParamS32Max", true},
    {44, "Orva_IsParamS32Supported", false},
    {45, "Orva_GetParamSparseTableS32", false},
    {46, "Orva_IsRangeTableS32", false},
    {47, "Orva_IsSparseTableS32", false},
    {48, "Orva_LibVersion", true},
    {50, "Orva_AutoExpose", false},
    {51, "Orva_WhiteBalance", false},
    {53, "Orva_RegisterUnpluggedCallback", true},
    {54, "Orva_is16bit", false},
    {55, "Orva_is3Color", false},
    {56, "Orva_isBayer", false},
    {57, "Orva_isColor", false},
    {58, "Orva_isMonochrome", false},
    {59, "Orva_CalcImageSize", false},
    {60, "Orva_BayerToRgb", false},
    {61, "Orva_BayerZoomVert", false},
    {62, "Orva_PostProcessSingleFrame", false},
    {63, "Orva_GetCameraModelString", false},
    {200, "_Orva_factory_reserved0", false},
}};

// The export of an ordinal; null for an ordinal that is not used.
constexpr const OrdinalExport* FindOrdinal(std::uint16_t ordinal) {
    for (const OrdinalExport& e : kOrdinalExports) {
        if (e.ordinal == ordinal) return &e;
    }
    return nullptr;
}

}  // namespace orva::mgmt

// The Info page and its template (133): what the camera and the driver are.
#include <cstdio>

#include "capture/camctl/cam_controls.h"
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"

namespace orva::capture {

using namespace ui;

namespace {

constexpr UINT kGroupCamera = 1151;
constexpr UINT kGroupCcd = 1152;
constexpr UINT kGroupCooling = 1153;
constexpr UINT kGroupFeatures = 1154;
constexpr UINT kGroupIntensifier = 1155;
constexpr UINT kGroupDriver = 1157;
constexpr UINT kBold[] = {kGroupCamera,  kGroupCcd,         kGroupFeatures,
                          kGroupCooling, kGroupIntensifier, kGroupDriver};
constexpr std::uint32_t kTypeIntensified = 9;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;

// One caption and its value label, in a row at y of a column at x.
DialogItem Caption(int x, int y, const char* text) {
    return {IDC_STATIC, WindowKind::Static, text, kLabel, x, y, 70, 8};
}
DialogItem Value(UINT id, int x, int y) {
    return {id, WindowKind::Static, "Not available", kLabel, x + 72, y, 60, 8};
}

std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

const DialogTemplate kCamInfoTemplate =
    PageTemplate("Info", 300, 240,
                 {{kGroupCamera, WindowKind::Button, "Camera", kGroup, 5, 5, 140, 70},
                  Caption(10, 17, "Camera type:"),
                  Value(kInfoCameraType, 10, 17),
                  Caption(10, 29, "Serial number:"),
                  Value(kInfoSerial, 10, 29),
                  Caption(10, 41, "Hardware version:"),
                  Value(kInfoHardware, 10, 41),
                  Caption(10, 53, "Firmware version:"),
                  Value(kInfoFirmware, 10, 53),
                  Caption(10, 65, "Unique ID:"),
                  Value(kInfoUniqueId, 10, 65),
                  {kGroupCcd, WindowKind::Button, "CCD", kGroup, 5, 80, 140, 70},
                  Caption(10, 92, "CCD type:"),
                  Value(kInfoCcdType, 10, 92),
                  Caption(10, 104, "CCD model:"),
                  Value(kInfoCcdModel, 10, 104),
                  Caption(10, 116, "Maximum CCD Width:"),
                  Value(kInfoCcdWidth, 10, 116),
                  Caption(10, 128, "Maximum CCD Height:"),
                  Value(kInfoCcdHeight, 10, 128),
                  Caption(10, 140, "Pixel depth:"),
                  Value(kInfoPixelDepth, 10, 140),
                  {kGroupCooling, WindowKind::Button, "Cooling", kGroup, 150, 5, 145, 60},
                  Caption(155, 17, "Cooling:"),
                  Value(kInfoCooling, 155, 17),
                  Caption(155, 29, "Regulated Cooling:"),
                  Value(kInfoRegulated, 155, 29),
                  Caption(155, 41, "Min Regulated Temp:"),
                  Value(kInfoMinTemp, 155, 41),
                  Caption(155, 53, "Max Regulated Temp:"),
                  Value(kInfoMaxTemp, 155, 53),
                  {kGroupFeatures, WindowKind::Button, "Features", kGroup, 150, 70, 145, 48},
                  Caption(155, 82, "Fan Control:"),
                  Value(kInfoFan, 155, 82),
                  Caption(155, 94, "Blackout Mode:"),
                  Value(kInfoBlackout, 155, 94),
                  Caption(155, 106, "High Sensitivity:"),
                  Value(kInfoHighSensitivity, 155, 106),
                  {kGroupIntensifier, WindowKind::Button, "Intensifier", kGroup, 150, 123, 145, 24},
                  Caption(155, 135, "Intensifier Tube:"),
                  Value(kInfoIntensifier, 155, 135),
                  {kGroupDriver, WindowKind::Button, "Orva", kGroup, 5, 155, 140, 24},
                  Caption(10, 167, "Driver Version:"),
                  Value(kInfoDriver, 10, 167),
                  {kInfoFooter, WindowKind::Static, "", kLabel, 5, 225, 200, 8}});

CCamctlInfo::CCamctlInfo() : CCamctl(kCamInfoDialog, "Info") {}

std::span<const UINT> CCamctlInfo::BoldGroups() const { return kBold; }

bool CCamctlInfo::OnInitDialog() {
    const bool result = CCamctl::OnInitDialog();
    ApplyBoldFont();
    return result;
}

void CCamctlInfo::UpdateControls() {
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    std::uint32_t v = 0;
    auto info = [&](Orva_Info key) { return s.GetInfo(key, &v) == 0; };
    auto available = [&](UINT id, Orva_Info key, const char* text) {
        if (info(key) && v != 0) SetDlgItemText(id, text);
    };
    if (info(cvinfBitDepth)) SetDlgItemText(kInfoPixelDepth, Format("%u", v));
    const char* typeText = s.EmptyText();
    SetDlgItemText(kInfoCameraType, typeText != nullptr ? typeText : s.CameraTypeName());
    SetDlgItemText(kInfoCcdModel, s.CcdTypeName());
    SetDlgItemText(kInfoCcdType, s.CcdColourName());
    available(kInfoCooling, cvinfCooled, "Cooling available");
    if (info(cvinfHardwareVersion)) SetDlgItemText(kInfoHardware, Format("%u", v));
    if (info(cvinfSerialNumber)) {
        if (v != 0) {
            SetDlgItemText(kInfoSerial, Format("%u", v));
        } else {
            char serial[30] = {};
            SetDlgItemText(kInfoSerial,
                           s.GetSerialText(serial, sizeof serial) ? std::string(serial) : "0");
        }
    }
    if (info(cvinfFirmwareVersion)) {
        const std::uint32_t version = v;
        std::uint32_t build = 0;
        s.GetInfo(cvinfFirmwareBuild, &build);
        SetDlgItemText(kInfoFirmware,
                       build != 0 ? Format("%u.%u", version, build) : Format("%u", version));
    }
    if (info(cvinfUniqueId)) SetDlgItemText(kInfoUniqueId, Format("%u", v));
    if (s.CameraType() == kTypeIntensified) {
        if (const char* tube = s.IntensifierName()) SetDlgItemText(kInfoIntensifier, tube);
    }
    if (info(cvinfCcdWidth)) SetDlgItemText(kInfoCcdWidth, Format("%u", v));
    if (info(cvinfCcdHeight)) SetDlgItemText(kInfoCcdHeight, Format("%u", v));
    available(kInfoRegulated, cvinfRegulatedCooling, "Available");
    available(kInfoFan, cvinfFanControl, "Available");
    available(kInfoHighSensitivity, cvinfHighSensitivityMode, "Available");
    available(kInfoBlackout, cvinfBlackoutMode, "Available");
    std::uint16_t major = 0, minor = 0, build = 0;
    if (Orva_LibVersion(&major, &minor, &build) == 0) {
        SetDlgItemText(kInfoDriver, Format("%u.%u.%u", major, minor, build));
    }
    std::int32_t t = 0;
    if (s.GetParamS32Min(cvprmS32RegulatedCoolingTemp, &t) == 0) {
        SetDlgItemText(kInfoMinTemp, Format("%d C", t));
    }
    if (s.GetParamS32Max(cvprmS32RegulatedCoolingTemp, &t) == 0) {
        SetDlgItemText(kInfoMaxTemp, Format("%d C", t));
    }
}

}  // namespace orva::capture

// The Info page and its template (133): what the camera and the driver are.
#include <cstdio>
#include <vector>

#include "capture/camctl/cam_controls.h"
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_templates.h"

namespace orva::capture {

using namespace ui;

namespace {

// Builds the Info page's dialog template in code and fills its labels from the camera session.
// Items lays out each group as a box of caption and value pairs, with every value label starting
// as "Not available". UpdateControls then replaces a label's text when the matching query
// succeeds, so the starting text doubles as the answer for properties that cannot be read. The
// control ids in the template are what tie the two halves together.
constexpr UINT kGroupCamera = 1151;
constexpr UINT kGroupCcd = 1152;
constexpr UINT kGroupCooling = 1153;
constexpr UINT kGroupFeatures = 1154;
constexpr UINT kGroupIntensifier = 1155;
constexpr UINT kGroupDriver = 1157;
constexpr UINT kBold[] = {kGroupCamera,  kGroupCcd,         kGroupFeatures,
                          kGroupCooling, kGroupIntensifier, kGroupDriver};
// The camera type for which UpdateControls asks for an intensifier name.
constexpr std::uint32_t kTypeIntensified = 9;

constexpr DWORD kLabel = WS_VISIBLE | SS_LEFT;
constexpr DWORD kGroup = WS_VISIBLE | BS_GROUPBOX;

// A group box of value rows: each row a caption and its value label, which
// starts as "Not available".
struct Row {
    const char* caption;
    // The id of the value label, which UpdateControls uses to write the text; captions share
    // IDC_STATIC because nothing addresses them later.
    UINT id;
};
// Holds a position and width but no height, since Items works the height out from the number of
// rows.
struct Group {
    UINT id;
    const char* text;
    int x, y, cx;
    std::vector<Row> rows;
};

// Turns the groups into a flat list of dialog items, each box followed by its rows. Rows are 12
// units apart and a box adds 12 for its title: five rows at y 5 give a box 72 high with rows at
// 17, 29, 41, 53 and 65.
std::vector<DialogItem> Items(const std::vector<Group>& groups) {
    std::vector<DialogItem> items;
    for (const Group& g : groups) {
        const int height = 12 * static_cast<int>(g.rows.size()) + 12;
        items.push_back({g.id, WindowKind::Button, g.text, kGroup, g.x, g.y, g.cx, height});
        int y = g.y + 12;
        for (const Row& r : g.rows) {
            // The caption ends at x + 75 and the value spans x + 77 to x + 137, so a group must be
            // at least 137 wide to hold both.
            items.push_back({IDC_STATIC, WindowKind::Static, r.caption, kLabel, g.x + 5, y, 70, 8});
            items.push_back(
                {r.id, WindowKind::Static, "Not available", kLabel, g.x + 77, y, 60, 8});
            y += 12;
        }
    }
    items.push_back({kInfoFooter, WindowKind::Static, "", kLabel, 5, 225, 200, 8});
    return items;
}

// The result is cut to 63 characters. The arguments go straight to snprintf, so their types must
// match the format.
std::string Format(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return text;
}

}  // namespace

// Group positions are fixed numbers, although heights follow the rows. The Camera box ends at 5 +
// 72 = 77 and the next starts at 82, so adding a row there means moving the groups below it.
const DialogTemplate kCamInfoTemplate =
    PageTemplate("Info", 300, 240,
                 Items({{kGroupCamera,
                         "Camera",
                         5,
                         5,
                         140,
                         {{"Camera type:", kInfoCameraType},
                          {"Serial number:", kInfoSerial},
                          {"Hardware version:", kInfoHardware},
                          {"Firmware version:", kInfoFirmware},
                          {"Unique ID:", kInfoUniqueId}}},
                        {kGroupCcd,
                         "CCD",
                         5,
                         82,
                         140,
                         {{"CCD type:", kInfoCcdType},
                          {"CCD model:", kInfoCcdModel},
                          {"Maximum CCD Width:", kInfoCcdWidth},
                          {"Maximum CCD Height:", kInfoCcdHeight},
                          {"Pixel depth:", kInfoPixelDepth}}},
                        {kGroupDriver, "Orva", 5, 159, 140, {{"Driver Version:", kInfoDriver}}},
                        {kGroupCooling,
                         "Cooling",
                         150,
                         5,
                         145,
                         {{"Cooling:", kInfoCooling},
                          {"Regulated Cooling:", kInfoRegulated},
                          {"Min Regulated Temp:", kInfoMinTemp},
                          {"Max Regulated Temp:", kInfoMaxTemp}}},
                        {kGroupFeatures,
                         "Features",
                         150,
                         70,
                         145,
                         {{"Fan Control:", kInfoFan},
                          {"Blackout Mode:", kInfoBlackout},
                          {"High Sensitivity:", kInfoHighSensitivity}}},
                        {kGroupIntensifier,
                         "Intensifier",
                         150,
                         123,
                         145,
                         {{"Intensifier Tube:", kInfoIntensifier}}}}));

CCamctlInfo::CCamctlInfo() : CCamctl(kCamInfoDialog, "Info") {}

std::span<const UINT> CCamctlInfo::BoldGroups() const { return kBold; }

bool CCamctlInfo::OnInitDialog() {
    const bool result = CCamctl::OnInitDialog();
    ApplyBoldFont();
    return result;
}

// A failed query leaves its label as it stands, which is the starting text or whatever an earlier
// refresh wrote.
void CCamctlInfo::UpdateControls() {
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    std::uint32_t v = 0;
    // Every call writes to the same v, so a result must be used before the next query.
    auto info = [&](Orva_Info key) { return s.GetInfo(key, &v) == 0; };
    // Writes the text just for a non-zero property; zero and a failed query both leave the label
    // alone.
    auto available = [&](UINT id, Orva_Info key, const char* text) {
        if (info(key) && v != 0) SetDlgItemText(id, text);
    };
    if (info(cvinfBitDepth)) SetDlgItemText(kInfoPixelDepth, Format("%u", v));
    // A non-null EmptyText takes the place of the camera type name.
    const char* typeText = s.EmptyText();
    SetDlgItemText(kInfoCameraType, typeText != nullptr ? typeText : s.CameraTypeName());
    SetDlgItemText(kInfoCcdModel, s.CcdTypeName());
    SetDlgItemText(kInfoCcdType, s.CcdColourName());
    available(kInfoCooling, cvinfCooled, "Cooling available");
    if (info(cvinfHardwareVersion)) SetDlgItemText(kInfoHardware, Format("%u", v));
    if (info(cvinfSerialNumber)) {
        // A serial number of 0 means that the text form is tried instead, and "0" is shown if that
        // fails too.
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
        // The result is not checked because build starts at 0, and a build of 0 is left out:
        // version 3 with build 12 shows "3.12", without it "3".
        s.GetInfo(cvinfFirmwareBuild, &build);
        SetDlgItemText(kInfoFirmware,
                       build != 0 ? Format("%u.%u", version, build) : Format("%u", version));
    }
    if (info(cvinfUniqueId)) SetDlgItemText(kInfoUniqueId, Format("%u", v));
    if (s.CameraType() == kTypeIntensified) {
        // A null name leaves the label unchanged.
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
    // The lowest and highest temperatures are read independently, so one can be shown without the
    // other.
    if (s.GetParamS32Min(cvprmS32RegulatedCoolingTemp, &t) == 0) {
        SetDlgItemText(kInfoMinTemp, Format("%d C", t));
    }
    if (s.GetParamS32Max(cvprmS32RegulatedCoolingTemp, &t) == 0) {
        SetDlgItemText(kInfoMaxTemp, Format("%d C", t));
    }
}

}  // namespace orva::capture

// Template 141: the colour-exposure page of the camera settings sheet.
#include "capture/camctl/templates/exposure_templates.h"
#include "capture/capture_templates.h"

namespace orva::capture {

namespace {

// Builds the items in tab order: the radio buttons and push buttons come before the sliders, which
// are appended afterwards.
std::vector<ui::DialogItem> Items() {
    using namespace ui;
    // Automatic radio buttons clear one another within their group; WS_GROUP on the first one,
    // "Linear scale", starts that group.
    constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
    std::vector<DialogItem> items = {
        {kExpHistogram, WindowKind::Static, "", WS_VISIBLE | 0x7 | SS_NOTIFY, 7, 5, 236, 50},
        {1146, WindowKind::Button, "Exposure", WS_VISIBLE | BS_GROUPBOX, 5, 60, 240, 180},
        {kColExpLinear, WindowKind::Button, "Linear scale", kRadio | WS_GROUP, 10, 110, 70, 10},
        {kColExpNotLinked, WindowKind::Button, "Not linked", kRadio, 85, 110, 70, 10},
        {kColExpAdditive, WindowKind::Button, "Additive (disabled)",
         WS_DISABLED | BS_AUTORADIOBUTTON, 160, 110, 80, 10},
        {kColExpAutoExpose, WindowKind::Button, "Auto-Expose Green", WS_VISIBLE | WS_TABSTOP, 10,
         250, 75, 14},
        {kColExpWhiteBalance, WindowKind::Button, "White Balance", WS_VISIBLE | WS_TABSTOP, 90, 250,
         70, 14},
        {kColExpDefaults, WindowKind::Button, "Defaults", WS_VISIBLE | WS_TABSTOP, 170, 250, 70,
         14},
    };
    // Only the green row has fields for its minimum and maximum; red and blue below get a label, a
    // slider and a value.
    AddSliderRow(items, kColExpGreenSlider, kColExpMin, kColExpMax, kColExpGreenValue, 72);
    AddLabel(items, "Red", 140);
    items.push_back({kColExpRedSlider, WindowKind::Trackbar, "",
                     WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS, 10, 140, 170, 14});
    // Read-only, so the user changes the value with the slider and not by typing. The field ends
    // at 240 (185 + 55), inside the group box, which ends at 245.
    items.push_back({kColExpRedValue, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | ES_READONLY,
                     185, 140, 55, 12});
    AddLabel(items, "Blue", 180);
    items.push_back({kColExpBlueSlider, WindowKind::Trackbar, "",
                     WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS, 10, 180, 170, 14});
    items.push_back({kColExpBlueValue, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | ES_READONLY,
                     185, 180, 55, 12});
    return items;
}

}  // namespace

// Items() runs while this constant is being initialised, so it must not depend on objects that
// another source file initialises at run time.
const ui::DialogTemplate kCamColExpTemplate = PageTemplate("Color Balance", 250, 270, Items());

}  // namespace orva::capture

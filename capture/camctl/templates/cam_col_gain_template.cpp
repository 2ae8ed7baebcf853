// Template 140: the colour-gain page of the camera settings sheet.
#include "capture/camctl/templates/exposure_templates.h"
#include "capture/capture_templates.h"

namespace orva::capture {

namespace {

// A colour's row at y: its name, the slider, the labels of its two ends and
// its middle, and the value field.
void AddScaleRow(std::vector<ui::DialogItem>& items, const char* name, ui::UINT slider,
                 ui::UINT value, int y) {
    using namespace ui;
    // Label, slider and value field share y, so moving a row takes a change to that one argument.
    AddLabel(items, name, y);
    items.push_back(
        {slider, WindowKind::Trackbar, "", WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS, 10, y, 170, 14});
    items.push_back(
        {IDC_STATIC, WindowKind::Static, "0.01", WS_VISIBLE | SS_LEFT, 10, y + 15, 30, 8});
    // The slider spans 10 to 180 and this label 80 to 110, so both are centred on 95. Equal
    // distances from 0.01 to 1.0 and from 1.0 to 100 mark a logarithmic scale, a factor of 100 to
    // either side.
    items.push_back(
        {IDC_STATIC, WindowKind::Static, "1.0", WS_VISIBLE | SS_CENTER, 80, y + 15, 30, 8});
    items.push_back(
        {IDC_STATIC, WindowKind::Static, "100", WS_VISIBLE | SS_RIGHT, 150, y + 15, 30, 8});
    items.push_back(
        {value, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | ES_READONLY, 185, y, 55, 12});
}

std::vector<ui::DialogItem> Items() {
    using namespace ui;
    std::vector<DialogItem> items = {
        {kExpHistogram, WindowKind::Static, "", WS_VISIBLE | 0x7 | SS_NOTIFY, 7, 5, 236, 50},
        {kColGainGroup, WindowKind::Button, "Color Gain", WS_VISIBLE | BS_GROUPBOX, 5, 60, 240,
         150},
        {kColGainWhiteBalance, WindowKind::Button, "White Balance", WS_VISIBLE | WS_TABSTOP, 10,
         220, 70, 14},
        {kColGainDefaults, WindowKind::Button, "Defaults", WS_VISIBLE | WS_TABSTOP, 170, 220, 70,
         14},
    };
    // Rows are 45 units apart. The blue row's scale labels end at 198 (175 + 15 + 8), above the
    // group box's lower edge at 210; a further row would need a taller box and lower buttons.
    AddScaleRow(items, "Green", kColGainGreenSlider, kColGainGreenValue, 85);
    AddScaleRow(items, "Red", kColGainRedSlider, kColGainRedValue, 130);
    AddScaleRow(items, "Blue", kColGainBlueSlider, kColGainBlueValue, 175);
    return items;
}

}  // namespace

// The page height of 240 leaves 6 units below the buttons, which end at 234.
const ui::DialogTemplate kCamColGainTemplate = PageTemplate("Color Balance", 250, 240, Items());

}  // namespace orva::capture

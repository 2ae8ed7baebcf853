// The parts the exposure pages' templates share: the histogram at the top,
// the buttons at the bottom and the exposure row.
#pragma once

#include "capture/camctl/cam_controls.h"
#include "capture/camctl/templates/page_template.h"

namespace orva::capture {

// The histogram, the buttons and the exposure row at y; a group box titled
// "Exposure" (1147) around it when `group` is set, else a plain label.
inline std::vector<ui::DialogItem> ExposurePageItems(bool group, int y) {
    using namespace ui;
    std::vector<DialogItem> items = {
        {kExpHistogram, WindowKind::Static, "", WS_VISIBLE | 0x7 | SS_NOTIFY, 7, 5, 236, 50},
        {kExpAutoExpose, WindowKind::Button, "Auto Exposure", WS_VISIBLE | WS_TABSTOP, 10, 275, 70,
         14},
        {kExpDefaults, WindowKind::Button, "Restore Defaults", WS_VISIBLE | WS_TABSTOP, 170, 275,
         70, 14},
    };
    if (group) {
        items.push_back(
            {1147, WindowKind::Button, "Exposure", WS_VISIBLE | BS_GROUPBOX, 5, y - 12, 240, 44});
    } else {
        items.push_back(
            {IDC_STATIC, WindowKind::Static, "Exposure", WS_VISIBLE, 10, y - 10, 80, 8});
    }
    AddSliderRow(items, kExpExposureSlider, kExpExposureMin, kExpExposureMax, kExpExposureValue, y);
    return items;
}

inline void AddGroup(std::vector<ui::DialogItem>& items, ui::UINT id, const char* text, int y) {
    items.push_back(
        {id, ui::WindowKind::Button, text, ui::WS_VISIBLE | ui::BS_GROUPBOX, 5, y - 12, 240, 44});
}
inline void AddLabel(std::vector<ui::DialogItem>& items, const char* text, int y) {
    items.push_back(
        {ui::IDC_STATIC, ui::WindowKind::Static, text, ui::WS_VISIBLE, 10, y - 10, 80, 8});
}

// Exposure, gain and one more row, each in a group box (templates 131, 166).
struct GroupRow {
    ui::UINT group;
    const char* text;
    ui::UINT slider, minimum, maximum, value;
};
inline std::vector<ui::DialogItem> GroupedExposureItems(const GroupRow& third) {
    auto items = ExposurePageItems(true, 75);
    AddGroup(items, 1148, "Gain", 135);
    AddSliderRow(items, kExpGainSlider, kExpGainMin, kExpGainMax, kExpGainValue, 135);
    AddGroup(items, third.group, third.text, 195);
    AddSliderRow(items, third.slider, third.minimum, third.maximum, third.value, 195);
    return items;
}

}  // namespace orva::capture

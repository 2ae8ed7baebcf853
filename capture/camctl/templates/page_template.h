// The frame shared by the settings pages' templates: a child page with a
// caption in the 8-point dialog font.
#pragma once

#include <utility>
#include <vector>

#include "platform/ui/module.h"

namespace orva::capture {

inline ui::DialogTemplate PageTemplate(const char* caption, int cx, int cy,
                                       std::vector<ui::DialogItem> items) {
    return {caption,
            ui::WS_CHILD | ui::WS_CAPTION | ui::DS_SETFONT,
            0,
            ui::FontDesc{"MS Sans Serif", 8, 400},
            0,
            0,
            cx,
            cy,
            std::move(items)};
}

// A value row at y: a slider with "min" and "max" labels at its ends and a
// value field between them.
inline void AddSliderRow(std::vector<ui::DialogItem>& items, ui::UINT slider, ui::UINT minimum,
                         ui::UINT maximum, ui::UINT value, int y) {
    using namespace ui;
    items.push_back(
        {slider, WindowKind::Trackbar, "", WS_VISIBLE | WS_TABSTOP | TBS_NOTICKS, 10, y, 230, 14});
    items.push_back({minimum, WindowKind::Static, "min", WS_VISIBLE | SS_LEFT, 10, y + 16, 70, 8});
    items.push_back(
        {maximum, WindowKind::Static, "max", WS_VISIBLE | SS_RIGHT, 170, y + 16, 70, 8});
    items.push_back(
        {value, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | ES_READONLY, 95, y + 14, 60, 12});
}

}  // namespace orva::capture

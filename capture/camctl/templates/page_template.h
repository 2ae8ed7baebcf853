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

// A page whose controls are still to come: its caption as a label.
inline ui::DialogTemplate PlainPageTemplate(const char* caption) {
    return PageTemplate(caption, 250, 230,
                        {{ui::IDC_STATIC, ui::WindowKind::Static, caption,
                          ui::WS_VISIBLE | ui::SS_LEFT, 7, 7, 200, 8}});
}

}  // namespace orva::capture

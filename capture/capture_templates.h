// The dialog templates of the capture library, one file each beside the
// window that uses it; CaptureModule() registers them under their ids.
#pragma once

#include "platform/ui/module.h"

namespace orva::capture {

extern const ui::DialogTemplate kAboutTemplate;         // 100
extern const ui::DialogTemplate kPopupEditTemplate;     // 102
extern const ui::DialogTemplate kValueEntryTemplate;    // 134
extern const ui::DialogTemplate kDispBasicTemplate;     // 144
extern const ui::DialogTemplate kWhiteBalanceTemplate;  // 146
extern const ui::DialogTemplate kDispLevelsTemplate;    // 147
extern const ui::DialogTemplate kCamBasicTemplate;      // 130
extern const ui::DialogTemplate kCamExposureTemplate;   // 131
extern const ui::DialogTemplate kCamAdvancedTemplate;   // 132
extern const ui::DialogTemplate kCamInfoTemplate;       // 133
extern const ui::DialogTemplate kCamColGainTemplate;    // 140
extern const ui::DialogTemplate kCamColExpTemplate;     // 141
extern const ui::DialogTemplate kCamIntensifiedTemplate;  // 160
extern const ui::DialogTemplate kCamZentripTemplate;      // 166
extern const ui::DialogTemplate kRegCoolingTemplate;      // 169
extern const ui::DialogTemplate kSaveOptionsTemplate;     // 142

}  // namespace orva::capture

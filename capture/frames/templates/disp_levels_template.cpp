// Template 147: the Levels page of the display settings sheet.
#include "capture/capture_templates.h"
#include "capture/frames/disp_controls.h"

namespace orva::capture {

using namespace ui;

namespace {

// A static drawn as a black frame.
constexpr DWORD kBlackFrame = 0x7;

}  // namespace

// The black frame reserves the area for the levels control, and SS_NOTIFY lets that static receive
// mouse input. WS_GROUP on Green opens the radio group and WS_GROUP on the check box below closes
// it, so the order of these entries matters: a control moved between them would join the group.
// The three colour buttons start disabled because without separate levels a change applies to all
// channels; ticking the box enables them. BS_PUSHLIKE draws them as push buttons while they keep
// their exclusive choice. The four edit fields start empty and get their text from the current
// document.
const DialogTemplate kDispLevelsTemplate{
    "Levels",
    WS_CHILD | WS_CAPTION | DS_SETFONT,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    200,
    150,
    {{kDispLevels, WindowKind::Static, "", WS_VISIBLE | kBlackFrame | SS_NOTIFY, 7, 7, 186, 50},
     {kDispGreen, WindowKind::Button, "Green",
      WS_VISIBLE | WS_DISABLED | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 7, 62,
      40, 12},
     {kDispRed, WindowKind::Button, "Red",
      WS_VISIBLE | WS_DISABLED | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 50, 62, 40, 12},
     {kDispBlue, WindowKind::Button, "Blue",
      WS_VISIBLE | WS_DISABLED | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 93, 62, 40, 12},
     {kDispSeparate, WindowKind::Button, "Separate levels for each color",
      WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 78, 150, 10},
     {IDC_STATIC, WindowKind::Static, "Black level", WS_VISIBLE | SS_LEFT, 7, 94, 45, 8},
     {kDispBlackField, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 55, 92, 40, 12},
     {IDC_STATIC, WindowKind::Static, "White level", WS_VISIBLE | SS_LEFT, 100, 94, 45, 8},
     {kDispWhiteField, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 148, 92, 40, 12},
     {IDC_STATIC, WindowKind::Static, "White value", WS_VISIBLE | SS_LEFT, 7, 110, 45, 8},
     {kDispWhiteValueField, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 55, 108, 40,
      12},
     {IDC_STATIC, WindowKind::Static, "Gamma", WS_VISIBLE | SS_LEFT, 100, 110, 45, 8},
     {kDispGammaField, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 148, 108, 40, 12},
     {kDispDefaultLevels, WindowKind::Button, "Default Levels", WS_VISIBLE | WS_TABSTOP, 7, 128, 70,
      14},
     {kDispAutoContrast, WindowKind::Button, "Auto Contrast", WS_VISIBLE | WS_TABSTOP, 85, 128, 70,
      14}}};

}  // namespace orva::capture

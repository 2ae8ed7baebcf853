// Template 144: the Basic page of the display settings sheet.
#include "capture/capture_templates.h"
#include "capture/frames/disp_controls.h"

namespace orva::capture {

using namespace ui;

// The combo box height of 80 includes the opened list, not just the field. CBS_SORT orders added
// strings as text, which would put "100" before "12.5"; the numeric order that the display sheet
// test expects needs insertion at explicit positions.
const DialogTemplate kDispBasicTemplate{
    "Basic",
    WS_CHILD | WS_CAPTION | DS_SETFONT,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    200,
    120,
    {{IDC_STATIC, WindowKind::Static, "Zoom", WS_VISIBLE | SS_LEFT, 10, 12, 30, 8},
     {kDispZoom, WindowKind::ComboBox, "",
      WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWN | CBS_SORT, 45, 10, 60, 80},
     {kDispRotate, WindowKind::Button, "Rotate 180 degrees",
      WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, 10, 32, 120, 10},
     {kDispGamma, WindowKind::Button, "Gamma correction", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX,
      10, 48, 120, 10},
     {kDispDefaults, WindowKind::Button, "Display Defaults", WS_VISIBLE | WS_TABSTOP, 10, 70, 80,
      14}}};

}  // namespace orva::capture

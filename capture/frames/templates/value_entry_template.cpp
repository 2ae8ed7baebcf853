// Template 134: the value-entry dialog, a popup without caption laid over the
// field that opened it.
#include "capture/capture_templates.h"
#include "capture/frames/value_field.h"

namespace orva::capture {

using namespace ui;

// The empty title is what the display sheet test uses to find this dialog, so adding a caption
// text would break that lookup. IDOK is the default button and answers Enter; IDCANCEL answers
// Escape. The current value has its own id because its text is set at run time.
const DialogTemplate kValueEntryTemplate{
    "",
    WS_POPUP | WS_BORDER | DS_MODALFRAME | DS_SETFONT,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    117,
    46,
    {{IDC_STATIC, WindowKind::Static, "Current value:", WS_VISIBLE | SS_LEFT, 5, 7, 48, 8},
     {kValueEntryCurrent, WindowKind::Static, "", WS_VISIBLE | SS_LEFT, 55, 7, 58, 8},
     {IDC_STATIC, WindowKind::Static, "New value:", WS_VISIBLE | SS_LEFT, 5, 19, 48, 8},
     {kValueEntryEdit, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL,
      55, 17, 58, 12},
     {IDOK, WindowKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 5, 31, 50, 12},
     {IDCANCEL, WindowKind::Button, "Cancel", WS_VISIBLE | WS_TABSTOP, 63, 31, 50, 12}}};

}  // namespace orva::capture

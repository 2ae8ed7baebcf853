// Template 102: the popup of the click-to-edit controls, a frameless window
// whose edit field is laid over the clicked control.
#include "capture/camctl/popup_edit.h"
#include "capture/capture_templates.h"

namespace orva::capture {

using namespace ui;

const DialogTemplate kPopupEditTemplate{
    "",
    WS_POPUP | DS_SETFONT,
    WS_EX_TOOLWINDOW,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    150,
    30,
    {{kPopupEdit, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0,
      60, 12},
     {kPopupCurrent, WindowKind::Static, "", WS_VISIBLE | SS_LEFT, 0, 16, 60, 8},
     {IDOK, WindowKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 64, 0, 40, 12},
     {IDCANCEL, WindowKind::Button, "Cancel", WS_VISIBLE | WS_TABSTOP, 106, 0, 40, 12}}};

}  // namespace orva::capture

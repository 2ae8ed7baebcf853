// Template 146: the white-balance dialog, hidden at creation, without a close
// box; its OK button appears only after a failed run.
#include "capture/capture_templates.h"
#include "capture/frames/white_balance_dlg.h"

namespace orva::capture {

using namespace ui;

const DialogTemplate kWhiteBalanceTemplate{
    "White Balance",
    WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_CENTER | DS_SETFONT,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    187,
    55,
    {{kWhiteBalanceText, WindowKind::Static, "", WS_VISIBLE | SS_LEFT, 6, 7, 175, 20},
     {IDOK, WindowKind::Button, "OK", WS_TABSTOP | BS_DEFPUSHBUTTON, 68, 34, 50, 14}}};

}  // namespace orva::capture

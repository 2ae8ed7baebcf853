// Template 100: the About box.
#include "capture/capture_templates.h"
#include "capture/frames/about_dlg.h"

namespace orva::capture {

using namespace ui;

// Labels that no code addresses share IDC_STATIC, while the two version lines have ids of their
// own so that they can be filled in at run time. Until then the program line is blank and the
// driver line reads "not available", which is also a sensible text when no version can be read.
// With SS_ICON, the text "128" names an icon resource.
const DialogTemplate kAboutTemplate{
    "About Tessmar",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    282,
    99,
    {{IDC_STATIC, WindowKind::Static, "128", WS_VISIBLE | SS_ICON, 11, 10, 20, 20},
     {kAboutProgramVersion, WindowKind::Static, "", WS_VISIBLE | SS_LEFT, 40, 10, 170, 8},
     {IDC_STATIC, WindowKind::Static, "Copyright (C) Corvanta. All rights reserved.",
      WS_VISIBLE | SS_LEFT, 40, 22, 170, 8},
     {IDC_STATIC, WindowKind::Static, "OrvaDriver DLL:", WS_VISIBLE | SS_LEFT, 40, 38, 60, 8},
     {kAboutDriverVersion, WindowKind::Static, "not available", WS_VISIBLE | SS_LEFT, 104, 38, 106,
      8},
     {IDC_STATIC, WindowKind::Static,
      "This program uses the TIFF library (libtiff). Copyright (c) 1988-1997 Sam Leffler, "
      "Copyright (c) 1991-1997 Silicon Graphics, Inc.",
      WS_VISIBLE | SS_LEFT, 40, 54, 230, 32},
     {IDOK, WindowKind::Button, "OK", WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_DEFPUSHBUTTON, 225, 7,
      50, 14}}};

}  // namespace orva::capture

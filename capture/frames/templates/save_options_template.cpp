// Template 142: the save dialog's panel, three kinds in a column on the left
// and the two alignments on the right, each an automatic radio group.
#include "capture/capture_templates.h"
#include "capture/frames/file_dialog_save.h"

namespace orva::capture {

using namespace ui;

const DialogTemplate kSaveOptionsTemplate{
    "",
    WS_CHILD | WS_VISIBLE | DS_SETFONT,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    281,
    41,
    {{kRadioSaveRaw, WindowKind::Button, "Save only the raw data",
      WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 5, 5, 140, 10},
     {kRadioSaveAdjusted, WindowKind::Button, "Save image with adjusted color",
      WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 15, 140, 10},
     {kRadioSaveDisplayed, WindowKind::Button, "Save image as displayed on the screen",
      WS_VISIBLE | BS_AUTORADIOBUTTON, 5, 25, 140, 10},
     {kRadioMsbAligned, WindowKind::Button, "Most-Significant-Bit aligned",
      WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 175, 10, 100, 10},
     {kRadioLsbAligned, WindowKind::Button, "Least-Significant-Bit aligned",
      WS_VISIBLE | BS_AUTORADIOBUTTON, 175, 20, 100, 10}}};

}  // namespace orva::capture

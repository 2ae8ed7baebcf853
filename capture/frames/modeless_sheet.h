// A settings sheet that a frame creates on the heap with a modeless window.
#pragma once

#include <string>

#include "platform/ui/property_sheet.h"

namespace orva::capture {

// A close request tells the parent (else the owner) with WMA_CHILD_CLOSED,
// the active page leaves what it follows when the window goes, and the sheet
// deletes itself after its window is gone.
class CModelessSheet : public ui::CPropertySheet {
public:
    using ui::CPropertySheet::CPropertySheet;

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;
    void PostNcDestroy() override;
};

}  // namespace orva::capture

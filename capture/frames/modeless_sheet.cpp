/*
 * Extends a property sheet with a notice to its parent or owner on closing, a last deactivation of
 * the active page on destruction, and deletion of itself.
 */
#include "capture/frames/modeless_sheet.h"

#include "capture/app_messages.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

ui::LRESULT CModelessSheet::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == ui::WM_CLOSE) {
        ui::PostMessage(GetParentHwnd() != 0 ? GetParentHwnd() : GetOwnerHwnd(), WMA_CHILD_CLOSED,
                        static_cast<ui::WPARAM>(GetHwnd()), 0);
    } else if (message == ui::WM_DESTROY) {
        if (ui::CPropertyPage* page = GetActivePage()) page->OnKillActive();
    }
    return CPropertySheet::WindowProc(message, wParam, lParam);
}

void CModelessSheet::PostNcDestroy() {
    CPropertySheet::PostNcDestroy();
    // Stays last, because no member may be touched afterwards.
    delete this;
}

}  // namespace orva::capture

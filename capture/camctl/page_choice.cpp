// The pages of the camera settings sheet by the current camera's type and
// sensor.
#include "capture/camctl/cam_controls.h"

namespace orva::capture {

namespace {

constexpr std::uint32_t kTypeIntensified = 9;
constexpr std::uint32_t kCcdBayer = 1;

}  // namespace

void ChooseCamctlPages(ui::CPropertySheet& sheet, const CamctlPages& pages) {
    CCameraManager* manager = CCameraManager::Instance();
    const auto session =
        manager != nullptr ? manager->FindSession(manager->CurrentSessionId()) : nullptr;
    // With no manager or no current session, the sheet gets no pages at all.
    if (!session) return;
    std::uint32_t type = 0;
    session->GetInfo(cvinfCameraType, &type);
    sheet.AddPage(&pages.basic);
    // One of three exposure pages and then one of two colour pages is added, so a sheet gains five
    // pages. Type 9 with a Bayer sensor gives basic, intensified, colGain, advanced and info, in
    // that order.
    if (type == kTypeIntensified) {
        sheet.AddPage(&pages.intensified);
    } else if (type == kTypeEm) {
        sheet.AddPage(&pages.zentrip);
    } else {
        sheet.AddPage(&pages.exposure);
    }
    if (session->CcdType() == kCcdBayer) {
        sheet.AddPage(&pages.colGain);
    } else {
        sheet.AddPage(&pages.colExp);
    }
    sheet.AddPage(&pages.advanced);
    sheet.AddPage(&pages.info);
}

}  // namespace orva::capture

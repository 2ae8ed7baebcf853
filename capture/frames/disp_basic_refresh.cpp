// The Basic page's refresh and its "Rotate 180 degrees" handler: the rotation
// state lives in the camera session's settings as well as in the document.
// Their own unit, so that a build keeping the rotation only in the document
// can replace it.
#include "capture/camera_session.h"
#include "capture/frames/disp_controls.h"
#include "capture/frames/frame_commands.h"

namespace orva::capture {

void CDispctlBasic::Refresh() {
    DisplayParams params;
    if (!ReadParams(params)) return;
    if (ui::Window* rotate = GetDlgItem(kDispRotate)) rotate->EnableWindow(true);
    const auto session = CurrentSession();
    if (!session) return;
    CheckDlgButton(kDispRotate, session->Options().rotate180 ? 1 : 0);
    FillZoomList(params);
    const auto& c = params.levels.channel;
    const bool plain = (params.levels.separate == 0 && c[1].gamma == 1000) ||
                       (c[0].gamma == 1000 && c[1].gamma == 1000 && c[2].gamma == 1000);
    CheckDlgButton(kDispGamma, plain ? 0 : 1);
}

void CDispctlBasic::OnRotate180() {
    if (const auto document = Document()) ToggleRotate180(*document, CurrentSession().get());
}

}  // namespace orva::capture

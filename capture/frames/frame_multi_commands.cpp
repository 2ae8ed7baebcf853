// The main frame's commands in which the builds of the library differ: Live
// Preview, Snap, the zoom ladder and Rotate 180.
#include <string>

#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/display/image_doc.h"
#include "capture/frames/child_frames.h"
#include "capture/frames/main_frames.h"
#include "capture/snapshot.h"
#include "capture/tessmar_win.h"
#include "platform/ui/messaging.h"
#include "platform/ui/window.h"

namespace orva::capture {

namespace {
constexpr ZoomUpStep kMultiUp[] = {{25, 25}, {50, 50}, {100, 100}};
constexpr ZoomDownStep kMultiDown[] = {{100, 50}, {50, 25}, {25, 12}};
}  // namespace

const ZoomLadder kMultiZoomLadder{kMultiUp, kMultiDown};

// Works as a toggle: a live session is stopped, any other session is started. The live window is
// opened ahead of the null check, so the command can bring it up even when there is no session to
// start.
void CFrameMulti::OnLivePreview() {
    const auto session = CurrentSession();
    if (liveView_ == 0) OpenLive(session);
    if (!session) return;
    if (session->IsLive()) {
        session->StopLive();
        return;
    }
    if (sheets_.Camera() == 0 && !hostStart_) OnCameraSettings();
    session->StartLive();
}

void CFrameMulti::OnSnap() {
    const auto session = CurrentSession();
    if (!session) return;
    CFrameChildSnap* child = OpenSnapWindow(*this);
    if (child == nullptr) return;
    // The handle is taken while the child surely exists. Closing the window during the modal
    // dialog can leave the child pointer dangling, so this handle is tested before the pointer is
    // used again.
    const ui::HWND window = child->GetHwnd();
    // The new window stays behind the live window.
    if (auto* live = dynamic_cast<ui::CMDIChildWnd*>(ui::Window::FromHandle(liveFrame_)))
        MDIActivate(live);
    const std::uint32_t docId = child->DocumentId();
    if (const auto document = app_.Manager().FindBuffer(docId)) {
        document->AttachCamera(session->SessionId());
        ApplyOrientation(*document, *session);
    }
    // Held in a local because reading a member of a frame destroyed during the dialog would be
    // invalid.
    const ui::HWND self = GetHwnd();
    CProgressDlg progress(session, docId, this);
    progress.DoModal();
    // The frame may have closed while the dialog ran.
    if (!ui::IsWindow(self)) return;
    if (ui::IsWindow(window)) child->SetWindowText("Snap " + std::to_string(snapCounter_));
    // Rises even if the snap window was closed meanwhile; the title took the value before the
    // increment.
    ++snapCounter_;
}

// Both zoom commands walk the same ladder, and the flag picks the direction.
void CFrameMulti::OnZoomIn() {
    if (const auto document = CurrentDocument()) StepZoom(*document, kMultiZoomLadder, true);
}

void CFrameMulti::OnZoomOut() {
    if (const auto document = CurrentDocument()) StepZoom(*document, kMultiZoomLadder, false);
}

// The session may be null here; only the document is required.
void CFrameMulti::OnRotate180() {
    if (const auto document = CurrentDocument()) ToggleRotate180(*document, CurrentSession().get());
}

}  // namespace orva::capture

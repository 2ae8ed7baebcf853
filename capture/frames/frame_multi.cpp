/*
 * Implements the two top-level windows: a main frame with child windows for live images and
 * snapshots, and a single live window for plug-in use. Commands act on the session and document
 * that the application and its camera manager report as current, looked up anew each time.
 * Settings sheets and the live child are remembered by window handle only and forgotten when
 * WMA_CHILD_CLOSED arrives. Code that runs a modal loop or closes windows checks the handles
 * afterwards, because the frame itself may be gone by then.
 */
#include <string>
#include <utility>

#include "capture/app_messages.h"
#include "capture/camctl/cam_controls.h"
#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/capture_module.h"
#include "capture/display/image_doc.h"
#include "capture/frames/about_dlg.h"
#include "capture/frames/child_frames.h"
#include "capture/frames/disp_controls.h"
#include "capture/frames/main_frames.h"
#include "capture/frames/views.h"
#include "capture/snap_multi_win.h"
#include "capture/snapshot.h"
#include "capture/tessmar_win.h"
#include "platform/ui/constants.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

// PreCreateWindow takes FWS_ADDTOTITLE off again before the window is made.
constexpr ui::DWORD kMultiFrameStyle = ui::WS_OVERLAPPEDWINDOW | ui::FWS_ADDTOTITLE;
constexpr ui::DWORD kBarStyle = ui::WS_CHILD | ui::WS_VISIBLE | ui::CBRS_TOP | ui::CBRS_GRIPPER |
                                ui::CBRS_TOOLTIPS | ui::CBRS_FLYBY | ui::CBRS_SIZE_DYNAMIC;
// The separator stands for the message pane; the key indicators follow it. The plug-in frame has
// only the message pane.
constexpr ui::UINT kMultiIndicators[] = {ui::ID_SEPARATOR, ui::ID_INDICATOR_CAPS,
                                         ui::ID_INDICATOR_NUM, ui::ID_INDICATOR_SCRL};
constexpr ui::UINT kSingleIndicators[] = {ui::ID_SEPARATOR};

// The open dialog's settings.
constexpr ui::DWORD kOpenFlags = ui::OFN_FILEMUSTEXIST | ui::OFN_HIDEREADONLY;
// Pairs of description and patterns, divided by bars and ended by a double bar.
constexpr const char* kOpenFilter = "TIFF files (*.tif;*.tiff)|*.TIF;*.TIFF||";

// The bars of both frames; false when one cannot be made.
template <std::size_t N>
bool CreateBars(ui::CFrameWnd& frame, ui::CToolBar& toolbar, ui::CStatusBar& status,
                const ui::UINT (&indicators)[N]) {
    // The order matters: the toolbar's buttons are loaded only after its window exists. On false,
    // the frames' OnCreate returns -1, which stops the frame from being created.
    if (!toolbar.CreateEx(&frame, ui::TBSTYLE_FLAT, kBarStyle, ui::AFX_IDW_TOOLBAR) ||
        !toolbar.LoadToolBar(IDR_MAINFRAME, &CaptureModule()))
        return false;
    // The pane count comes from the array type, so it cannot disagree with the array.
    if (!status.Create(&frame, ui::WS_CHILD | ui::WS_VISIBLE | ui::CBRS_BOTTOM,
                       ui::AFX_IDW_STATUS_BAR) ||
        !status.SetIndicators(indicators, static_cast<int>(N)))
        return false;
    toolbar.EnableDocking(ui::CBRS_ALIGN_ANY);
    // The layout is computed after both bars exist, so that both get their place.
    frame.RecalcLayout();
    return true;
}

// What the update rules look at.
FrameFacts Facts(const std::shared_ptr<CCameraSession>& session,
                 const std::shared_ptr<CImageDoc>& document, const FrameSheets& sheets,
                 bool snapshotAllowed) {
    // Session and document may both be null; the facts that depend on them then stay false.
    FrameFacts facts;
    facts.session = session != nullptr;
    facts.live = session && session->IsLive();
    facts.document = document != nullptr;
    if (document) {
        DisplayParams params;
        document->GetPipelineParams(&params);
        facts.rotated = params.levels.rotate180 != 0;
    }
    // A sheet counts as open while its handle is recorded, so Toggle and Forget also decide the
    // check marks.
    facts.cameraSheet = sheets.Camera() != 0;
    facts.displaySheet = sheets.Display() != 0;
    facts.snapshotAllowed = snapshotAllowed;
    return facts;
}

void ApplyRule(ui::CCmdUI* cmdUI, bool single, const FrameFacts& facts) {
    const CommandRule* rule = FindCommandRule(cmdUI->m_nID);
    // A command without a rule keeps the state it has.
    if (rule == nullptr) return;
    const CommandState state = EvaluateRule(*rule, single, facts);
    cmdUI->Enable(state.enabled);
    cmdUI->SetCheck(state.checked);
}

template <typename Sheet>
ui::HWND OpenSheet(const char* caption, ui::Window& frame) {
    // The sheet is owned by its window once that exists. From then on the frame holds only the
    // handle, and a 0 from here leaves the sheet recorded as closed.
    auto* sheet = new Sheet(caption, &frame);
    if (!sheet->Create(&frame)) {
        delete sheet;  // no window: it cannot delete itself
        return 0;
    }
    return sheet->GetHwnd();
}

void Toggle(ui::HWND& open, ui::HWND (*create)(const char*, ui::Window&), const char* caption,
            ui::Window& frame) {
    if (open != 0) {
        // The handle is cleared before the sheet has closed, so the next toggle opens a new one. A
        // late notice for the old handle then matches nothing in Forget and cannot wipe out the
        // new sheet. Posting also lets the current command finish first.
        ui::PostMessage(std::exchange(open, 0), ui::WM_CLOSE, 0, 0);
        return;
    }
    open = create(caption, frame);
}

}  // namespace

// ---- Sheets ----------------------------------------------------------------------------------

void FrameSheets::ToggleCamera(ui::Window& frame) {
    Toggle(camera_, &OpenSheet<CCamControls>, "Camera Settings", frame);
}

void FrameSheets::ToggleDisplay(ui::Window& frame) {
    Toggle(display_, &OpenSheet<CDispControls>, "Display Settings", frame);
}

void FrameSheets::CloseCamera() {
    // Sent, not posted, so the sheet has handled the message when this returns. The handle is left
    // to Forget, which clears it when the close is reported.
    if (camera_ != 0) ui::SendMessage(camera_, ui::WM_CLOSE, 0, 0);
}

bool FrameSheets::Forget(ui::HWND window) {
    // A closed sheet is recorded as 0, so a zero handle would otherwise match it and count as
    // found.
    if (window == 0) return false;
    if (window == camera_) {
        camera_ = 0;
        return true;
    }
    if (window == display_) {
        display_ = 0;
        return true;
    }
    return false;
}

// ---- Shared operations ---------------------------------------------------------------------

void ApplyOrientation(CImageDoc& document, CCameraSession& session) {
    // Starts from the document's present parameters, so levels and zoom survive and only rotation
    // and mirroring change.
    DisplayParams params;
    document.GetPipelineParams(&params);
    params.levels.rotate180 = session.Options().rotate180 ? 1 : 0;
    std::uint32_t type = 0;
    // For this camera type the mirroring follows the readout port: port 0 gives 0 and port 1 gives
    // 1. If the port cannot be read or is higher, the document keeps its mirroring. Other types,
    // and a failed type query, use the session's option.
    if (session.GetInfo(cvinfCameraType, &type) == cverrSuccess && type == kTypeEm) {
        std::uint32_t port = 0;
        if (session.GetParam(cvprmReadoutPort, &port) == cverrSuccess && port <= 1)
            params.levels.mirror = static_cast<std::uint8_t>(port);
    } else {
        params.levels.mirror = session.Options().mirror ? 1 : 0;
    }
    document.SetPipelineParams(&params);
}

void StepZoom(CImageDoc& document, const ZoomLadder& ladder, bool in) {
    // The parameters are read and written as a whole, so the levels are carried through unchanged.
    DisplayParams params;
    document.GetPipelineParams(&params);
    if (in)
        ZoomIn(ladder, params);
    else
        ZoomOut(ladder, params);
    document.SetPipelineParams(&params);
}

void SetFrameCallback(CCameraManager& manager, HostFrameCallback callback) {
    // Reaches only the buffer that is current at the time of the call; with none, nothing is set.
    if (const auto document = manager.FindBuffer(manager.CurrentBufferId()))
        document->SetFrameCallback(callback);
}

// ---- CFrameMulti ---------------------------------------------------------------------------

ORVA_IMPLEMENT_DYNAMIC(CFrameMulti, ui::CMDIFrameWnd)

// clang-format off
ORVA_BEGIN_MESSAGE_MAP(CFrameMulti, ui::CMDIFrameWnd)
    ui::OnCommandEntry<&CFrameMulti::OnAbout>(kCmdAbout),
    ui::OnCommandEntry<&CFrameMulti::OnOpen>(kCmdOpen),
    ui::OnCommandEntry<&CFrameMulti::OnLivePreview>(kCmdLivePreview),
    ui::OnCommandEntry<&CFrameMulti::OnSnap>(kCmdSnap),
    ui::OnCommandEntry<&CFrameMulti::OnCameraSettings>(kCmdCameraSettings),
    ui::OnCommandEntry<&CFrameMulti::OnSelectCamera>(kCmdSelectCamera),
    ui::OnCommandEntry<&CFrameMulti::OnDisplaySettings>(kCmdDisplaySettings),
    ui::OnCommandEntry<&CFrameMulti::OnRotate180>(kCmdRotate180),
    ui::OnCommandEntry<&CFrameMulti::OnZoomIn>(kCmdZoomIn),
    ui::OnCommandEntry<&CFrameMulti::OnZoomOut>(kCmdZoomOut),
    ui::OnCommandEntry<&CFrameMulti::OnExit>(kCmdExit),
    ui::OnCommandEntry<&CFrameMulti::OnSumExposures>(kCmdSumExposures),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdAbout),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdOpen),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdLivePreview),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdSnap),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdCameraSettings),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdSelectCamera),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdDisplaySettings),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdRotate180),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdZoomIn),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdZoomOut),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdExit),
    ui::OnUpdateCommandUIEntry<&CFrameMulti::OnUpdateCommand>(kCmdSumExposures),
ORVA_END_MESSAGE_MAP()
    // clang-format on

    CFrameMulti::CFrameMulti(CTessmarWin& app, bool hostStart)
    : app_(app), hostStart_(hostStart) {}

CFrameMulti* CFrameMulti::Create(CTessmarWin& app, bool hostStart) {
    auto* frame = new CFrameMulti(app, hostStart);
    // The module has to be set before LoadFrame, which loads the frame's resources.
    frame->SetModule(CaptureModule());
    if (!frame->LoadFrame(IDR_MAINFRAME, kMultiFrameStyle, 0, nullptr)) {
        // A failed load can leave a window behind. The frame is deleted here only when it has
        // none, since a frame with a window is released through that window.
        if (!ui::IsWindow(frame->GetHwnd())) delete frame;
        return nullptr;
    }
    return frame;
}

bool CFrameMulti::PreCreateWindow(ui::CreateParams& params) {
    // The title never names the active child.
    params.style &= ~ui::FWS_ADDTOTITLE;
    return CMDIFrameWnd::PreCreateWindow(params);
}

int CFrameMulti::OnCreate(ui::CCreateContext* context) {
    // The bars become children of this window, so the base class has to succeed first.
    if (CMDIFrameWnd::OnCreate(context) == -1) return -1;
    SetWindowText("Tessmar");
    return CreateBars(*this, toolbar_, status_, kMultiIndicators) ? 0 : -1;
}

std::shared_ptr<CCameraSession> CFrameMulti::CurrentSession() const {
    return app_.CurrentSession();
}

std::shared_ptr<CImageDoc> CFrameMulti::CurrentDocument() const {
    CCameraManager& manager = app_.Manager();
    // Null when no buffer is current, so callers test the result.
    return manager.FindBuffer(manager.CurrentBufferId());
}

void CFrameMulti::OnUpdateCommand(ui::CCmdUI* cmdUI) {
    // The last argument can be false because no rule for this frame depends on snapshot
    // permission.
    ApplyRule(cmdUI, false, Facts(CurrentSession(), CurrentDocument(), sheets_, false));
}

void CFrameMulti::OpenLive(const std::shared_ptr<CCameraSession>& session) {
    CFrameChildLive* child = OpenLiveWindow(*this);
    if (child == nullptr) return;
    // Both handles are stored before the early return below, so OnChildClosed recognises the
    // window even if no camera was attached. A child without a view leaves the view's handle at 0.
    liveFrame_ = child->GetHwnd();
    liveView_ = child->GetView() != nullptr ? child->GetView()->GetHwnd() : 0;
    const auto document = app_.Manager().FindBuffer(child->DocumentId());
    if (!document || !session) return;
    // Without a session the window stays open but has no camera. With one, the document is tied to
    // it first and then takes over its rotation and mirroring.
    document->AttachCamera(session->SessionId());
    ApplyOrientation(*document, *session);
}

void CFrameMulti::OnSumExposures() {
    const auto session = CurrentSession();
    if (!session) return;
    CFrameChildSnap* child = OpenSnapWindow(*this);
    if (child == nullptr) return;
    // Handles are copied because the pointers may no longer be valid after the modal loop, while
    // IsWindow can still be asked about a handle.
    const ui::HWND window = child->GetHwnd();
    const ui::HWND self = GetHwnd();
    // The target window stays minimized while the wizard fills its document and is restored only
    // on success.
    child->MDIMinimize(true);
    CAlgSnapMultiWin sum(session, child->DocumentId(), this);
    const ui::INT_PTR result = sum.DoModal();
    // The frame or the window may have closed while the wizard ran.
    if (!ui::IsWindow(self) || !ui::IsWindow(window)) return;
    // The number advances even when the sum is cancelled, so titles can skip numbers.
    child->SetWindowText("Multiple exposure " + std::to_string(multiCounter_++));
    if (result == ui::IDOK) {
        child->MDIMinimize(false);
        return;
    }
    // A cancelled sum is discarded: the save question is switched off before the window is
    // destroyed.
    child->SetAskToSave(false);
    child->DestroyWindow();
}

void CFrameMulti::OnOpen() {
    const ui::HWND self = GetHwnd();
    ui::CFileDialog dialog(true, "tif", {}, kOpenFlags, kOpenFilter, this);
    // The frame can be closed while the dialog is open, so its handle is tested before any member
    // is used.
    if (dialog.DoModal() != ui::IDOK || !ui::IsWindow(self)) return;
    CFrameChildSnap* child = OpenSnapWindow(*this);
    if (child == nullptr) return;
    // The new child window brings its own document, and the file is loaded into that one.
    if (const auto document = app_.Manager().FindBuffer(child->DocumentId())) {
        // The full path the dialog chose: the current directory plays no part.
        document->LoadFile(dialog.GetPathName().c_str());
    }
    child->SetWindowText("TIFF: " + dialog.GetFileTitle());
}

void CFrameMulti::OnCameraSettings() { sheets_.ToggleCamera(*this); }

void CFrameMulti::OnDisplaySettings() { sheets_.ToggleDisplay(*this); }

void CFrameMulti::OnSelectCamera() {
    // The sheet and the live window belong to the old camera, so they go before the search begins.
    // Both messages are sent, so they have been handled by the time CameraSearch runs.
    sheets_.CloseCamera();
    if (liveFrame_ != 0) ui::SendMessage(liveFrame_, ui::WM_CLOSE, 0, 0);
    app_.CameraSearch();
}

void CFrameMulti::OnAbout() {
    CAboutDlg about(this);
    about.DoModal();
}

bool CFrameMulti::CloseChildren() {
    const ui::HWND self = GetHwnd();
    // Asks the active child each time round, until there is none left.
    while (ui::CMDIChildWnd* child = MDIGetActive()) {
        const ui::HWND window = child->GetHwnd();
        ui::SendMessage(window, ui::WM_CLOSE, 0, 0);
        // A prompt's modal loop may have let the frame itself go.
        if (!ui::IsWindow(self) || ui::IsWindow(window)) return false;
    }
    return true;
}

// Takes the same path as the close button, so the children are asked and may keep the application
// open.
void CFrameMulti::OnExit() { ui::SendMessage(GetHwnd(), ui::WM_CLOSE, 0, 0); }

void CFrameMulti::OnChildClosed(ui::HWND window) {
    // The view or its frame may report first. Either one clears both handles, so a second notice
    // does not stop the session again. The zero test is needed because both handles are 0 when no
    // live window exists.
    if (window != 0 && (window == liveView_ || window == liveFrame_)) {
        if (const auto session = CurrentSession()) session->StopLive();
        liveView_ = 0;
        liveFrame_ = 0;
        return;
    }
    // Not the live window, so it may be a settings sheet; unknown handles are ignored.
    sheets_.Forget(window);
}

ui::LRESULT CFrameMulti::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == WMA_CHILD_CLOSED) {
        OnChildClosed(static_cast<ui::HWND>(wParam));
        return 0;
    }
    if (message == ui::WM_CLOSE) {
        // A close that comes while the children are asked (from inside a
        // prompt's modal loop) waits for the one in progress.
        if (closing_) return 0;
        closing_ = true;
        const ui::HWND self = GetHwnd();
        // A child that stays open (its save cancelled or failed) keeps the
        // whole application open.
        const bool closed = CloseChildren();
        // closing_ is a member, so it must not be touched once the window, and possibly the frame
        // object, is gone.
        if (!ui::IsWindow(self)) return 0;
        // Reset even when a child refused, or later close requests would be ignored for good.
        closing_ = false;
        if (!closed) return 0;
        // The frame object may not outlive this call, so nothing after it uses a member. The quit
        // message then ends the message loop.
        DestroyWindow();
        ui::PostQuitMessage(0);
        return 0;
    }
    return CMDIFrameWnd::WindowProc(message, wParam, lParam);
}

// ---- CFrameSingleLive ------------------------------------------------------------------------

ORVA_IMPLEMENT_DYNAMIC(CFrameSingleLive, ui::CFrameWnd)

// clang-format off
ORVA_BEGIN_MESSAGE_MAP(CFrameSingleLive, ui::CFrameWnd)
    ui::OnCommandEntry<&CFrameSingleLive::OnLivePreview>(kCmdLivePreview),
    ui::OnCommandEntry<&CFrameSingleLive::OnSnap>(kCmdSnap),
    ui::OnCommandEntry<&CFrameSingleLive::OnDisplaySettings>(kCmdDisplaySettings),
    ui::OnCommandEntry<&CFrameSingleLive::OnCameraSettings>(kCmdCameraSettings),
    ui::OnCommandEntry<&CFrameSingleLive::OnZoomIn>(kCmdZoomIn),
    ui::OnCommandEntry<&CFrameSingleLive::OnZoomOut>(kCmdZoomOut),
    ui::OnUpdateCommandUIEntry<&CFrameSingleLive::OnUpdateCommand>(kCmdLivePreview),
    ui::OnUpdateCommandUIEntry<&CFrameSingleLive::OnUpdateCommand>(kCmdSnap),
    ui::OnUpdateCommandUIEntry<&CFrameSingleLive::OnUpdateCommand>(kCmdDisplaySettings),
    ui::OnUpdateCommandUIEntry<&CFrameSingleLive::OnUpdateCommand>(kCmdCameraSettings),
    ui::OnUpdateCommandUIEntry<&CFrameSingleLive::OnUpdateCommand>(kCmdZoomIn),
    ui::OnUpdateCommandUIEntry<&CFrameSingleLive::OnUpdateCommand>(kCmdZoomOut),
ORVA_END_MESSAGE_MAP()
    // clang-format on

    CFrameSingleLive::CFrameSingleLive(CTessmarWin& app, bool snapshotAllowed)
    : app_(app), snapshotAllowed_(snapshotAllowed) {}

CFrameSingleLive* CFrameSingleLive::Create(CTessmarWin& app, ui::HWND hostWindow,
                                           bool snapshotAllowed) {
    auto* frame = new CFrameSingleLive(app, snapshotAllowed);
    frame->SetModule(CaptureModule());
    // Names the view class that LoadFrame is to create inside the frame; the view made is returned
    // in lastView.
    ui::CCreateContext context{ORVA_RUNTIME_CLASS(CViewLive)};
    if (!frame->LoadFrame(IDR_MAINFRAME, ui::WS_OVERLAPPEDWINDOW, hostWindow, &context)) {
        if (!ui::IsWindow(frame->GetHwnd())) delete frame;
        return nullptr;
    }
    frame->InitialUpdateFrame(true);
    // The document id is taken after the initial update. If lastView is not a buffer view, docId_
    // keeps its initial value.
    if (auto* view = dynamic_cast<CViewBuffer*>(context.lastView))
        frame->docId_ = view->DocumentId();
    return frame;
}

int CFrameSingleLive::OnCreate(ui::CCreateContext* context) {
    if (CFrameWnd::OnCreate(context) == -1) return -1;
    SetWindowText("Tessmar Plug-In");
    // Returning -1 for missing bars makes LoadFrame fail, and Create then returns null.
    return CreateBars(*this, toolbar_, status_, kSingleIndicators) ? 0 : -1;
}

std::shared_ptr<CCameraSession> CFrameSingleLive::CurrentSession() const {
    return app_.CurrentSession();
}

std::shared_ptr<CImageDoc> CFrameSingleLive::CurrentDocument() const {
    CCameraManager& manager = app_.Manager();
    // The current buffer need not be docId_: zoom and the rules use this one, while live preview
    // uses docId_.
    return manager.FindBuffer(manager.CurrentBufferId());
}

void CFrameSingleLive::OnUpdateCommand(ui::CCmdUI* cmdUI) {
    // Picks the plug-in column of the rules, where Snap also needs the permission given at
    // creation.
    ApplyRule(cmdUI, true, Facts(CurrentSession(), CurrentDocument(), sheets_, snapshotAllowed_));
}

void CFrameSingleLive::OnLivePreview() {
    const auto session = CurrentSession();
    if (!session) return;
    // The same command starts and stops the preview, and its check mark follows IsLive.
    if (session->IsLive()) {
        session->StopLive();
        return;
    }
    // The document is attached before the start, so it is tied to the session when live running
    // begins.
    if (const auto document = app_.Manager().FindBuffer(docId_))
        document->AttachCamera(session->SessionId());
    // Only a closed sheet is toggled; toggling an open one would close it.
    if (sheets_.Camera() == 0) sheets_.ToggleCamera(*this);
    session->StartLive();
}

void CFrameSingleLive::OnSnap() {
    const auto session = CurrentSession();
    if (!session) return;
    CCameraManager& manager = app_.Manager();
    const std::uint32_t pending = manager.CreatePendingSnapshot();
    // An id of 0 means there is no pending snapshot to expose into.
    if (pending == 0) return;
    CProgressDlg progress(session, pending, this);
    if (progress.DoModal() != ui::IDOK) {
        // A cancelled or failed exposure must give up its pending snapshot, and the host is not
        // signalled.
        manager.DropPendingSnapshot();
        return;
    }
    if (const auto document = manager.PendingSnapshot()) {
        DisplayParams params;
        document->GetPipelineParams(&params);
        // Both percents at 100 mean no zoom at all. This is set before the host is signalled, so
        // the host finds the snapshot in this state.
        params.enlarge.percent = 100;
        params.reduce.percent = 100;
        document->SetPipelineParams(&params);
    }
    manager.SignalHost();
}

void CFrameSingleLive::OnZoomIn() {
    // Without a current document the command does nothing.
    if (const auto document = CurrentDocument()) StepZoom(*document, kSingleZoomLadder, true);
}

void CFrameSingleLive::OnZoomOut() {
    if (const auto document = CurrentDocument()) StepZoom(*document, kSingleZoomLadder, false);
}

void CFrameSingleLive::OnCameraSettings() { sheets_.ToggleCamera(*this); }

void CFrameSingleLive::OnDisplaySettings() { sheets_.ToggleDisplay(*this); }

ui::LRESULT CFrameSingleLive::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    if (message == WMA_CHILD_CLOSED) {
        // Only the sheets need handling here: the live view sits directly in this frame, not in a
        // child window.
        sheets_.Forget(static_cast<ui::HWND>(wParam));
        return 0;
    }
    if (message == ui::WM_CLOSE) {
        // Closes at once, with no children to ask. The message ends here and is not passed to the
        // base class.
        DestroyWindow();
        ui::PostQuitMessage(0);
        return 0;
    }
    return CFrameWnd::WindowProc(message, wParam, lParam);
}

namespace {
// Going in, 25 becomes 50 and 50 becomes 100; after that the enlargement doubles.
constexpr ZoomUpStep kSingleUp[] = {{50, 50}, {100, 100}};
// Going out, 100 becomes 50 and 50 becomes 25. No step starts at 25, so that is the smallest size.
constexpr ZoomDownStep kSingleDown[] = {{100, 50}, {50, 25}};
}  // namespace

// The ladder only refers to the two arrays. They have static storage, so the references stay valid
// for the whole run.
const ZoomLadder kSingleZoomLadder{kSingleUp, kSingleDown};

}  // namespace orva::capture

/*
 * Creates the live and snapshot child windows and runs the snapshot's save and close flow. One
 * template builds a frame with its view, runs the first update and then attaches the view, whose
 * document id the frame remembers. In a snapshot window, the close command and the close message
 * both end in Close, which asks only while the image is unsaved and asking is enabled. A Yes goes
 * through OnSaveAs, whose result decides whether the window may go.
 */
#include "capture/frames/child_frames.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/frames/file_dialog_save.h"
#include "capture/frames/views.h"
#include "platform/ui/constants.h"
#include "platform/ui/host.h"

namespace orva::capture {

namespace {

constexpr const char* kAppTitle = "Tessmar";
// The save dialog: hide-read-only, overwrite-prompt, path-must-exist, explorer.
constexpr ui::DWORD kSaveFlags = 0x80806;
constexpr const char* kColourFilter = "TIFF files (*.tif)|*.TIF|PPM files (*.ppm)|*.PPM||";
constexpr const char* kGreyFilter = "TIFF files (*.tif)|*.TIF|PGM files (*.pgm)|*.PGM||";
// Session file types.
constexpr std::uint32_t kFileTypeTiff = 0;
constexpr std::uint32_t kFileTypePlain = 1;

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char can hold.
std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Null without a manager or a matching session, so callers must test it. The shared pointer keeps
// the session alive while they use it.
std::shared_ptr<CCameraSession> CurrentSession() {
    CCameraManager* manager = CCameraManager::Instance();
    return manager != nullptr ? manager->FindSession(manager->CurrentSessionId()) : nullptr;
}

// Creates a child frame of class Frame from frame bundle 128 with a view of
// class View, runs its first update and returns it with its view; null when
// it could not be created.
template <class Frame, class View>
Frame* OpenChild(ui::CMDIFrameWnd& mainFrame) {
    // Until a window exists, the unique_ptr owns the frame and deletes it when loading fails
    // early.
    auto owner = std::make_unique<Frame>();
    ui::CCreateContext context;
    context.viewClass = ORVA_RUNTIME_CLASS(View);
    Frame* frame = owner.get();
    if (!frame->LoadFrame(kChildFrameResource, ui::WS_OVERLAPPEDWINDOW, &mainFrame, &context)) {
        // A window that was made deletes its object when it goes.
        if (frame->GetHwnd() != 0) owner.release();
        return nullptr;
    }
    owner.release();  // the window owns it now
    frame->InitialUpdateFrame(true);
    // The cast gives null when the context holds no view of this class; AttachView then stores a
    // null view and document id 0.
    frame->AttachView(dynamic_cast<View*>(context.lastView));
    return frame;
}

}  // namespace

// --- CFrameChildLive ---------------------------------------------------------

ORVA_IMPLEMENT_DYNCREATE(CFrameChildLive, ui::CMDIChildWnd)

bool CFrameChildLive::LoadFrame(ui::UINT resourceId, ui::DWORD style, ui::CMDIFrameWnd* parent,
                                ui::CCreateContext* context) {
    if (!ui::CMDIChildWnd::LoadFrame(resourceId, style, parent, context)) return false;
    // The title is set only after the base call succeeded, because there is no window to name
    // before that.
    SetWindowText("Preview");
    return true;
}

void CFrameChildLive::AttachView(CViewLive* view) {
    view_ = view;
    docId_ = view != nullptr ? view->DocumentId() : 0;
}

CFrameChildLive* OpenLiveWindow(ui::CMDIFrameWnd& mainFrame) {
    return OpenChild<CFrameChildLive, CViewLive>(mainFrame);
}

// --- CFrameChildSnap ---------------------------------------------------------

ORVA_IMPLEMENT_DYNCREATE(CFrameChildSnap, ui::CMDIChildWnd)

ORVA_BEGIN_MESSAGE_MAP(CFrameChildSnap, ui::CMDIChildWnd)
ui::OnCommandEntry<&CFrameChildSnap::OnFileClose>(kCmdFileClose),
    ui::OnCommandEntry<&CFrameChildSnap::OnFileSaveAs>(kCmdSaveAs),
    ui::OnUpdateCommandUIEntry<&CFrameChildSnap::OnUpdateAlways>(kCmdFileClose),
    ui::OnUpdateCommandUIEntry<&CFrameChildSnap::OnUpdateAlways>(kCmdSaveAs),
    ORVA_END_MESSAGE_MAP()

        bool CFrameChildSnap::LoadFrame(ui::UINT resourceId, ui::DWORD style,
                                        ui::CMDIFrameWnd* parent, ui::CCreateContext* context) {
    if (!ui::CMDIChildWnd::LoadFrame(resourceId, style, parent, context)) return false;
    SetWindowText("Snap");
    return true;
}

void CFrameChildSnap::AttachView(CViewBuffer* view) {
    view_ = view;
    docId_ = view != nullptr ? view->DocumentId() : 0;
}

CFrameChildSnap* OpenSnapWindow(ui::CMDIFrameWnd& mainFrame) {
    return OpenChild<CFrameChildSnap, CViewBuffer>(mainFrame);
}

// Both commands stay enabled even after a save, so an image can be saved again under another name.
void CFrameChildSnap::OnUpdateAlways(ui::CCmdUI* cmdUI) { cmdUI->Enable(true); }

void CFrameChildSnap::OnFileClose() { Close(); }

void CFrameChildSnap::OnFileSaveAs() { OnSaveAs(); }

bool CFrameChildSnap::OnSaveAs() {
    // Without a view there is nothing to save. The false also makes Close keep the window open
    // after a Yes.
    if (view_ == nullptr) return false;
    CImageDoc& doc = view_->GetDocument();
    const bool adjustedAllowed = doc.IsBayer();
    CFileDialogSave dialog(false, "tif", "", kSaveFlags,
                           doc.IsColour() ? kColourFilter : kGreyFilter, this);
    dialog.m_adjustedAllowed = adjustedAllowed ? 1 : 0;
    if (dialog.DoModal() != ui::IDOK) return false;
    // Upper case makes "tif", "Tif" and "TIFF" choose the same branch; an extension other than
    // these goes to SavePlain.
    const std::string ext = Upper(dialog.GetFileExt());
    const bool tiff = ext == "TIF" || ext == "TIFF";
    const auto kind = static_cast<SaveKind>(dialog.m_kind);
    // The choices are stored before the file is written, so they stay in the session even when
    // writing fails. Without a session this step is skipped and the save goes on.
    if (const auto session = CurrentSession()) {
        SessionOptions& options = session->Options();
        // The option is the dialog's kind plus one: kind 0 is stored as 1.
        options.tiffSaveOption = dialog.m_kind + 1;
        options.tiffBigEndian = dialog.m_msbAlign != 0;
        options.savedFileType = tiff ? kFileTypeTiff : kFileTypePlain;
    }
    // The full path the dialog chose: the file never lands in whatever folder
    // the process happens to run in.
    const std::string path = dialog.GetPathName();
    const bool saved = tiff ? doc.SaveTiff(path.c_str(), kind, dialog.m_msbAlign != 0)
                            : doc.SavePlain(path.c_str(), kind);
    const std::string name = dialog.GetFileName();
    if (!saved) {
        ui::MessageBox(GetTopLevelHwnd(), "Error writing to \"" + name + "\".", kAppTitle,
                       ui::MB_OK);
        return false;
    }
    // Set only after a successful write, since it stops Close from asking. A later failed Save As
    // does not clear it, because the earlier file still exists as far as this window knows.
    saved_ = true;
    SetWindowText(name);
    return true;
}

bool CFrameChildSnap::Close() {
    if (!saved_ && askToSave_) {
        // Brings this child to the front first, so that the question is asked with its image
        // active.
        if (ui::CMDIFrameWnd* mdi = GetMDIFrame()) mdi->MDIActivate(this);
        const int answer = ui::MessageBox(GetTopLevelHwnd(), "Save \"" + GetWindowText() + "\"?",
                                          kAppTitle, ui::MB_YESNO);
        // After Yes only a written file lets the window go; a cancelled or
        // failed save keeps the image.
        if (answer == ui::IDYES && !OnSaveAs()) return false;
    }
    // The frame object may be deleted along with its window, so no member may be touched after
    // this call.
    DestroyWindow();
    return true;
}

ui::LRESULT CFrameChildSnap::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    // Not passed on to the base class, since Close may have destroyed the window or the user may
    // have kept it. The result is 0 in both cases, so a sender must check whether the window still
    // exists.
    if (message == ui::WM_CLOSE) {
        Close();
        return 0;
    }
    return ui::CMDIChildWnd::WindowProc(message, wParam, lParam);
}

}  // namespace orva::capture

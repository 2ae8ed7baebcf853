// The child windows of the main frame's multiple-document area: one live
// preview window (CFrameChildLive with a CViewLive) and any number of
// snapshot windows (CFrameChildSnap with a CViewBuffer), and the two
// operations that create them.
//
// Closing an unsaved snapshot window asks whether to save it. After Yes the
// window closes only when the save succeeded; a failed save or a cancelled
// save dialog leaves it open and unsaved, so that the image is not lost. The
// main frame's Exit loop sees that the child stayed open (IsWindow on its
// handle after the close message, or the result of Close) and stops.
#pragma once

#include <cstdint>

#include "platform/ui/frame.h"

namespace orva::capture {

class CViewBuffer;
class CViewLive;

// The frame bundle both child frames load (shared with the main frames).
inline constexpr ui::UINT kChildFrameResource = 128;
// Commands of the snapshot window.
inline constexpr ui::UINT kCmdFileClose = 57602;
inline constexpr ui::UINT kCmdSaveAs = 32773;

class CFrameChildLive : public ui::CMDIChildWnd {
    ORVA_DECLARE_DYNCREATE(CFrameChildLive)
public:
    // The child creation; titles the window "Preview" when it succeeds.
    bool LoadFrame(ui::UINT resourceId, ui::DWORD style, ui::CMDIFrameWnd* parent,
                   ui::CCreateContext* context) override;
    using ui::CMDIChildWnd::LoadFrame;

    std::uint32_t DocumentId() const { return docId_; }
    CViewLive* GetView() const { return view_; }
    // Remembers the view the first update made, and its document id.
    void AttachView(CViewLive* view);

private:
    std::uint32_t docId_ = 0;
    CViewLive* view_ = nullptr;
};

class CFrameChildSnap : public ui::CMDIChildWnd {
    ORVA_DECLARE_DYNCREATE(CFrameChildSnap)
    ORVA_DECLARE_MESSAGE_MAP()
public:
    // The child creation; titles the window "Snap" when it succeeds.
    bool LoadFrame(ui::UINT resourceId, ui::DWORD style, ui::CMDIFrameWnd* parent,
                   ui::CCreateContext* context) override;
    using ui::CMDIChildWnd::LoadFrame;

    std::uint32_t DocumentId() const { return docId_; }
    CViewBuffer* GetView() const { return view_; }
    // Remembers the view the first update made, and its document id.
    void AttachView(CViewBuffer* view);

    bool IsSaved() const { return saved_; }
    bool AskToSave() const { return askToSave_; }
    // The main frame clears it for a multiple exposure whose summing was cancelled.
    void SetAskToSave(bool ask) { askToSave_ = ask; }

    // Save As: the save dialog, then the document's SaveTiff or SavePlain
    // with the chosen full path. True when a file was written (the window is
    // then saved and titled with the file name); false when the dialog was
    // cancelled or the save failed (after its message).
    bool OnSaveAs();
    // The close prompt; true when the window was destroyed, false when it
    // stayed open (Yes, then a cancelled or failed save).
    bool Close();

    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    void OnFileClose();
    void OnFileSaveAs();
    void OnUpdateAlways(ui::CCmdUI* cmdUI);

    std::uint32_t docId_ = 0;
    CViewBuffer* view_ = nullptr;
    bool saved_ = false;
    bool askToSave_ = true;
};

// Creates the live preview child of `mainFrame` from frame bundle 128 with
// a CViewLive, runs its first update (the view is shown) and remembers the
// view's document id. Null when the window could not be created.
CFrameChildLive* OpenLiveWindow(ui::CMDIFrameWnd& mainFrame);
// The same for a snapshot window with a CViewBuffer.
CFrameChildSnap* OpenSnapWindow(ui::CMDIFrameWnd& mainFrame);

}  // namespace orva::capture

// The two top-level frames of the capture application, made on the GUI
// thread:
//
// - CFrameMulti: the main frame of the stand-alone application, with a live
//   preview child window, any number of snapshot child windows and the two
//   modeless settings sheets;
// - CFrameSingleLive: the preview frame of the plug-in mode, one live view
//   and the same two sheets, as a child of the host's window.
//
// Both load frame bundle 128. Their commands work on the camera manager's
// current camera session and current image document, and their menu items
// and buttons follow one table of rules (frame_commands.h).
#pragma once

#include <cstdint>
#include <memory>

#include "capture/display/display_pipeline.h"
#include "capture/frames/frame_commands.h"
#include "platform/ui/frame.h"

namespace orva::capture {

class CTessmarWin;
class CCameraManager;
class CCameraSession;
class CImageDoc;
class CFrameChildLive;

// The sheet windows a frame keeps open, and their toggles.
class FrameSheets {
public:
    // Open: post the sheet a close message and forget it; closed: create it
    // modeless with `frame` as parent and remember it.
    void ToggleCamera(ui::Window& frame);
    void ToggleDisplay(ui::Window& frame);
    // Sends the camera sheet a close message (Select Camera).
    void CloseCamera();
    // Forgets the sheet whose window this is; false for any other window.
    bool Forget(ui::HWND window);
    ui::HWND Camera() const { return camera_; }
    ui::HWND Display() const { return display_; }

private:
    ui::HWND camera_ = 0;
    ui::HWND display_ = 0;
};

// The main frame of the stand-alone application.
class CFrameMulti : public ui::CMDIFrameWnd {
    ORVA_DECLARE_DYNAMIC(CFrameMulti)
    ORVA_DECLARE_MESSAGE_MAP()
public:
    CFrameMulti(CTessmarWin& app, bool hostStart);

    // Constructs it and loads it from bundle 128, hidden, with no parent;
    // null when the creation failed.
    static CFrameMulti* Create(CTessmarWin& app, bool hostStart);

    // Commands.
    void OnLivePreview();
    void OnSnap();
    void OnZoomIn();
    void OnZoomOut();
    void OnRotate180();
    void OnSumExposures();
    void OnOpen();
    void OnCameraSettings();
    void OnDisplaySettings();
    void OnSelectCamera();
    void OnAbout();
    void OnExit();
    void OnUpdateCommand(ui::CCmdUI* cmdUI);

    // Closes the active child window until there is none; false when one
    // stayed open (its save was cancelled or failed).
    bool CloseChildren();

    ui::HWND LiveView() const { return liveView_; }
    ui::HWND LiveFrame() const { return liveFrame_; }
    const FrameSheets& Sheets() const { return sheets_; }
    std::uint32_t SnapCounter() const { return snapCounter_; }
    std::uint32_t MultiCounter() const { return multiCounter_; }

    bool PreCreateWindow(ui::CreateParams& params) override;
    int OnCreate(ui::CCreateContext* context) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    std::shared_ptr<CCameraSession> CurrentSession() const;
    std::shared_ptr<CImageDoc> CurrentDocument() const;
    void OnChildClosed(ui::HWND window);
    // Creates the live child window and attaches its document (Live Preview, step 1).
    void OpenLive(const std::shared_ptr<CCameraSession>& session);

    CTessmarWin& app_;
    bool hostStart_;
    ui::CToolBar toolbar_;
    ui::CStatusBar status_;
    FrameSheets sheets_;
    ui::HWND liveView_ = 0;
    ui::HWND liveFrame_ = 0;
    std::uint32_t snapCounter_ = 1;
    std::uint32_t multiCounter_ = 1;
    bool closing_ = false;  // the Exit loop runs
};

// The preview frame of the plug-in mode.
class CFrameSingleLive : public ui::CFrameWnd {
    ORVA_DECLARE_DYNAMIC(CFrameSingleLive)
    ORVA_DECLARE_MESSAGE_MAP()
public:
    CFrameSingleLive(CTessmarWin& app, bool snapshotAllowed);

    // Constructs it, loads it from bundle 128 as a child of the host's
    // window with a live view, and runs its first update; null on failure.
    static CFrameSingleLive* Create(CTessmarWin& app, ui::HWND hostWindow, bool snapshotAllowed);

    void OnLivePreview();
    void OnSnap();
    void OnZoomIn();
    void OnZoomOut();
    void OnCameraSettings();
    void OnDisplaySettings();
    void OnUpdateCommand(ui::CCmdUI* cmdUI);

    std::uint32_t DocumentId() const { return docId_; }
    const FrameSheets& Sheets() const { return sheets_; }

    int OnCreate(ui::CCreateContext* context) override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    std::shared_ptr<CCameraSession> CurrentSession() const;
    std::shared_ptr<CImageDoc> CurrentDocument() const;

    CTessmarWin& app_;
    bool snapshotAllowed_;
    ui::CToolBar toolbar_;
    ui::CStatusBar status_;
    FrameSheets sheets_;
    std::uint32_t docId_ = 0;
};

// Sets a new document's rotate and mirror flags from the session: rotate
// from its setting; mirror from the readout port on an EM camera (type 17),
// else from its setting.
void ApplyOrientation(CImageDoc& document, CCameraSession& session);

// One step of a zoom ladder on a document's display parameters (written back).
void StepZoom(CImageDoc& document, const ZoomLadder& ladder, bool in);

// The frame operation of the plug-in interface's SetFrameCallback: the
// callback goes to the current image document (nothing without one).
void SetFrameCallback(CCameraManager& manager, HostFrameCallback callback);

// The zoom ladders of the two frames.
extern const ZoomLadder kMultiZoomLadder;
extern const ZoomLadder kSingleZoomLadder;

}  // namespace orva::capture

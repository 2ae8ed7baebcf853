// The GUI thread object of the capture library: one per loaded interface
// object. It owns the camera manager (which loads the Orva driver), runs the
// whole user interface on its own thread, reports camera errors posted from
// any thread, and serves the plug-in interface on the host's thread, parking
// the GUI thread while a call touches a camera session.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "capture/blockable_thread.h"
#include "capture/camera_manager.h"
#include "capture/display/display_pipeline.h"
#include "capture/frames/frame_commands.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/window.h"

namespace orva::capture {

// Messages of the GUI thread and its main window.
inline constexpr ui::UINT kWmaCameraError = 32798;  // thread message, lParam: the record

// The record a camera error travels in to the GUI thread.
struct CameraErrorRecord {
    std::uint32_t sessionId, kind, code;
};

// The operations of the interface object, in their slot order.
class TessmarPluginInterface {
public:
    virtual ~TessmarPluginInterface() = default;
    virtual bool IsGuiRunning() = 0;
    virtual bool StartGui() = 0;
    virtual bool StartPluginGui(ui::HWND hostWindow, std::uint8_t snapshotAllowed) = 0;
    virtual void EndPluginGui() = 0;
    virtual int WaitForEvent() = 0;
    virtual bool GetSnapshotFormat(int* format, std::uint8_t* bitDepth) = 0;
    virtual Orva_Frame* GetSnapshot() = 0;
    virtual void ReleaseSnapshot() = 0;
    virtual bool TakeSnapshot() = 0;
    virtual void SetParam(std::uint32_t key, std::uint32_t value) = 0;
    virtual bool GetParam(std::uint32_t key, std::uint32_t* value) = 0;
    virtual bool GetParamMin(std::uint32_t key, std::uint32_t* value) = 0;
    virtual bool GetParamMax(std::uint32_t key, std::uint32_t* value) = 0;
    virtual bool GetInfo(std::uint32_t key, std::uint32_t* value) = 0;
    virtual void ViewSettings() = 0;
    virtual void CloseGui() = 0;
    virtual void InitMainWnd() = 0;
    virtual void ShowMaximised() = 0;
    virtual void ShowPreview() = 0;
    virtual void SetFrameCallback(HostFrameCallback callback) = 0;
    virtual void SetSelection(std::int32_t x1, std::int32_t y1, std::int32_t x2,
                              std::int32_t y2) = 0;
    virtual void SetHostStart(std::uint8_t flag) = 0;
};

class CTessmarWin;

// What makes the main window: the full application's frame or the plug-in's
// preview frame. The window is created on the calling thread and deletes its
// object when it is destroyed.
struct MainWindowRequest {
    CTessmarWin& owner;
    bool fullApplication;
    ui::HWND hostWindow;
    bool snapshotAllowed;
    bool hostStart;
};
using MainWindowFactory = std::function<ui::Window*(const MainWindowRequest&)>;
// Replaces the factory for the process (an empty one restores the default:
// CFrameMulti for the full application, CFrameSingleLive for the plug-in);
// returns the one before.
MainWindowFactory SetMainWindowFactory(MainWindowFactory factory);

class CTessmarWin : public CBlockableWinThread, public TessmarPluginInterface {
public:
    // Loads the Orva driver; a failure is thrown as its Orva_Err value.
    CTessmarWin();
    ~CTessmarWin() override;

    CCameraManager& Manager() { return manager_; }
    // Runs one camera search on a thread of its own and waits for it.
    void CameraSearch();
    bool Searched() const { return searched_.load(); }
    // The session of the current camera, or null.
    std::shared_ptr<CCameraSession> CurrentSession();
    // Waits (no time limit) until the GUI thread has ended; at once when none ran.
    void WaitForGuiEnd() EXCLUDES(stateLock_);

    // Manager side.
    void SignalHost() EXCLUDES(stateLock_);
    void PostCameraError(std::uint32_t sessionId, std::uint32_t kind, std::uint32_t code);

    // Thread.
    bool InitInstance() override;
    int ExitInstance() override;
    bool PreTranslateMessage(ui::MSG& msg) override;

    // Plug-in interface.
    bool IsGuiRunning() override;
    bool StartGui() override;
    bool StartPluginGui(ui::HWND hostWindow, std::uint8_t snapshotAllowed) override;
    void EndPluginGui() override;
    int WaitForEvent() override EXCLUDES(stateLock_);
    bool GetSnapshotFormat(int* format, std::uint8_t* bitDepth) override;
    Orva_Frame* GetSnapshot() override;
    void ReleaseSnapshot() override;
    bool TakeSnapshot() override;
    void SetParam(std::uint32_t key, std::uint32_t value) override;
    bool GetParam(std::uint32_t key, std::uint32_t* value) override;
    bool GetParamMin(std::uint32_t key, std::uint32_t* value) override;
    bool GetParamMax(std::uint32_t key, std::uint32_t* value) override;
    bool GetInfo(std::uint32_t key, std::uint32_t* value) override;
    void ViewSettings() override;
    void CloseGui() override;
    void InitMainWnd() override;
    void ShowMaximised() override;
    void ShowPreview() override;
    void SetFrameCallback(HostFrameCallback callback) override;
    void SetSelection(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) override;
    void SetHostStart(std::uint8_t flag) override { hostStart_ = flag != 0; }

private:
    class Reporter : public CCameraManager {
    public:
        explicit Reporter(CTessmarWin& owner) : owner_(owner) {}
        void SignalHost() override { owner_.SignalHost(); }
        void PostCameraError(std::uint32_t sessionId, std::uint32_t kind,
                             std::uint32_t code) override {
            owner_.PostCameraError(sessionId, kind, code);
        }

    private:
        CTessmarWin& owner_;
    };

    bool Start(bool fullApplication);
    void SearchFirst() EXCLUDES(searchLock_);
    void HandleCameraError(ui::LPARAM record);
    ui::HWND MainHwnd() const { return mainHwnd_.load(); }
    void PostToMain(ui::UINT message, ui::WPARAM wParam);
    bool ParamCall(Orva_Err (CCameraSession::*call)(Orva_Param, std::uint32_t*), std::uint32_t key,
                   std::uint32_t* value);

    Reporter manager_;
    std::atomic<bool> fullApplication_{false};
    std::atomic<ui::HWND> hostWindow_{0};
    std::atomic<bool> snapshotAllowed_{false};
    std::atomic<bool> searched_{false};
    std::atomic<bool> hostStart_{false};
    std::atomic<ui::HWND> mainHwnd_{0};
    Orva_Frame snapshotCopy_{};

    sys::CheckedMutex searchLock_;
    sys::CheckedMutex stateLock_;
    sys::CheckedCondition stateChanged_;
    bool started_ GUARDED_BY(stateLock_) = false;
    bool ended_ GUARDED_BY(stateLock_) = false;
    bool threadCreated_ GUARDED_BY(stateLock_) = false;
    bool hostSignalled_ GUARDED_BY(stateLock_) = false;
};

}  // namespace orva::capture

/*
 * Runs the capture user interface on a thread of its own and answers a host's calls from outside
 * it. The first camera search, on a short-lived third thread and serialised by searchLock_, lets
 * the user choose the current session; calls that read or set camera values wait for that search,
 * park the GUI thread and then work on the session. Calls about the window itself are posted to it
 * as messages, and camera errors reach the GUI thread as heap records. stateLock_ guards the
 * start, end and signal flags that waiting calls sleep on, and one object starts its GUI thread at
 * most once.
 */
#include "capture/tessmar_win.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "capture/camera_error.h"
#include "capture/camera_error_text.h"
#include "capture/camera_session.h"
#include "capture/capture_module.h"
#include "capture/display/image_doc.h"
#include "capture/frames/main_frames.h"
#include "capture/frames/select_camera_dlg.h"
#include "capture/snapshot.h"
#include "platform/sys/clock.h"
#include "platform/sys/priority.h"
#include "platform/sys/wait.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"
#include "tessmar_profile.h"

namespace orva::capture {

namespace {

constexpr std::uint64_t kSearchTimeoutMillis = 30000;
constexpr std::uint64_t kEndWaitMillis = 500;
constexpr std::uint32_t kFormatMono8 = 2, kFormatMono16 = 3, kFormatBgrx32 = 11, kFormatRgb48 = 10;

// The search: closes every session, waits up to 30 s for a camera, lets the
// user choose one and opens it as the current camera.
class CCamListThread : public ui::UiThread {
public:
    // The object lives on the stack of CameraSearch, so the thread must not delete it when it
    // ends.
    explicit CCamListThread(CCameraManager& manager) : manager_(manager) { SetAutoDelete(false); }

    bool InitInstance() override {
        manager_.CloseAll();
        std::array<Orva_CamListItem, profile::kSearchListCapacity> list{};
        // Goes in as the capacity of the list and comes back as the number of cameras found, which
        // is why each poll in WaitForCamera sets it anew.
        std::uint32_t count = profile::kSearchListCapacity;
        if (Orva_ListCameras(list.data(), &count) != cverrSuccess) return false;
        if (count == 0 && !WaitForCamera(list.data())) return false;
        Choose();
        // Ends the message loop that would follow a successful InitInstance, so the Wait in
        // CameraSearch returns.
        ui::PostQuitMessage(0);
        return true;
    }

private:
    // False when a listing failed.
    bool WaitForCamera(Orva_CamListItem* list) {
        auto window = std::make_unique<ui::Dialog>(CaptureModule(), kIddSearching);
        window->Create();
        window->ShowWindow(ui::SW_SHOW);
        const std::uint64_t start = sys::CurrentClock().NowMicros() / 1000;
        // The loop ends when a camera appears, the time runs out or the window is no longer
        // visible. All three return true, so the chooser opens in each case.
        while (window->IsWindowVisible()) {
            std::uint32_t count = profile::kSearchListCapacity;
            if (Orva_ListCameras(list, &count) != cverrSuccess) return false;
            if (count != 0) {
                window->ShowWindow(ui::SW_HIDE);
                window->DestroyWindow();
                break;
            }
            // Whole seconds are subtracted: after 12400 ms the text shows 30 - 12 = 18. At exactly
            // 30000 ms it still shows 0, and the next pass beyond that ends the search.
            const std::uint64_t elapsed = sys::CurrentClock().NowMicros() / 1000 - start;
            if (elapsed > kSearchTimeoutMillis) break;
            char text[48];
            std::snprintf(text, sizeof text, "Timeout in %d seconds",
                          static_cast<int>(kSearchTimeoutMillis / 1000 - elapsed / 1000));
            window->GetDlgItem(kIdcSearchCountdown)->SetWindowText(text);
            ui::InvalidateRect(window->GetDlgItemHwnd(kIdcSearchCountdown), nullptr, true);
            ui::MSG msg{};
            // This loop keeps the thread busy, so messages are pumped by hand, at most one per
            // pass, to keep the window painted and closable.
            if (ui::PeekMessage(msg, true) && !ui::FilterMessage(msg)) ui::DispatchMessage(msg);
            sys::Sleep(profile::kSearchPollMillis);
        }
        // The window stays until the thread ends (a timed-out search shows the
        // chooser's outcome with it still open).
        searchWindow_ = std::move(window);
        return true;
    }

    void Choose() {
        CSelectCameraDlg chooser;
        chooser.DoModal();
        if (chooser.selected) {
            // A camera that fails to open is reported here and leaves no new current camera; the
            // search itself still counts as done.
            try {
                const auto session = CCameraSession::Open(chooser.selectedId);
                manager_.SetCurrentCamera(session->SessionId());
            } catch (const CCameraErr& err) {
                ShowCameraError(err.kind, err.code);
            }
        } else if (chooser.listResult != cverrSuccess) {
            ShowCameraError(kErrKindCamera, chooser.listResult);
        } else {
            ui::MessageBox(0, "No cameras were found", "Tessmar", ui::MB_OK);
        }
    }

    CCameraManager& manager_;
    std::unique_ptr<ui::Dialog> searchWindow_;
};

sys::CheckedMutex g_factoryLock;
MainWindowFactory g_factory GUARDED_BY(g_factoryLock);

ui::Window* CreateMainWindow(const MainWindowRequest& request) {
    MainWindowFactory factory;
    {
        // The factory is copied under the lock and called after it is released, so a factory may
        // take its time or call SetMainWindowFactory without a deadlock.
        sys::CheckedLock hold(g_factoryLock);
        factory = g_factory;
    }
    if (factory) return factory(request);
    if (request.fullApplication) return CFrameMulti::Create(request.owner, request.hostStart);
    return CFrameSingleLive::Create(request.owner, request.hostWindow, request.snapshotAllowed);
}

}  // namespace

MainWindowFactory SetMainWindowFactory(MainWindowFactory factory) {
    sys::CheckedLock hold(g_factoryLock);
    return std::exchange(g_factory, std::move(factory));
}

CTessmarWin::CTessmarWin() : manager_(*this) {
    SetAutoDelete(false);
    CCameraManager::SetInstance(&manager_);
}

CTessmarWin::~CTessmarWin() {
    // The thread's end runs on after it reported the end of its GUI: the
    // object it runs on stays until the thread is gone.
    bool running = false;
    {
        // The flag is read under the lock, but the wait comes after its release, because
        // ExitInstance needs the same lock to let the thread finish.
        sys::CheckedLock hold(stateLock_);
        running = threadCreated_;
    }
    if (running) Wait();
    manager_.CloseAll();
    CCameraManager::SetInstance(nullptr);
}

// Marks the search as done whatever its outcome, even when no camera was found or the thread could
// not be created, so SearchFirst does not ask the user again on every call. Calling this directly
// searches anew.
void CTessmarWin::CameraSearch() {
    CCamListThread search(manager_);
    if (search.CreateThread()) search.Wait();
    searched_ = true;
}

void CTessmarWin::SearchFirst() {
    // A host call that comes while the GUI thread's own first search runs
    // waits for it instead of starting a second one.
    sys::CheckedLock hold(searchLock_);
    // Tested under the lock: a caller that waited for another's search finds the flag set and
    // returns without searching.
    if (!searched_.load()) CameraSearch();
}

std::shared_ptr<CCameraSession> CTessmarWin::CurrentSession() {
    return manager_.FindSession(manager_.CurrentSessionId());
}

void CTessmarWin::SignalHost() {
    sys::CheckedLock hold(stateLock_);
    hostSignalled_ = true;
    stateChanged_.NotifyAll();
}

// The record's address travels as lParam. Once the post succeeds it belongs to the message, and
// HandleCameraError takes it back into a unique_ptr.
void CTessmarWin::PostCameraError(std::uint32_t sessionId, std::uint32_t kind, std::uint32_t code) {
    auto record = std::make_unique<CameraErrorRecord>(CameraErrorRecord{sessionId, kind, code});
    const ui::ThreadId gui = GetThreadId();
    // A record whose post fails (no GUI thread) is freed here.
    if (gui != 0 &&
        ui::PostThreadMessage(gui, kWmaCameraError, 0, reinterpret_cast<ui::LPARAM>(record.get())))
        record.release();
}

void CTessmarWin::HandleCameraError(ui::LPARAM lParam) {
    const std::unique_ptr<CameraErrorRecord> record(reinterpret_cast<CameraErrorRecord*>(lParam));
    if (!record) return;
    // The failed session is closed before the error is shown, so it is no longer in use while the
    // user reads the message.
    manager_.CloseSession(record->sessionId);
    ui::HWND owner = 0;
    if (ui::Window* main = GetMainWnd()) owner = main->GetOwnerHwnd();
    ShowCameraError(record->kind, record->code, owner);
}

bool CTessmarWin::PreTranslateMessage(ui::MSG& msg) {
    // A thread message has no window to be dispatched to, so it has to be handled here.
    if (msg.hwnd == 0 && msg.message == kWmaCameraError) {
        // Parks first when a block is asked for, as for any message.
        ui::MSG wake{};
        wake.message = kWmaBlockWake;
        CBlockableWinThread::PreTranslateMessage(wake);
        HandleCameraError(msg.lParam);
        return true;
    }
    return CBlockableWinThread::PreTranslateMessage(msg);
}

bool CTessmarWin::InitInstance() {
    sys::SetProcessPriorityClass(sys::PriorityClass::High);
    const bool full = fullApplication_.load();
    ui::Window* main = CreateMainWindow(
        {*this, full, hostWindow_.load(), snapshotAllowed_.load(), hostStart_.load()});
    if (main == nullptr) return false;
    SetMainWnd(main);
    mainHwnd_ = main->GetHwnd();
    if (!full) {
        main->ShowWindow(ui::SW_SHOW);
        // Blocks the GUI thread until the search is over; the plug-in window is already on screen
        // by then. The full application does not search here, but on its first call that needs a
        // camera.
        SearchFirst();
        // Posted rather than run directly, so live preview starts only once the message loop is
        // running, after the search has chosen a camera.
        ui::PostMessage(main->GetHwnd(), ui::WM_COMMAND, kCmdLivePreview, 0);
    }
    if (!CBlockableWinThread::InitInstance()) return false;
    ui::BringWindowToTop(main->GetHwnd());
    return true;
}

int CTessmarWin::ExitInstance() {
    if (const auto session = CurrentSession()) session->StopLive();
    SetMainWnd(nullptr);
    // Cleared before ended_ is set, so a caller woken by the end already sees IsGuiRunning return
    // false.
    mainHwnd_ = 0;
    {
        sys::CheckedLock hold(stateLock_);
        ended_ = true;
        stateChanged_.NotifyAll();
    }
    return CBlockableWinThread::ExitInstance();
}

// started_ is never reset, so a second start returns false, even after the GUI has ended or its
// thread could not be created.
bool CTessmarWin::Start(bool fullApplication) {
    {
        sys::CheckedLock hold(stateLock_);
        if (started_) return false;
        started_ = true;
    }
    // Stored before the thread exists, because InitInstance reads it to choose the window.
    fullApplication_ = fullApplication;
    if (CreateThread()) {
        sys::CheckedLock hold(stateLock_);
        threadCreated_ = true;
        return true;
    }
    sys::CheckedLock hold(stateLock_);
    // Without a thread ExitInstance never runs, so the end is recorded here; otherwise a later
    // WaitForGuiEnd would sleep for good.
    ended_ = true;
    return false;
}

// The handle is cleared only when the thread exits, so IsWindow covers a window that was destroyed
// earlier.
bool CTessmarWin::IsGuiRunning() { return MainHwnd() != 0 && ui::IsWindow(MainHwnd()); }

bool CTessmarWin::StartGui() { return Start(true); }

bool CTessmarWin::StartPluginGui(ui::HWND hostWindow, std::uint8_t snapshotAllowed) {
    // Both values must be in place before Start, since the new thread reads them as it creates its
    // window.
    hostWindow_ = hostWindow;
    snapshotAllowed_ = snapshotAllowed != 0;
    return Start(false);
}

void CTessmarWin::WaitForGuiEnd() {
    sys::CheckedLock hold(stateLock_);
    if (!started_) return;
    stateChanged_.Wait(hold, [this]() NO_THREAD_SAFETY_ANALYSIS { return ended_; });
}

void CTessmarWin::EndPluginGui() {
    {
        // The block covers only the stop of live preview. It has to end before the loop below, as
        // a parked GUI thread could not handle WM_CLOSE.
        ScopedBlock block(*this);
        if (const auto session = CurrentSession()) session->StopLive();
    }
    while (true) {
        {
            sys::CheckedLock hold(stateLock_);
            if (!started_ || ended_) break;
        }
        // The close is repeated every round of up to 500 ms, since the window may not exist yet
        // when the first round runs.
        if (MainHwnd() != 0) ui::PostMessage(MainHwnd(), ui::WM_CLOSE, 0, 0);
        Wait(kEndWaitMillis);
    }
    if (hostWindow_.load() != 0) ui::BringWindowToTop(hostWindow_.load());
}

// Returns 1 for a host signal and 0 when the GUI has ended or was never started. A signal is used
// up by the call that reports it, and it goes first: if both are pending, this call returns 1 and
// the next one 0.
int CTessmarWin::WaitForEvent() {
    sys::CheckedLock hold(stateLock_);
    if (!started_) return 0;
    stateChanged_.Wait(hold,
                       [this]() NO_THREAD_SAFETY_ANALYSIS { return ended_ || hostSignalled_; });
    if (hostSignalled_) {
        hostSignalled_ = false;
        return 1;
    }
    return 0;
}

bool CTessmarWin::GetSnapshotFormat(int* format, std::uint8_t* bitDepth) {
    // The search comes before the block, here and in the calls below, so the GUI thread is not
    // parked while a user is still choosing a camera.
    SearchFirst();
    ScopedBlock block(*this);
    const auto session = CurrentSession();
    if (!session || format == nullptr || bitDepth == nullptr) return false;
    // The depth is 8 unless depthcapt is set. With it set and a 12-bit camera, format 0 gives
    // kFormatMono16 and formats 1 and 2 give kFormatRgb48, with 12 as the bit depth.
    const std::uint32_t depth = session->Working().depthcapt ? session->BitDepth() : 8;
    *bitDepth = static_cast<std::uint8_t>(depth);
    switch (session->Working().format) {
        case 0:
            *format = static_cast<int>(depth == 8 ? kFormatMono8 : kFormatMono16);
            break;
        case 1:
        case 2:
            *format = static_cast<int>(depth == 8 ? kFormatBgrx32 : kFormatRgb48);
            break;
        default:
            break;
    }
    return true;
}

// The result points to a member of this object: the next call overwrites it, and the caller must
// not free it. The snapshot stays pending until ReleaseSnapshot.
Orva_Frame* CTessmarWin::GetSnapshot() {
    const auto pending = manager_.PendingSnapshot();
    if (!pending || !pending->GetSnapshotFrame(&snapshotCopy_)) return nullptr;
    return &snapshotCopy_;
}

void CTessmarWin::ReleaseSnapshot() {
    const auto pending = manager_.PendingSnapshot();
    if (!pending) return;
    // The frame is given back before the manager drops the snapshot; the local pointer keeps the
    // snapshot alive through both steps.
    pending->ReleaseSnapshotFrame();
    manager_.DropPendingSnapshot();
}

bool CTessmarWin::TakeSnapshot() {
    SearchFirst();
    ScopedBlock block(*this);
    return RunSnapshotThread(manager_) == ui::IDOK;
}

void CTessmarWin::SetParam(std::uint32_t key, std::uint32_t value) {
    SearchFirst();
    ScopedBlock block(*this);
    const auto session = CurrentSession();
    if (!session) return;
    session->SetParam(key, value);
    session->CommitSettings();
}

// Shared path of the three getters, which differ only in the session method passed in. It returns
// false without a current session or when the camera reports an error.
bool CTessmarWin::ParamCall(Orva_Err (CCameraSession::*call)(Orva_Param, std::uint32_t*),
                            std::uint32_t key, std::uint32_t* value) {
    SearchFirst();
    ScopedBlock block(*this);
    const auto session = CurrentSession();
    if (!session) return false;
    // The Vantrel keeps its binning in key 5.
    if (session->CameraType() == kTypeVantrel && key == cvprmBinning) key = 5;
    return ((*session).*call)(key, value) == cverrSuccess;
}

bool CTessmarWin::GetParam(std::uint32_t key, std::uint32_t* value) {
    return ParamCall(&CCameraSession::GetParam, key, value);
}
bool CTessmarWin::GetParamMin(std::uint32_t key, std::uint32_t* value) {
    return ParamCall(&CCameraSession::GetParamMin, key, value);
}
bool CTessmarWin::GetParamMax(std::uint32_t key, std::uint32_t* value) {
    return ParamCall(&CCameraSession::GetParamMax, key, value);
}

bool CTessmarWin::GetInfo(std::uint32_t key, std::uint32_t* value) {
    SearchFirst();
    ScopedBlock block(*this);
    const auto session = CurrentSession();
    return session && session->GetInfo(key, value) == cverrSuccess;
}

// Without a main window the message is dropped silently, so the calls built on this do nothing
// before the GUI is up or after it has ended.
void CTessmarWin::PostToMain(ui::UINT message, ui::WPARAM wParam) {
    if (MainHwnd() != 0) ui::PostMessage(MainHwnd(), message, wParam, 0);
}

void CTessmarWin::ViewSettings() {
    SearchFirst();
    PostToMain(ui::WM_COMMAND, kCmdCameraSettings);
}

void CTessmarWin::CloseGui() { PostToMain(ui::WM_CLOSE, 0); }

// Creates the full application's window on the calling thread and starts no GUI thread. started_
// stays as it was, so WaitForGuiEnd does not wait for this window.
void CTessmarWin::InitMainWnd() {
    ui::Window* main =
        CreateMainWindow({*this, true, 0, snapshotAllowed_.load(), hostStart_.load()});
    if (main == nullptr) return;
    SetMainWnd(main);
    mainHwnd_ = main->GetHwnd();
    main->ShowWindow(ui::SW_SHOW);
}

void CTessmarWin::ShowMaximised() {
    if (MainHwnd() != 0)
        ui::InvokeOnOwner(MainHwnd(), [hwnd = MainHwnd()] {
            // Runs on the thread that owns the window and looks it up again by handle, since it
            // may have been destroyed in the meantime.
            if (ui::Window* w = ui::Window::FromHandle(hwnd)) w->ShowWindow(ui::SW_SHOWMAXIMIZED);
        });
    SearchFirst();
}

void CTessmarWin::ShowPreview() {
    SearchFirst();
    PostToMain(ui::WM_COMMAND, kCmdLivePreview);
}

void CTessmarWin::SetFrameCallback(HostFrameCallback callback) {
    SearchFirst();
    // The qualifier is needed: the member of the same name would otherwise hide the free function.
    capture::SetFrameCallback(manager_, callback);
}

void CTessmarWin::SetSelection(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
    // Uses the current session as it is, with no search and no block; without one the selection is
    // dropped. A drag from x 300 to x 100 gives origin 100 and width 200, and the differences are
    // taken in 64 bits so that far-apart corners cannot overflow.
    const auto session = CurrentSession();
    if (!session) return;
    // The smaller corner is the origin, whichever way the rectangle was drawn.
    session->SetPendingRoi(static_cast<std::uint32_t>(std::min(x1, x2)),
                           static_cast<std::uint32_t>(std::min(y1, y2)),
                           static_cast<std::uint32_t>(std::abs(std::int64_t{x2} - x1)),
                           static_cast<std::uint32_t>(std::abs(std::int64_t{y2} - y1)));
}

}  // namespace orva::capture

/*
 * Takes one frame with the session's worker and stores it in a document on the GUI thread.
 * RunSnapshotThread starts a UI thread that creates the pending document and runs CProgressDlg,
 * which hands its job to the session. The worker enters at Run, and the job posts its begin and
 * end to the dialog; the end message stores the frame and closes it. Because the job is a member
 * of the dialog, handedOver_ under endLock_ holds back the dialog's destruction while the worker
 * still uses it.
 */
#include "capture/snapshot.h"

#include <new>

#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "capture/capture_module.h"
#include "capture/display/image_doc.h"
#include "capture/display/image_format.h"
#include "platform/ui/constants.h"
#include "platform/ui/messaging.h"
#include "platform/ui/ui_thread.h"

namespace orva::capture {

namespace {

constexpr Orva_Err kOutOfMemory = 19;
constexpr Orva_Err kHeaderFailed = 1;
constexpr std::uint32_t kLongExposureMicros = 500000;
// How long a dialog that ended early waits for its cancelled job: a hang
// guard for a session whose worker stopped before it took the job.
constexpr std::uint64_t kJobEndWaitMillis = 30000;
// Equals kTimerMillis in microseconds, so one timer tick is one step of the bar; change both
// together.
constexpr std::uint32_t kStepMicros = 200000;
constexpr ui::UINT kTimerMillis = 200;
constexpr ui::UINT kProgressTimer = 1;
constexpr std::uint32_t kDemosaicForSnapshot = 1;

const ui::DialogTemplate kProgressTemplate{
    "Snap",
    ui::WS_POPUP | ui::WS_CAPTION | ui::DS_MODALFRAME | ui::DS_CENTER | ui::DS_SETFONT,
    0,
    ui::FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    186,
    46,
    {{kIdcSnapProgress, ui::WindowKind::Progress, "", ui::WS_VISIBLE | ui::WS_BORDER, 7, 7, 172,
      10},
     {kIdcSnapCancel, ui::WindowKind::Button, "Cancel", ui::WS_VISIBLE | ui::WS_TABSTOP, 68, 25, 50,
      14}}};
const ui::DialogRegistration kProgressRegistration{CaptureModule(), kIddSnapProgress,
                                                   kProgressTemplate};

}  // namespace

std::uint32_t CAlgSnap::Run(Orva_Handle handle, CCameraSession& session) {
    // Published for the length of the grab so that Cancel, called from another thread, can abort
    // it; outside that time Cancel finds 0 and does nothing.
    handle_ = handle;
    const Orva_Err result = Snap(handle, session);
    handle_ = 0;
    OnSnapEnd(result);
    // The last touch of the job: its owner may delete it from here on.
    sys::CheckedLock hold(endLock_);
    handedOver_ = false;
    // Notified with the lock held: the waiter cannot return and destroy the condition until this
    // scope lets the lock go.
    endChanged_.NotifyAll();
    return result;
}

void CAlgSnap::SetHandedOver(bool handedOver) {
    sys::CheckedLock hold(endLock_);
    handedOver_ = handedOver;
}

void CAlgSnap::WaitEnded(std::uint64_t timeoutMillis) {
    sys::CheckedLock hold(endLock_);
    endChanged_.WaitFor(hold, timeoutMillis,
                        [this]() NO_THREAD_SAFETY_ANALYSIS { return !handedOver_; });
}

void CAlgSnap::Cancel() {
    if (const Orva_Handle handle = handle_.load()) Orva_Abort(handle);
}

Orva_Err CAlgSnap::Snap(Orva_Handle handle, CCameraSession& session) {
    // Remembered for StoreResult, which copies the display settings of the live document.
    liveId_ = session.LiveDocId();
    session.SetCaptureMode(1);
    std::uint32_t mode = 0;
    // An unreadable mode counts as 0, so no mode is switched before the grab or after it.
    if (session.GetParam(cvprmCameraMode, &mode) != cverrSuccess) mode = 0;
    const bool leftRealTime = mode == 1;
    if (leftRealTime) {
        if (Orva_Err err = session.SetParam(cvprmCameraMode, 0)) return err;
    }
    session.ApplyFormat();
    if (!session.FillFrameHeader(&captured_.header)) return kHeaderFailed;
    std::uint32_t exposure = 0;
    // Exposure and format come from the settings saved in the header, so they describe the same
    // state that is stored with the frame.
    Orva_GetParam(&captured_.header.settings, cvprmExposure, &exposure);
    Orva_GetParam(&captured_.header.settings, cvprmImageFormat, &format_);
    buffer_.reset();
    captured_.frame = Orva_Frame{};
    std::uint32_t size = 0;
    if (Orva_Err err = Orva_GetInfo(handle, cvinfImageSize, &size)) return err;
    // A size of 0 still allocates one byte, so a null pointer means only that memory ran out;
    // bufferSize keeps the true 0.
    buffer_.reset(new (std::nothrow) std::uint8_t[size == 0 ? 1 : size]);
    if (!buffer_) return kOutOfMemory;
    captured_.frame.pBuffer = buffer_.get();
    captured_.frame.bufferSize = size;
    // Reported just before the blocking grab, so the progress bar starts with the exposure.
    OnSnapBegin(exposure);
    Orva_Err result = Orva_GrabFrame(handle, &captured_.frame);
    if (leftRealTime) {
        const Orva_Err back = session.SetParam(cvprmCameraMode, 1);
        if (back == cverrSuccess)
            session.ApplyFormat();
        else if (result == cverrSuccess)
            result = back;
    }
    return result;
}

// Does nothing when the manager or the target document is gone by the time the end message is
// handled.
void CAlgSnap::StoreResult() {
    CCameraManager* manager = CCameraManager::Instance();
    if (manager == nullptr) return;
    const auto target = manager->FindBuffer(targetId_);
    if (!target) return;
    const auto live = manager->FindBuffer(liveId_);
    target->SetFrameFromBuffer(&captured_.frame, captured_.header);
    DisplayParams params;
    (live ? live : target)->GetPipelineParams(&params);
    TakeFrameColours(format_, captured_.header, &params);
    target->SetPipelineParams(&params);
}

void TakeFrameColours(std::uint32_t format, const FrameHeader& header, DisplayParams* params) {
    if (!IsBayerFormat(format)) return;
    params->levels.channel[0].scale = header.redScale;
    params->levels.channel[1].scale = header.greenScale;
    params->levels.channel[2].scale = header.blueScale;
    params->demosaic.algorithm = kDemosaicForSnapshot;
    params->ratio.factor = header.ratioFactor;
}

CProgressDlg::CProgressDlg(std::shared_ptr<CCameraSession> session, std::uint32_t targetBufferId,
                           ui::Window* parent)
    : ui::Dialog(CaptureModule(), kIddSnapProgress, parent),
      job_(*this, targetBufferId),
      session_(std::move(session)) {}

// Posting rather than sending means the worker never waits for the GUI thread, which may itself be
// waiting for the worker in the destructor.
void CProgressDlg::Job::OnSnapBegin(std::uint32_t exposure) {
    ui::PostMessage(dialog_.hwnd_, kWmaJobBegin, exposure, 0);
}

void CProgressDlg::Job::OnSnapEnd(std::uint32_t result) {
    ui::PostMessage(dialog_.hwnd_, kWmaJobEnd, result, 0);
}

bool CProgressDlg::OnInitDialog() {
    ui::Dialog::OnInitDialog();
    progress_.SubclassDlgItem(kIdcSnapProgress, this);
    // Needed before BeginSnap, since the job posts to this handle as soon as it runs.
    hwnd_ = GetHwnd();
    // A refused job never reports: the dialog ends at once.
    // Marked first: the worker may run and end the job at once.
    job_.SetHandedOver(true);
    if (!session_ || !session_->BeginSnap(&job_)) {
        // Otherwise the destructor would wait the full 30 seconds for a job that no worker has.
        job_.SetHandedOver(false);
        EndDialog(ui::IDCANCEL);
    }
    return true;
}

// The wait belongs in the body, which runs before job_ and the other members are destroyed.
CProgressDlg::~CProgressDlg() {
    job_.Cancel();
    job_.WaitEnded(kJobEndWaitMillis);
}

// The dialog stays open until kWmaJobEnd arrives. If the grab had already succeeded, that message
// still brings IDOK.
void CProgressDlg::OnCancel() { job_.Cancel(); }

ui::LRESULT CProgressDlg::WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) {
    switch (message) {
        case kWmaJobBegin: {
            const auto exposure = static_cast<std::uint32_t>(wParam);
            // An exposure of 1000000 gives a range of 0 to 5 with a tick every 200 ms. At 500000
            // or below no timer runs, and at 0 the bar is disabled as well.
            if (exposure > kLongExposureMicros) {
                SetTimer(kProgressTimer, kTimerMillis);
                progress_.SetRange32(0, static_cast<int>(exposure / kStepMicros));
                step_ = 0;
            } else if (exposure == 0) {
                progress_.EnableWindow(false);
            }
            return 0;
        }
        case kWmaJobEnd: {
            KillTimer(kProgressTimer);
            const auto result = static_cast<std::uint32_t>(wParam);
            // Stored before the loop ends, because the caller destroys the dialog, and the job's
            // buffer with it, soon after DoModal returns.
            if (result == 0) job_.StoreResult();
            EndDialog(result == 0 ? ui::IDOK : ui::IDCANCEL);
            return 0;
        }
        case ui::WM_TIMER:
            if (wParam == kProgressTimer) {
                // The first tick shows 0, as the step is raised afterwards.
                progress_.SetPos(step_++);
                return 0;
            }
            break;
        case ui::WM_COMMAND:
            // The low word carries the control's number. The button has its own number, so it is
            // led to OnCancel by hand.
            if ((wParam & 0xFFFF) == kIdcSnapCancel) {
                OnCancel();
                return 0;
            }
            break;
        default:
            break;
    }
    return ui::Dialog::WindowProc(message, wParam, lParam);
}

namespace {

class CSnapThread : public ui::UiThread {
public:
    // The object lives on the stack of RunSnapshotThread, so the thread must not delete itself.
    explicit CSnapThread(CCameraManager& manager) : manager_(manager) { SetAutoDelete(false); }

    bool InitInstance() override {
        // The whole snapshot runs inside this call; the quit message then ends the thread's loop,
        // and its value is what RunSnapshotThread reads as the exit code.
        ui::PostQuitMessage(Snap());
        return true;
    }

private:
    int Snap() {
        const auto session = manager_.FindSession(manager_.CurrentSessionId());
        if (!session) return 0;
        const std::uint32_t pending = manager_.CreatePendingSnapshot();
        if (pending == 0) return 0;
        CProgressDlg dialog(session, pending);
        if (dialog.DoModal() != ui::IDOK) {
            // A cancelled or failed snapshot must not leave its empty document pending.
            manager_.DropPendingSnapshot();
            return 0;
        }
        if (const auto doc = manager_.FindBuffer(pending)) {
            DisplayParams params;
            doc->GetPipelineParams(&params);
            // StoreResult may have copied the live view's zoom; the snapshot opens at 100 percent
            // instead.
            params.enlarge.percent = 100;
            params.reduce.percent = 100;
            doc->SetPipelineParams(&params);
        }
        manager_.SignalHost();
        return ui::IDOK;
    }

    CCameraManager& manager_;
};

}  // namespace

// Blocks the caller until the dialog is closed. A thread that cannot be created gives 0, the same
// as a cancel.
int RunSnapshotThread(CCameraManager& manager) {
    CSnapThread thread(manager);
    if (!thread.CreateThread()) return 0;
    thread.Wait();
    return thread.ExitCode();
}

}  // namespace orva::capture

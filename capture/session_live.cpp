// Live preview and snap jobs of a camera session over its streaming engine.
#include "capture/camera_error.h"
#include "capture/camera_manager.h"
#include "capture/camera_session.h"
#include "platform/sys/wait.h"

namespace orva::capture {

namespace {
// Errors wait this long before they reach the GUI thread.
constexpr std::uint64_t kReportDelayMillis = 500;
}  // namespace

// Called where streaming starts or resumes, so that the count covers the current run alone.
void CCameraSession::RestartFrameCounter() {
    frameCounter_.Reset();
    frameCounter_.Start();
}

// Applies changed working settings with the stream stopped, and restarts it only if live preview
// was on. While a snap is pending this does nothing; RunPendingSnap applies the format itself
// after a successful job.
void CCameraSession::CommitSettings() {
    if (SnapPending()) return;
    engine_.Stop();
    ApplyFormat();
    NotifyListeners();
    if (!live_.load()) return;
    // The new settings may need more bandwidth than there is, in which case live preview goes off
    // instead of restarting.
    if (!BandwidthOk()) {
        PostBandwidthError();
        StopLive();
        return;
    }
    // The counter restarts before the first frame can count into it.
    RestartFrameCounter();
    engine_.Start();
}

void CCameraSession::StartLive() {
    if (!BandwidthOk()) {
        PostBandwidthError();
        StopLive();
        return;
    }
    // Starts anew with live preview. OnFrame adds one for a frame when NotifyFrameListeners
    // returns more than 0, however large the result.
    refused_ = 0;
    live_ = true;
    RestartFrameCounter();
    engine_.Start();
}

// The engine stops before the histograms are reset because OnFrame computes them on the streaming
// thread. Display listeners are told last, when the reset is done.
void CCameraSession::StopLive() {
    if (SnapPending()) return;
    engine_.Stop();
    live_ = false;
    histograms_.Reset();
    if (!DisplayListenersEmpty()) NotifyDisplayListeners();
}

// False means the job was not taken. An accepted job is kept as a bare pointer, so it must outlive
// its run on the worker thread.
bool CCameraSession::BeginSnap(CAlgBase* job) {
    if (job == nullptr || SnapPending()) return false;
    if (!BandwidthOk()) {
        PostBandwidthError();
        StopLive();
        return false;
    }
    // Stored before the trigger, since the worker looks for the job here.
    pendingJob_ = job;
    engine_.TriggerWorker();
    return true;
}

bool CCameraSession::RunPendingSnap() {
    CAlgBase* job = pendingJob_.load();
    if (job == nullptr) return true;
    const std::uint32_t result = job->Run(handle_, *this);
    // Cleared whether the job succeeded or failed, and before the StopLive below, which returns
    // early while a snap is pending.
    pendingJob_ = nullptr;
    if (result != 0) return false;
    captureMode_ = 0;
    ApplyFormat();
    if (!BandwidthOk()) {
        PostBandwidthError();
        StopLive();
    } else {
        NotifyListeners();
        RestartFrameCounter();
    }
    return true;
}

void CCameraSession::OnFrame() {
    if (frameCounter_.IsStarted()) frameCounter_.AddCount();
    if (NotifyFrameListeners() > 0) ++refused_;
    // Histograms are computed for display listeners only, so without them the work is skipped.
    if (DisplayListenersEmpty()) return;
    histograms_.SetScales(options_.scaleRed, options_.scaleGreen, options_.scaleBlue);
    Orva_Frame frame{};
    if (engine_.GetNewest(&frame, nullptr)) {
        histograms_.Compute(&frame, 0, 0, 0, 0);
        engine_.Release();
    }
    NotifyDisplayListeners();
}

// Blocks the calling thread for the delay. The manager is looked up after the wait, and without
// one the error is dropped.
void CCameraSession::ReportError(std::uint32_t kind, std::uint32_t code) {
    sys::Sleep(kReportDelayMillis);
    if (CCameraManager* manager = CCameraManager::Instance())
        manager->PostCameraError(sessionId_, kind, code);
}

// A true result leaves the frame taken from the engine, as Release is not called here. frame may
// be null: the newest frame is still taken and recorded in the history. On false, neither frame
// nor history is touched.
bool CCameraSession::GetNewestFrame(Orva_Frame* frame, FrameHeader* header) {
    Orva_Frame taken{};
    if (!engine_.GetNewest(&taken, header)) return false;
    history_.Record(&taken);
    if (frame != nullptr) *frame = taken;
    return true;
}

}  // namespace orva::capture

// Snapshots: one frame taken with the capture settings and stored in an image
// document of its own while the live preview is suspended. The job runs on
// the session's worker thread; the progress dialog starts it, follows it
// through posted messages and stores its frame on the GUI thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "capture/frame_header.h"
#include "capture/session_base.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"

namespace orva::capture {

class CCameraManager;
struct DisplayParams;

// A captured Bayer frame shows with its own colour scales, demosaic
// algorithm 1 and its ratio factor; other formats leave params alone.
void TakeFrameColours(std::uint32_t format, const FrameHeader& header, DisplayParams* params);

inline constexpr ui::UINT kIddSnapProgress = 148;
inline constexpr ui::UINT kIdcSnapProgress = 1105;
inline constexpr ui::UINT kIdcSnapCancel = 1106;
inline constexpr ui::UINT kWmaJobBegin = 32798;
inline constexpr ui::UINT kWmaJobEnd = 32799;

class CAlgSnap : public CAlgBase {
public:
    explicit CAlgSnap(std::uint32_t targetBufferId) : targetId_(targetBufferId) {}

    std::uint32_t Run(Orva_Handle handle, CCameraSession& session) override;
    // Aborts a grab in progress; the job then ends with the grab's error.
    void Cancel() override;
    // Stores the frame in the target document (GUI thread, after a success).
    void StoreResult();
    // The job is (true) or is no longer (false) in a session's hands.
    void SetHandedOver(bool handedOver) EXCLUDES(endLock_);
    // Waits until a job handed over has ended (at once for one that was not):
    // its owner keeps it alive until then.
    void WaitEnded(std::uint64_t timeoutMillis) EXCLUDES(endLock_);

    virtual void OnSnapBegin(std::uint32_t exposure) = 0;
    virtual void OnSnapEnd(std::uint32_t result) = 0;

    const CapturedFrame& Captured() const { return captured_; }

private:
    Orva_Err Snap(Orva_Handle handle, CCameraSession& session);

    CapturedFrame captured_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint32_t targetId_;
    std::uint32_t liveId_ = 0;
    std::atomic<Orva_Handle> handle_{0};
    std::uint32_t format_ = 0;
    sys::CheckedMutex endLock_;
    sys::CheckedCondition endChanged_;
    bool handedOver_ GUARDED_BY(endLock_) = false;
};

// Dialog 148: starts the snapshot, shows its progress and ends with IDOK when
// a frame was stored, IDCANCEL otherwise (also when the session refused it).
class CProgressDlg : public ui::Dialog {
public:
    CProgressDlg(std::shared_ptr<CCameraSession> session, std::uint32_t targetBufferId,
                 ui::Window* parent = nullptr);
    // A dialog whose loop ended before its job did (its owner window went)
    // cancels the job and waits for the worker to finish with it.
    ~CProgressDlg() override;

    bool OnInitDialog() override;
    void OnCancel() override;
    ui::LRESULT WindowProc(ui::UINT message, ui::WPARAM wParam, ui::LPARAM lParam) override;

private:
    class Job : public CAlgSnap {
    public:
        Job(CProgressDlg& dialog, std::uint32_t target) : CAlgSnap(target), dialog_(dialog) {}
        void OnSnapBegin(std::uint32_t exposure) override;
        void OnSnapEnd(std::uint32_t result) override;

    private:
        CProgressDlg& dialog_;
    };

    Job job_;
    std::shared_ptr<CCameraSession> session_;
    ui::ProgressBar progress_;
    int step_ = 0;
    ui::HWND hwnd_ = 0;
};

// The snapshot thread of the plug-in interface: one progress dialog for the
// current camera into the pending snapshot document. IDOK when a frame was
// stored (the host is signalled), else 0.
int RunSnapshotThread(CCameraManager& manager);

}  // namespace orva::capture

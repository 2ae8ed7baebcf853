// The white-balance dialog (template 146): it hands a white-balance run to
// the camera session when it starts, shows the run's messages, and ends when
// the run succeeds or, after a failure, when the user presses OK. It starts
// hidden and cannot be cancelled.
//
// The run's notifications arrive on the session's worker thread; they reach
// the dialog only through messages. The dialog holds the run through the
// events interface of white_balance_run.h.
#pragma once

#include <memory>
#include <string>

#include "capture/frames/white_balance_run.h"
#include "platform/sys/checked_mutex.h"
#include "platform/sys/thread_annotations.h"
#include "platform/ui/dialog.h"

namespace orva::capture {

class CCameraSession;

inline constexpr ui::UINT kWhiteBalanceDialog = 146;
inline constexpr ui::UINT kWhiteBalanceText = 1083;
// The dialog's private messages: show it; the run finished (lParam 1: success).
inline constexpr ui::UINT kWmWhiteBalanceShow = 0x8001;
inline constexpr ui::UINT kWmWhiteBalanceFinished = ui::WM_APP;
// The message text changed.
inline constexpr ui::UINT kWmWhiteBalanceText = 0x8002;

// The text of the colours-too-low notification.
std::string ColoursTooLowText(bool redLow, bool greenLow, bool blueLow);

class CWhiteBalanceDlg : public ui::Dialog, public CWhiteBalanceEvents {
    ORVA_DECLARE_MESSAGE_MAP()

public:
    explicit CWhiteBalanceDlg(std::shared_ptr<CCameraSession> session,
                              ui::Window* parent = nullptr);
    ~CWhiteBalanceDlg() override;

    bool OnInitDialog() override;
    // Escape and the close command do nothing.
    void OnCancel() override {}

    // Notifications of the run.
    void OnBegin() override;
    void OnEnd(bool success) override;
    void OnStatus(const char* text) override;
    void OnAreaTooSmall() override;
    void OnNoSelection() override;
    void OnTooDark(bool redLow, bool greenLow, bool blueLow) override;
    void OnFailed() override;

    // The text shown when the session does not take the run.
    static constexpr const char* kRefusedText =
        "White balance could not start: the camera is busy or its readout speed is not "
        "allowed.";

protected:
    // The run handed to the session; the white-balance job of the library.
    virtual std::unique_ptr<CAlgBase> CreateRun() { return MakeWhiteBalanceRun(*this); }

private:
    ui::LRESULT OnShowRequest(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnFinishedRequest(ui::WPARAM, ui::LPARAM);
    ui::LRESULT OnTextChanged(ui::WPARAM, ui::LPARAM) EXCLUDES(textLock_);
    // Any thread: the text reaches control 1083 through the dialog's queue.
    void SetMessage(const std::string& text) EXCLUDES(textLock_);
    void PostFinished(bool success);

    std::shared_ptr<CCameraSession> session_;
    std::unique_ptr<CAlgBase> run_;
    bool handedOver_ = false;
    sys::CheckedMutex textLock_;
    std::string text_ GUARDED_BY(textLock_);
};

}  // namespace orva::capture

/*
 * Turns each callback of a white-balance run into a message posted to the dialog's own window, so
 * that the controls are touched only by the handlers of those messages. OnInitDialog creates the
 * run and offers it to the session; from then on the callbacks and the handlers share just the
 * text, which textLock_ guards. A refused run goes through the same messages as a failed one, so
 * both end in one place, OnFinishedRequest.
 */
#include "capture/frames/white_balance_dlg.h"

#include <thread>

#include "capture/camera_session.h"
#include "capture/capture_module.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

constexpr const char* kAreaTooSmall =
    "The selected area is too small.  Please select a larger area and try again.";
constexpr const char* kNoWhiteArea =
    "You need to select a white area in your preview image.  This area will be used to "
    "calculate the color ratios.";
constexpr const char* kTooDarkOrLight =
    "White balance failed: the selected area is too dark or too light.";

}  // namespace

// The first low colour goes to first and a later one to last, which also decides the grammar.
// Green and blue low give first 1 and last 2, "the green and blue intensities are"; green alone
// leaves last at -1, "the green intensity is".
std::string ColoursTooLowText(bool redLow, bool greenLow, bool blueLow) {
    const struct {
        bool low;
        const char* name;
    } colours[] = {{redLow, "red"}, {greenLow, "green"}, {blueLow, "blue"}};
    int first = -1;
    int last = -1;
    for (int c = 0; c < 3; ++c) {
        if (!colours[c].low) continue;
        if (first < 0) {
            first = c;
        } else {
            last = c;
        }
    }
    std::string text = "White balance failed: the ";
    if (first >= 0) text += colours[first].name;
    if (last >= 0) {
        text += " and ";
        text += colours[last].name;
        text += " intensities are";
    } else {
        text += " intensity is";
    }
    text += " too low in your selected region.";
    return text;
}

ORVA_BEGIN_MESSAGE_MAP(CWhiteBalanceDlg, ui::Dialog)
ui::OnMessageEntry<&CWhiteBalanceDlg::OnShowRequest>(kWmWhiteBalanceShow),
    ui::OnMessageEntry<&CWhiteBalanceDlg::OnFinishedRequest>(kWmWhiteBalanceFinished),
    ui::OnMessageEntry<&CWhiteBalanceDlg::OnTextChanged>(kWmWhiteBalanceText),
    ORVA_END_MESSAGE_MAP()

        CWhiteBalanceDlg::CWhiteBalanceDlg(std::shared_ptr<CCameraSession> session,
                                           ui::Window* parent)
    : ui::Dialog(CaptureModule(), kWhiteBalanceDialog, parent), session_(std::move(session)) {}

// handedOver_ is true only when session_ is not null, so the loop never reaches through an empty
// pointer. run_ is destroyed after this body, hence after the wait.
CWhiteBalanceDlg::~CWhiteBalanceDlg() {
    // The run reports its end before it returns: its object stays until the
    // session's worker is through with it.
    while (handedOver_ && !session_->IsClosed() && session_->SnapPending())
        std::this_thread::yield();
}

bool CWhiteBalanceDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    if (!run_) run_ = CreateRun();
    // A refused hand-over gets the same ending as a failed run: the message
    // and the OK button, so the dialog can be closed.
    handedOver_ = session_ && run_ && session_->BeginSnap(run_.get());
    // No callback will come for a refused run, so the three posts are made here: text first, then
    // show, then finished with lParam 0.
    if (!handedOver_) {
        SetMessage(kRefusedText);
        ui::PostMessage(GetHwnd(), kWmWhiteBalanceShow, 0, 0);
        PostFinished(false);
    }
    return true;
}

ui::LRESULT CWhiteBalanceDlg::OnShowRequest(ui::WPARAM, ui::LPARAM) {
    ShowWindow(ui::SW_SHOW);
    return 0;
}

ui::LRESULT CWhiteBalanceDlg::OnFinishedRequest(ui::WPARAM, ui::LPARAM lParam) {
    if (lParam == 1) {
        // Since OnCancel does nothing, this call closes the dialog on success, and the OK button
        // revealed below is the user's way out after a failure.
        EndDialog(ui::IDOK);
    } else if (Window* ok = GetDlgItem(ui::IDOK)) {
        ok->ShowWindow(ui::SW_SHOW);
    }
    return 0;
}

// The text is stored before the post, so the handler finds it or a newer one. Two quick calls may
// both show the second text.
void CWhiteBalanceDlg::SetMessage(const std::string& text) {
    {
        sys::CheckedLock hold(textLock_);
        text_ = text;
    }
    ui::PostMessage(GetHwnd(), kWmWhiteBalanceText, 0, 0);
}

ui::LRESULT CWhiteBalanceDlg::OnTextChanged(ui::WPARAM, ui::LPARAM) {
    std::string text;
    {
        // Copied out so that the lock is not held while the control is updated.
        sys::CheckedLock hold(textLock_);
        text = text_;
    }
    SetDlgItemText(kWhiteBalanceText, text);
    return 0;
}

void CWhiteBalanceDlg::PostFinished(bool success) {
    ui::PostMessage(GetHwnd(), kWmWhiteBalanceFinished, 0, success ? 1 : 0);
}

void CWhiteBalanceDlg::OnBegin() { ui::PostMessage(GetHwnd(), kWmWhiteBalanceShow, 0, 0); }
void CWhiteBalanceDlg::OnEnd(bool success) { PostFinished(success); }
// A null text becomes an empty one, because a std::string must not be built from null.
void CWhiteBalanceDlg::OnStatus(const char* text) { SetMessage(text != nullptr ? text : ""); }
void CWhiteBalanceDlg::OnAreaTooSmall() { SetMessage(kAreaTooSmall); }
void CWhiteBalanceDlg::OnNoSelection() { SetMessage(kNoWhiteArea); }
void CWhiteBalanceDlg::OnTooDark(bool redLow, bool greenLow, bool blueLow) {
    SetMessage(ColoursTooLowText(redLow, greenLow, blueLow));
}
void CWhiteBalanceDlg::OnFailed() { SetMessage(kTooDarkOrLight); }

}  // namespace orva::capture

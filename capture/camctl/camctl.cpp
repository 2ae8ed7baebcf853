/*
 * Ties the active settings page to one camera session and keeps its controls in step with it.
 * Activation registers the page with the manager, stores the current session's id, joins that
 * session's listeners and fills the controls; deactivation leaves those lists again. Later changes
 * come back as a posted WMA_REFRESH, whose handler calls the page's own UpdateControls. A page
 * stores the session's id, not a pointer, and looks the session up at each use, so the helpers
 * here do nothing once it cannot be found.
 */
#include "capture/app_messages.h"
#include "capture/auto_expose_dlg.h"
#include "capture/camctl/cam_controls.h"
#include "capture/camctl/duration_ns.h"
#include "capture/capture_module.h"
#include "capture/frames/white_balance_dlg.h"
#include "platform/ui/messaging.h"

namespace orva::capture {

namespace {

CCameraManager* Manager() { return CCameraManager::Instance(); }

}  // namespace

ORVA_BEGIN_MESSAGE_MAP(CCamctl, ui::CPropertyPage)
ui::OnMessageEntry<&CCamctl::OnRefresh>(WMA_REFRESH),
    ORVA_END_MESSAGE_MAP()

        CCamctl::CCamctl(ui::UINT templateId, const std::string& caption)
    : ui::CPropertyPage(CaptureModule(), templateId, caption) {}

CCamctl::~CCamctl() = default;

// The returned pointer shares ownership, so a caller should keep it for the whole operation
// instead of looking the session up twice.
std::shared_ptr<CCameraSession> CCamctl::Session() const {
    CCameraManager* manager = Manager();
    return manager != nullptr ? manager->FindSession(sessionId_.load()) : nullptr;
}

void CCamctl::ApplyBoldFont() {
    ui::FontDesc bold;
    bold.name.clear();
    bold.height = 15;
    bold.weight = 900;
    for (const ui::UINT id : BoldGroups()) {
        if (ui::Window* group = GetDlgItem(id)) group->SetFont(bold);
    }
}

void CCamctl::ShowDurationRow(CLogSliderCtrl& slider, CValueCtrl& value, ui::UINT minLabel,
                              ui::UINT maxLabel, const Range64& range, bool haveValue,
                              std::uint64_t current) {
    // Without a range the labels and the slider's limits keep what they showed before; only the
    // enabling and, if known, the value change.
    if (range.read) {
        SetDlgItemText(minLabel, FormatDuration(range.low));
        SetDlgItemText(maxLabel, FormatDuration(range.high));
        slider.SetRange(range.low, range.high);
    }
    slider.EnableWindow(range.read);
    if (haveValue) {
        value.SetValue(current);
        slider.SetValue(current);
    }
}

void CCamctl::ShowExposureRow(CCameraSession& s, CLogSliderCtrl& slider, CValueCtrl& value,
                              ui::UINT minLabel, ui::UINT maxLabel) {
    Range64 range{false, 0, 0};
    // Both ends must be readable: if the minimum fails, the maximum is not asked for and the row
    // is shown disabled.
    range.read = s.GetParam64Min(cvprm64Exposure, &range.low) == 0 &&
                 s.GetParam64Max(cvprm64Exposure, &range.high) == 0;
    std::uint64_t e = 0;
    const bool have = s.GetParam64(cvprm64Exposure, &e) == 0;
    ShowDurationRow(slider, value, minLabel, maxLabel, range, have, e);
}

void CCamctl::RunAutoExpose() {
    // The local pointer keeps the session alive while the modal dialog runs.
    if (const auto session = Session()) {
        CDlgAutoExpose dialog(session, this);
        dialog.DoModal();
    }
}

void CCamctlHistogramPage::InitHistogram() {
    histogram_.SubclassDlgItem(kExpHistogram, this);
    histogram_.Layout();
}

void CCamctlHistogramPage::OnDisplayUpdated(CCameraSession&, CHistogramCalc* histograms) {
    if (histograms != nullptr) histogram_.SetData(*histograms);
}

void CCamctl::RunWhiteBalance() {
    if (const auto session = Session()) {
        CWhiteBalanceDlg dialog(session, this);
        dialog.DoModal();
    }
}

bool CCamctl::OnSetActive() {
    const bool active = CPropertyPage::OnSetActive();
    if (!active) return active;
    CCameraManager* manager = Manager();
    if (manager != nullptr) {
        manager->AddObserver(this);
        // The id must be stored before the next step, because Session() searches by it.
        sessionId_ = manager->CurrentSessionId();
    }
    if (const auto session = Session()) session->AddListener(this);
    UpdateControls();
    if (HasHistogram()) {
        if (const auto session = Session()) session->AddDisplayListener(this);
    }
    return active;
}

bool CCamctl::OnKillActive() {
    if (const auto session = Session()) session->RemoveListener(this);
    if (CCameraManager* manager = Manager()) manager->RemoveObserver(this);
    if (const auto session = Session()) session->RemoveDisplayListener(this);
    return CPropertyPage::OnKillActive();
}

// Posting defers the work to the window's message handling. The handler reads the session afresh,
// so the message carries no data.
void CCamctl::OnSettingsChanged(CCameraSession&) { ui::PostMessage(GetHwnd(), WMA_REFRESH, 0, 0); }

void CCamctl::OnCurrentCameraChanged() {
    // The old session has to be left before sessionId_ is overwritten, since afterwards Session()
    // finds the new one.
    if (const auto old = Session()) {
        old->RemoveListener(this);
        if (HasHistogram()) old->RemoveDisplayListener(this);
    }
    CCameraManager* manager = Manager();
    sessionId_ = manager != nullptr ? manager->CurrentSessionId() : 0;
    // The histogram follows the new camera only when the page is activated again.
    if (const auto session = Session()) session->AddListener(this);
    ui::PostMessage(GetHwnd(), WMA_REFRESH, 0, 0);
}

ui::LRESULT CCamctl::OnRefresh(ui::WPARAM, ui::LPARAM) {
    UpdateControls();
    return 0;
}

// ---- The sheet --------------------------------------------------------------------------

CCamControls::CCamControls(const std::string& caption, ui::Window* parent)
    : CModelessSheet(caption, parent) {
    // The pages are members and so already built when this body runs. The braces fill CamctlPages
    // by position, so their order must match its fields.
    ChooseCamctlPages(
        *this, {basic_, exposure_, advanced_, info_, colExp_, colGain_, intensified_, zentrip_});
}

CCamControls::~CCamControls() = default;

}  // namespace orva::capture

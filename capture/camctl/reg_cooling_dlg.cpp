/*
 * Lets the user set a camera's target temperature by typing and pressing Enter or with the spin
 * arrows, and polls every two seconds whether the temperature has locked. Each new target goes to
 * the session and is committed straight away, so closing the dialog has nothing left to apply. The
 * session is looked up by sessionId for each event and not held in between; once it is gone, the
 * handlers do nothing. Enter and timer ticks are taken in PreTranslateMessage, while spin
 * scrolling arrives in WindowProc.
 */
#include "capture/camctl/reg_cooling_dlg.h"

#include "capture/camctl/cam_controls.h"
#include "capture/camera_manager.h"
#include "capture/capture_module.h"
#include "capture/capture_templates.h"
#include "platform/ui/controls.h"

namespace orva::capture {

using namespace ui;

namespace {

constexpr UINT kLockTimer = 1;
constexpr UINT kLockPeriodMillis = 2000;

std::shared_ptr<CCameraSession> FindSession(std::uint32_t id) {
    CCameraManager* manager = CCameraManager::Instance();
    return manager != nullptr ? manager->FindSession(id) : nullptr;
}

}  // namespace

// All controls share one row 14 units high; the spin begins at 36, where the edit ends (2 + 34).
const DialogTemplate kRegCoolingTemplate{
    "Regulated Cooling",
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    FontDesc{"MS Sans Serif", 8, 400},
    0,
    0,
    118,
    14,
    {{kRegCoolingTemperature, WindowKind::Edit, "", WS_VISIBLE | WS_BORDER | WS_TABSTOP, 2, 1, 34,
      12},
     {kRegCoolingSpin, WindowKind::UpDown, "", WS_VISIBLE | UDS_ALIGNRIGHT, 36, 1, 10, 12},
     {kRegCoolingLock, WindowKind::Static, "", WS_VISIBLE, 50, 1, 16, 12},
     {IDOK, WindowKind::Button, "OK", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 72, 1, 44, 12}}};

CRegCoolingDlg::CRegCoolingDlg(Window* parent)
    : Dialog(CaptureModule(), kRegCoolingDialog, parent) {}

bool CRegCoolingDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    SetTimer(kLockTimer, kLockPeriodMillis);
    lock_.Attach(kRegCoolingLock, this);
    // Starts as unlocked; the first tick that finds a lock switches the picture.
    lock_.Show(false);
    const auto session = FindSession(sessionId);
    if (!session) return false;
    std::int32_t low = 0, high = 0;
    // A limit that cannot be read counts as 0. If both fail, the range is 0 to 0 and typed
    // temperatures are limited to 0.
    if (session->GetParamS32Min(cvprmS32RegulatedCoolingTemp, &low) != 0) low = 0;
    if (session->GetParamS32Max(cvprmS32RegulatedCoolingTemp, &high) != 0) high = 0;
    auto* spin = dynamic_cast<UpDown*>(GetDlgItem(kRegCoolingSpin));
    if (spin != nullptr) spin->SetRange32(low, high);
    initial_ = 0;
    if (session->GetParamS32(cvprmS32RegulatedCoolingTemp, &initial_) != 0) initial_ = 0;
    // The starting value is written back and committed as well, even when it is the 0 taken after
    // a failed read.
    session->SetParamS32(cvprmS32RegulatedCoolingTemp, initial_);
    session->CommitSettings();
    if (spin != nullptr) spin->SetPos32(initial_);
    SetDlgItemText(kRegCoolingTemperature, std::to_string(initial_));
    return true;
}

bool CRegCoolingDlg::PreTranslateMessage(MSG& msg) {
    // Enter in the edit sets the temperature and does not close the dialog;
    // the timer's tick is taken before the dialog's own handling.
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN &&
        msg.hwnd == GetDlgItemHwnd(kRegCoolingTemperature)) {
        OnEnter();
        return true;
    }
    if (msg.message == WM_TIMER && msg.hwnd == GetHwnd() && msg.wParam == kLockTimer) {
        OnTick();
        return true;
    }
    return Dialog::PreTranslateMessage(msg);
}

LRESULT CRegCoolingDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Catches ticks dispatched to the window without passing through PreTranslateMessage; those
    // handled there do not get here.
    if (message == WM_TIMER && wParam == kLockTimer) {
        OnTick();
        return 0;
    }
    // Scroll codes above 4, such as thumb tracking (5) and end of scroll (8), go to the base
    // class, so they commit nothing.
    if (message == WM_VSCROLL && static_cast<HWND>(lParam) == GetDlgItemHwnd(kRegCoolingSpin) &&
        LoWord(wParam) <= 4) {
        auto* spin = dynamic_cast<UpDown*>(GetDlgItem(kRegCoolingSpin));
        const auto session = FindSession(sessionId);
        if (spin != nullptr && session) {
            const int position = spin->GetPos32();
            SetDlgItemText(kRegCoolingTemperature, std::to_string(position));
            session->SetParamS32(cvprmS32RegulatedCoolingTemp, position);
            session->CommitSettings();
        }
        return 0;
    }
    // The timer is stopped while the window still exists, before the base class handles its
    // destruction.
    if (message == WM_DESTROY) KillTimer(kLockTimer);
    return Dialog::WindowProc(message, wParam, lParam);
}

void CRegCoolingDlg::OnEnter() {
    const auto session = FindSession(sessionId);
    if (!session) return;
    bool limited = false;
    const std::int32_t t =
        TypedTemperature(*this, kRegCoolingTemperature, kRegCoolingSpin, limited);
    session->SetParamS32(cvprmS32RegulatedCoolingTemp, t);
    session->CommitSettings();
    // The text is rewritten because the typed number may have been limited: with a range of -30 to
    // 20, typing 50 sets 20 and shows 20.
    SetDlgItemText(kRegCoolingTemperature, std::to_string(t));
}

void CRegCoolingDlg::OnTick() {
    if (const auto session = FindSession(sessionId)) lock_.Poll(*session);
}

}  // namespace orva::capture

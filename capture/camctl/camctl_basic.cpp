// The Basic page and its template (130): colour mode, depths, binning,
// exposure, cooling and the camera's special modes.
#include <charconv>
#include <cstdio>
#include <limits>

#include "capture/app_messages.h"
#include "capture/camctl/cam_controls.h"
#include "capture/camctl/duration_ns.h"
#include "capture/camctl/reg_cooling_dlg.h"
#include "capture/camctl/temperature.h"
#include "capture/camctl/templates/page_template.h"
#include "capture/capture_module.h"
#include "capture/capture_templates.h"
#include "capture/display/image_format.h"
#include "platform/ui/controls.h"

namespace orva::capture {

using namespace ui;

namespace {

// Win32 identifies a timer by window and ID, so calling SetTimer again with this ID restarts the
// one timer instead of adding another. OnInitDialog, OnSetActive and OnCooler all rely on that.
constexpr UINT kLockTimer = 1;
constexpr UINT kLockPeriodMillis = 2000;
// Compared with CameraType() in UpdateModes, where it keeps the real time box visible even if the
// camera reports no mode table.
constexpr std::uint32_t kTypeRealTime = 8;
// Compared with CcdType(). It decides the format that OnColour writes and the caption and enabled
// state of the radios in UpdateColour.
constexpr std::uint32_t kCcdBayer = 1;
constexpr UINT kBold[] = {kBasicPreviewGroup,  kBasicCaptureGroup,     kBasicBinningGroup,
                          kBasicExposureGroup, kBasicTemperatureGroup, kBasicModesGroup,
                          kBasicFormatGroup};

// WS_TABSTOP is part of the radio, check and push styles but not of kVis or kGroupBox, so edits
// and lists built on kVis add it themselves.
constexpr DWORD kVis = WS_VISIBLE;
constexpr DWORD kGroupBox = WS_VISIBLE | BS_GROUPBOX;
constexpr DWORD kRadio = WS_VISIBLE | WS_TABSTOP | BS_AUTORADIOBUTTON;
constexpr DWORD kCheck = WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
constexpr DWORD kPush = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

// Taking a 64-bit signed value lets one helper print both unsigned 32-bit settings without
// wrapping and negative temperatures, such as -10.
std::string Decimal(std::int64_t value) { return std::to_string(value); }

}  // namespace

// WS_GROUP starts a new set of automatic radio buttons, and Windows clears the others in a set
// when one is clicked. Square and Free stay one set although the list sits between them, because
// neither the list nor Free carries WS_GROUP. Keep that order when adding controls. The ROI test
// button has no WS_VISIBLE, so it is created hidden. The 80-unit height of the combo box includes
// its dropped-down list.
const DialogTemplate kCamBasicTemplate = PageTemplate(
    "Basic", 300, 250,
    {{kBasicFormatGroup, WindowKind::Button, "Format", kGroupBox, 5, 5, 90, 40},
     {kBasicMono, WindowKind::Button, "Monochrome", kRadio | WS_GROUP, 10, 16, 80, 10},
     {kBasicColour, WindowKind::Button, "Color filter", kRadio, 10, 29, 80, 10},
     {kBasicPreviewGroup, WindowKind::Button, "Preview Depth", kGroupBox, 100, 5, 95, 40},
     {kBasicPreview8, WindowKind::Button, "8 bit", kRadio | WS_GROUP, 105, 16, 80, 10},
     {kBasicPreviewHigh, WindowKind::Button, "x bit", kRadio, 105, 29, 80, 10},
     {kBasicCaptureGroup, WindowKind::Button, "Capture Depth", kGroupBox, 200, 5, 95, 40},
     {kBasicCapture8, WindowKind::Button, "8 bit", kRadio | WS_GROUP, 205, 16, 80, 10},
     {kBasicCaptureHigh, WindowKind::Button, "x bit", kRadio, 205, 29, 80, 10},
     {kBasicBinningGroup, WindowKind::Button, "Binning", kGroupBox, 5, 50, 140, 60},
     {kBasicSquare, WindowKind::Button, "Square", kRadio | WS_GROUP, 10, 62, 40, 10},
     {kBasicBinningList, WindowKind::ComboBox, "",
      kVis | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST | CBS_SORT, 55, 60, 50, 80},
     {kBasicFree, WindowKind::Button, "Free", kRadio, 10, 76, 40, 10},
     {kBasicHorizontalLabel, WindowKind::Static, "Horizontal :", kVis | SS_LEFT, 10, 90, 40, 8},
     {kBasicHorizontal, WindowKind::Edit, "", kVis | WS_BORDER | WS_TABSTOP | ES_NUMBER, 52, 88, 20,
      12},
     {kBasicVerticalLabel, WindowKind::Static, "Vertical :", kVis | SS_LEFT, 76, 90, 35, 8},
     {kBasicVertical, WindowKind::Edit, "", kVis | WS_BORDER | WS_TABSTOP | ES_NUMBER, 112, 88, 20,
      12},
     {kBasicExposureGroup, WindowKind::Button, "Exposure", kGroupBox, 150, 50, 145, 60},
     {kBasicExposureSlider, WindowKind::Trackbar, "", kVis | WS_TABSTOP | TBS_NOTICKS, 155, 60, 135,
      14},
     {kBasicExposureMin, WindowKind::Static, "min", kVis | SS_LEFT, 155, 76, 60, 8},
     {kBasicExposureMax, WindowKind::Static, "max", kVis | SS_RIGHT, 230, 76, 60, 8},
     {kBasicExposureValue, WindowKind::Edit, "", kVis | WS_BORDER | ES_READONLY, 195, 86, 55, 12},
     {kBasicExposureTracking, WindowKind::Button, "Scale exposure when binning changes", kCheck,
      155, 99, 135, 10},
     {kBasicTemperatureGroup, WindowKind::Button, "Temperature Control", kGroupBox, 5, 115, 140,
      60},
     {kBasicCooler, WindowKind::Button, "Cooler", kCheck, 10, 127, 50, 10},
     {kBasicTemperatureButton, WindowKind::Button, "Temperature ...", kPush, 65, 125, 70, 14},
     {IDC_STATIC, WindowKind::Static, "Degrees (C):", kVis | SS_LEFT, 10, 145, 45, 8},
     {kBasicTemperature, WindowKind::Edit, "", kVis | WS_BORDER | WS_TABSTOP, 57, 143, 30, 12},
     {kBasicTemperatureSpin, WindowKind::UpDown, "", kVis | UDS_ALIGNRIGHT, 87, 143, 10, 12},
     {kBasicLockPicture, WindowKind::Static, "", kVis, 105, 140, 20, 20},
     {kBasicModesGroup, WindowKind::Button, "Camera Modes", kGroupBox, 150, 115, 145, 60},
     {kBasicHighSensitivity, WindowKind::Button, "High Sensitivity", kCheck, 155, 127, 80, 10},
     {kBasicBlackout, WindowKind::Button, "Blackout", kCheck, 155, 139, 80, 10},
     {kBasicRealTime, WindowKind::Button, "Real Time Viewing", kCheck, 155, 151, 80, 10},
     {kBasicStillMode, WindowKind::Button, "Still mode", kCheck, 155, 163, 80, 10},
     {kBasicWhiteBalance, WindowKind::Button, "White Balance", kPush, 5, 185, 70, 14},
     {kBasicAutoExpose, WindowKind::Button, "Auto Expose", kPush, 80, 185, 70, 14},
     {kBasicSetRoi, WindowKind::Button, "Set ROI", kPush, 155, 185, 60, 14},
     {kBasicDefaults, WindowKind::Button, "Camera Defaults", kPush, 220, 185, 75, 14},
     {kBasicRoiTest, WindowKind::Button, "ROI 0-0-50-50", WS_TABSTOP | BS_PUSHBUTTON, 5, 205, 70,
      14}});

// The horizontal, vertical and temperature edits have no entries here, since reacting to each
// keystroke would send half-typed numbers to the camera. PreTranslateMessage picks them up on
// Enter instead.
ORVA_BEGIN_MESSAGE_MAP(CCamctlBasic, CCamctl)
OnControlEntry<&CCamctlBasic::OnMono>(BN_CLICKED, kBasicMono),
    OnControlEntry<&CCamctlBasic::OnColour>(BN_CLICKED, kBasicColour),
    OnControlEntry<&CCamctlBasic::OnPreview8>(BN_CLICKED, kBasicPreview8),
    OnControlEntry<&CCamctlBasic::OnPreviewHigh>(BN_CLICKED, kBasicPreviewHigh),
    OnControlEntry<&CCamctlBasic::OnCapture8>(BN_CLICKED, kBasicCapture8),
    OnControlEntry<&CCamctlBasic::OnCaptureHigh>(BN_CLICKED, kBasicCaptureHigh),
    OnControlEntry<&CCamctlBasic::OnBinningList>(CBN_SELCHANGE, kBasicBinningList),
    OnControlEntry<&CCamctlBasic::OnSquare>(BN_CLICKED, kBasicSquare),
    OnControlEntry<&CCamctlBasic::OnFree>(BN_CLICKED, kBasicFree),
    OnScrollEntry<&CCamctlBasic::OnHScroll>(WM_HSCROLL),
    OnControlEntry<&CCamctlBasic::OnExposureValue>(EN_CHANGE, kBasicExposureValue),
    OnControlEntry<&CCamctlBasic::OnExposureTracking>(BN_CLICKED, kBasicExposureTracking),
    OnControlEntry<&CCamctlBasic::OnCooler>(BN_CLICKED, kBasicCooler),
    OnControlEntry<&CCamctlBasic::OnRealTime>(BN_CLICKED, kBasicRealTime),
    OnControlEntry<&CCamctlBasic::OnTemperatureButton>(BN_CLICKED, kBasicTemperatureButton),
    OnControlEntry<&CCamctlBasic::OnHighSensitivity>(BN_CLICKED, kBasicHighSensitivity),
    OnControlEntry<&CCamctlBasic::OnBlackout>(BN_CLICKED, kBasicBlackout),
    OnControlEntry<&CCamctlBasic::OnStillMode>(BN_CLICKED, kBasicStillMode),
    OnControlEntry<&CCamctlBasic::OnWhiteBalance>(BN_CLICKED, kBasicWhiteBalance),
    OnControlEntry<&CCamctlBasic::OnAutoExpose>(BN_CLICKED, kBasicAutoExpose),
    OnControlEntry<&CCamctlBasic::OnSetRoi>(BN_CLICKED, kBasicSetRoi),
    OnControlEntry<&CCamctlBasic::OnDefaults>(BN_CLICKED, kBasicDefaults),
    OnControlEntry<&CCamctlBasic::OnRoiTest>(BN_CLICKED, kBasicRoiTest),
    OnMessageEntry<&CCamctlBasic::OnControlChanged>(WMA_CONTROL_CHANGED),
    OnMessageEntry<&CCamctlBasic::OnTimer>(WM_TIMER),
    ORVA_END_MESSAGE_MAP()

        CCamctlBasic::CCamctlBasic()
    : CCamctl(kCamBasicDialog, "Basic") {}

std::span<const UINT> CCamctlBasic::BoldGroups() const { return kBold; }

// The base class runs first, and the child controls are attached after it. Square is checked here
// because UpdateBinning reads the two radios to choose its layout and never sets them from the
// camera.
bool CCamctlBasic::OnInitDialog() {
    const bool result = CCamctl::OnInitDialog();
    exposure_.SubclassDlgItem(kBasicExposureSlider, this);
    exposureValue_.SubclassDlgItem(kBasicExposureValue, this);
    lock_.Attach(kBasicLockPicture, this);
    SetTimer(kLockTimer, kLockPeriodMillis);
    lock_.Show(false);
    ApplyBoldFont();
    CheckDlgButton(kBasicSquare, 1);
    CheckDlgButton(kBasicFree, 0);
    return result;
}

// The timer starts whatever the cooler state is. UpdateCooling stops it again when the cooler is
// off or the camera has no regulated cooling to watch.
bool CCamctlBasic::OnSetActive() {
    SetTimer(kLockTimer, kLockPeriodMillis);
    lock_.Show(false);
    return CCamctl::OnSetActive();
}

// Stops the polling while another page is in front; OnSetActive starts it again.
bool CCamctlBasic::OnKillActive() {
    KillTimer(kLockTimer);
    return CCamctl::OnKillActive();
}

// Catches Enter before the dialog's own key handling. Returning true consumes the key, so it
// doesn't go on to act as the dialog's default button.
bool CCamctlBasic::PreTranslateMessage(MSG& msg) {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_RETURN) {
        if (msg.hwnd == GetDlgItemHwnd(kBasicTemperature)) {
            OnTemperatureEnter();
            return true;
        }
        // Either edit triggers the same handler, which applies both axes.
        if (msg.hwnd == GetDlgItemHwnd(kBasicHorizontal) ||
            msg.hwnd == GetDlgItemHwnd(kBasicVertical)) {
            OnBinningEnter();
            return true;
        }
    }
    return CCamctl::PreTranslateMessage(msg);
}

// ---- Handlers ------------------------------------------------------------------------

void CCamctlBasic::OnMono() {
    // Format 0 is what UpdateColour and UpdateControls read as monochrome; it also turns the white
    // balance button off.
    Commit([](CCameraSession& s) {
        s.ClearRoi();
        s.Working().format = 0;
        return true;
    });
}

void CCamctlBasic::OnColour() {
    Commit([](CCameraSession& s) {
        s.ClearRoi();
        // A Bayer sensor takes format 1 and goes back to binning 1, because combining neighbouring
        // pixels would mix their colour filters. Other sensors take format 2 and keep their
        // binning. Both values are non-zero, which is all the refresh code tests for colour.
        if (s.CcdType() == kCcdBayer) {
            s.Working().format = 1;
            s.SetParam(cvprmBinning, 1);
        } else {
            s.Working().format = 2;
        }
        return true;
    });
}

// The member pointer selects which settings word to write, so preview and capture depth can share
// this code. UpdateDepths treats the word as a flag: 0 means 8 bit, anything else means the
// sensor's own depth.
void CCamctlBasic::SetDepth(std::uint32_t SettingsBlock::*word, std::uint32_t value) {
    Commit([&](CCameraSession& s) {
        s.Working().*word = value;
        return true;
    });
}

// The binning comes from the text of the entry, not its index, because the list is sorted as
// strings and its order need not match the camera's table. Choosing "4x4" yields 4 from the
// leading digits.
void CCamctlBasic::OnBinningList() {
    auto* list = dynamic_cast<ComboBox*>(GetDlgItem(kBasicBinningList));
    // CB_ERR means nothing is selected, so there is no text to read.
    if (list == nullptr || list->GetCurSel() == CB_ERR) return;
    std::int64_t n = 0;
    if (!LeadingInt(list->GetLBText(list->GetCurSel()), 0, UINT32_MAX, n)) return;
    Commit([n](CCameraSession& s) {
        // The ROI is dropped together with the binning change, so a region chosen under the old
        // binning isn't carried over.
        s.SetParam(cvprmBinning, static_cast<std::uint32_t>(n));
        s.ClearRoi();
        return true;
    });
}

// Sets one binning axis, limited to the range the camera reports, and commits at once. With limits
// 1 to 8, a request for 12 sets 8. On success the value used is written back to the caller; on
// failure it returns false, leaves the caller's value alone and keeps the ROI.
bool CCamctlBasic::SetBinningClamped(Orva_Param key, std::uint32_t& value) {
    const auto session = Session();
    if (!session) return false;
    std::uint32_t low = 0, high = 0;
    if (session->GetParamMin(key, &low) != 0 || session->GetParamMax(key, &high) != 0) {
        return false;
    }
    const std::uint32_t used = value < low ? low : (value > high ? high : value);
    if (session->SetParam(key, used) != 0) return false;
    value = used;
    session->ClearRoi();
    session->CommitSettings();
    return true;
}

// Starts both axes again from 1. The value accepted for the horizontal axis is passed on to the
// vertical one: if the horizontal minimum were 2, then 2 would be requested for both. If the first
// axis fails, the second isn't touched. The refresh runs in either case, so the controls match the
// selected radio.
void CCamctlBasic::OnSquare() {
    std::uint32_t n = 1;
    if (SetBinningClamped(cvprmHorizontalBinning, n)) {
        SetBinningClamped(cvprmVerticalBinning, n);
    }
    UpdateControls();
}

// Goes through both axes, whichever edit had the focus. Text without a usable number skips that
// axis but not the other.
void CCamctlBasic::OnBinningEnter() {
    for (const auto& [id, key] : {std::pair{kBasicHorizontal, cvprmHorizontalBinning},
                                  std::pair{kBasicVertical, cvprmVerticalBinning}}) {
        std::int64_t typed = 0;
        if (!LeadingInt(GetDlgItemText(id), 0, UINT32_MAX, typed)) continue;
        auto n = static_cast<std::uint32_t>(typed);
        // The edit is rewritten only after the camera took the value, so a typed 12 turns into 8
        // when 8 is the limit. After a failure the typed text stays.
        if (SetBinningClamped(key, n)) SetDlgItemText(id, Decimal(n));
    }
}

// WM_HSCROLL arrives here from any horizontal bar on the page, so the handle is checked first.
void CCamctlBasic::OnHScroll(UINT code, UINT, HWND bar) {
    if (bar != exposure_.GetHwnd()) return;
    const auto session = Session();
    if (!session) return;
    const std::uint64_t value = exposure_.GetValue();
    exposureValue_.SetValue(value);
    // The value text follows every scroll message, but the camera is only written for codes that
    // CommitsScroll accepts. This keeps a drag from reprogramming the exposure at each step.
    if (!CommitsScroll(code)) return;
    session->SetParam64(cvprm64Exposure, value);
    session->CommitSettings();
}

void CCamctlBasic::OnExposureValue() {
    Commit([this](CCameraSession& s) {
        s.SetParam64(cvprm64Exposure, exposureValue_.GetValue());
        return true;
    });
}

void CCamctlBasic::OnExposureTracking() {
    if (const auto session = Session()) {
        // Only the working settings change here; nothing is committed at this point.
        session->Working().exptrack = IsDlgButtonChecked(kBasicExposureTracking) != 0;
    }
}

// Switching on sends the target temperature first and the cooler flag last, so the cooler doesn't
// start on an old target. Switching off leaves the target as it was.
void CCamctlBasic::OnCooler() {
    const auto session = Session();
    if (!session) return;
    const bool on = IsDlgButtonChecked(kBasicCooler) != 0;
    if (on) {
        bool limited = false;
        const std::int32_t t =
            TypedTemperature(*this, kBasicTemperature, kBasicTemperatureSpin, limited);
        session->SetParamS32(cvprmS32RegulatedCoolingTemp, t);
        session->CommitSettings();
        // The text is replaced only if the typed temperature had to be limited; otherwise the
        // user's own text stays.
        if (limited) SetDlgItemText(kBasicTemperature, Decimal(t));
        SetTimer(kLockTimer, kLockPeriodMillis);
        lock_.Show(false);
    } else {
        // Polling ends before the picture is hidden, so a later tick has no chance to update it
        // while the cooler is off.
        KillTimer(kLockTimer);
        lock_.Hide();
    }
    session->SetParam(cvprmCoolerActive, on ? 1 : 0);
    session->CommitSettings();
}

// Ignored while the cooler is off. The typed text isn't lost, because OnCooler reads the same edit
// when the cooler is switched on.
void CCamctlBasic::OnTemperatureEnter() {
    if (IsDlgButtonChecked(kBasicCooler) == 0) return;
    const auto session = Session();
    if (!session) return;
    bool limited = false;
    const std::int32_t t =
        TypedTemperature(*this, kBasicTemperature, kBasicTemperatureSpin, limited);
    session->SetParamS32(cvprmS32RegulatedCoolingTemp, t);
    session->CommitSettings();
    // Unlike OnCooler, this always rewrites the edit, so it shows the number that was sent.
    SetDlgItemText(kBasicTemperature, Decimal(t));
}

void CCamctlBasic::OnTemperatureButton() {
    const auto session = Session();
    if (!session) return;
    // Live preview is stopped before the modal dialog opens. The dialog gets the session by its
    // ID, which has to be set before DoModal runs.
    session->StopLive();
    CRegCoolingDlg dialog(this);
    dialog.sessionId = session->SessionId();
    dialog.DoModal();
    // Live preview is on afterwards, whether or not it was before.
    session->StartLive();
}

void CCamctlBasic::OnRealTime() {
    const bool on = IsDlgButtonChecked(kBasicRealTime) != 0;
    Commit([&](CCameraSession& s) {
        // The binning is saved before the mode changes, and only when switching on. UpdateBinning
        // shows this saved value for as long as the real time box is checked.
        if (on) s.GetParam(cvprmBinning, &savedBinning_);
        s.SetParam(cvprmCameraMode, on ? 1 : 0);
        return true;
    });
}

// Shared by check boxes that map directly to an on/off parameter. The box has already toggled
// itself when the click arrives, so its state is the wanted value: checked sends 1, unchecked
// sends 0.
void CCamctlBasic::SetCheckParam(UINT id, Orva_Param key) {
    const bool on = IsDlgButtonChecked(id) != 0;
    Commit([&](CCameraSession& s) {
        s.SetParam(key, on ? 1 : 0);
        return true;
    });
}

void CCamctlBasic::OnWhiteBalance() { RunWhiteBalance(); }

void CCamctlBasic::OnAutoExpose() { RunAutoExpose(); }

void CCamctlBasic::OnSetRoi() {
    // Uses the region already pending in the session; the page has no region fields of its own.
    Commit([](CCameraSession& s) {
        s.ApplyPendingRoi();
        return true;
    });
}

void CCamctlBasic::OnDefaults() {
    Commit([](CCameraSession& s) {
        s.ResetSettings();
        return true;
    });
}

// Sets a fixed 50 by 50 region at the origin. Its button is hidden by the template.
void CCamctlBasic::OnRoiTest() {
    Commit([](CCameraSession& s) {
        s.SetRoi(0, 0, 50, 50);
        return true;
    });
}

void CCamctlBasic::OnTimer(UINT id) {
    // Other timers on this window would arrive here too, so only the lock timer's ID is accepted.
    // Without a session the tick does nothing and the timer keeps running.
    if (id != kLockTimer) return;
    const auto session = Session();
    if (!session) return;
    lock_.Poll(*session);
}

// ---- Refresh -----------------------------------------------------------------------------

void CCamctlBasic::UpdateControls() {
    // With no session the controls keep their last state.
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    std::uint32_t still = 0;
    // A non-zero result means the parameter couldn't be read, and the box is then hidden instead
    // of showing a false "off".
    if (s.GetParam(kStillModeKey, &still) != 0) {
        GetDlgItem(kBasicStillMode)->ShowWindow(SW_HIDE);
    } else {
        CheckDlgButton(kBasicStillMode, still != 0 ? 1 : 0);
    }
    UpdateExposure(s);
    UpdateBinning(s);
    UpdateDepths(s);
    UpdateColour(s);
    CheckDlgButton(kBasicExposureTracking, s.Working().exptrack ? 1 : 0);
    UpdateCooling(s);
    UpdateModes(s);
    // White balance needs colour data, so it is disabled for format 0.
    GetDlgItem(kBasicWhiteBalance)->EnableWindow(s.Working().format != 0);
}

void CCamctlBasic::UpdateExposure(CCameraSession& s) {
    ShowExposureRow(s, exposure_, exposureValue_, kBasicExposureMin, kBasicExposureMax);
}

// Chooses between two layouts. The square one offers a list of equal binnings and disables the
// edits; the free one disables the list and enables an edit for each axis. Cameras without
// asymmetrical binning get the square layout whatever the radios say.
void CCamctlBasic::UpdateBinning(CCameraSession& s) {
    std::uint32_t asymmetric = 0;
    // A failed query counts as not supported, which selects the square layout.
    if (s.GetInfo(cvinfAsymmetricalBinning, &asymmetric) != 0) asymmetric = 0;
    const bool square = IsDlgButtonChecked(kBasicSquare) != 0;
    auto enable = [this](UINT id, bool on) { GetDlgItem(id)->EnableWindow(on); };
    auto* list = dynamic_cast<ComboBox*>(GetDlgItem(kBasicBinningList));
    if (asymmetric == 0 || square) {
        // Free is disabled only when the camera can't do it. If Square is simply the current
        // choice, Free has to stay available for switching back.
        if (asymmetric == 0) enable(kBasicFree, false);
        enable(kBasicSquare, true);
        for (const UINT id :
             {kBasicHorizontal, kBasicVertical, kBasicHorizontalLabel, kBasicVerticalLabel}) {
            enable(id, false);
        }
        list->ResetContent();
        list->EnableWindow(false);
        std::uint32_t table[32] = {};
        std::int32_t count = 32;
        bool read = false;
        // The first key that yields a table wins. The count goes in as the buffer's capacity and
        // comes back as the number of entries, so it is reset to 32 before each attempt. If all
        // three keys fail, the list stays empty and disabled.
        for (const Orva_Param key : {cvprmBinning, cvprmVerticalBinning, cvprmHorizontalBinning}) {
            count = 32;
            if (s.GetParamSparseTable(key, table, &count) == 0) {
                read = true;
                break;
            }
        }
        if (!read) return;
        // The second test protects the 32-entry buffer should the reported count be larger.
        for (std::int32_t i = 0; i < count && i < 32; ++i) {
            list->AddString(Decimal(table[i]) + "x" + Decimal(table[i]));
        }
        std::uint32_t binning = 0;
        const bool realTime = IsDlgButtonChecked(kBasicRealTime) != 0;
        // In real time mode the list shows the binning saved by OnRealTime and is disabled, so it
        // can't be changed there.
        if (realTime) {
            binning = savedBinning_;
        } else if (s.GetParam(cvprmBinning, &binning) != 0) {
            return;
        }
        // The entry is looked up by its full text because sorting has changed the positions. A
        // binning of 2 looks for "2x2"; if that isn't listed, CB_ERR is passed on and clears the
        // selection.
        list->SetCurSel(list->FindStringExact(-1, Decimal(binning) + "x" + Decimal(binning)));
        list->EnableWindow(!realTime);
    } else if (IsDlgButtonChecked(kBasicFree) != 0) {
        enable(kBasicSquare, true);
        list->EnableWindow(false);
        for (const UINT id : {kBasicFree, kBasicHorizontal, kBasicVertical, kBasicHorizontalLabel,
                              kBasicVerticalLabel}) {
            enable(id, true);
        }
        // These start at 0, so an axis that can't be read shows 0.
        std::uint32_t h = 0, v = 0;
        s.GetParam(cvprmHorizontalBinning, &h);
        s.GetParam(cvprmVerticalBinning, &v);
        SetDlgItemText(kBasicHorizontal, Decimal(static_cast<std::int32_t>(h)));
        SetDlgItemText(kBasicVertical, Decimal(static_cast<std::int32_t>(v)));
    }
}

// Works out the available depths from the camera's image formats. All four radios are disabled
// first and then enabled per depth found, so nothing stays enabled from an earlier camera. If the
// table can't be read, they all stay disabled.
void CCamctlBasic::UpdateDepths(CCameraSession& s) {
    std::uint32_t formats[13] = {};
    std::int32_t count = 13;
    bool has8 = false, has16 = false;
    if (s.GetParamSparseTable(cvprmImageFormat, formats, &count) == 0) {
        for (std::int32_t i = 0; i < count && i < 13; ++i) {
            (Is16BitFormat(formats[i]) ? has16 : has8) = true;
        }
    }
    for (const UINT id : {kBasicPreview8, kBasicPreviewHigh, kBasicCapture8, kBasicCaptureHigh}) {
        GetDlgItem(id)->EnableWindow(false);
    }
    std::string label;
    if (has8) {
        GetDlgItem(kBasicPreview8)->EnableWindow(true);
        GetDlgItem(kBasicCapture8)->EnableWindow(true);
        label = Decimal(10) + " bit";
    }
    // Runs after the 8-bit case so that its label wins when both kinds exist. A 14-bit sensor then
    // shows "14 bit" on both high-depth radios.
    if (has16) {
        GetDlgItem(kBasicPreviewHigh)->EnableWindow(true);
        GetDlgItem(kBasicCaptureHigh)->EnableWindow(true);
        label = Decimal(s.BitDepth()) + " bit";
    }
    SetDlgItemText(kBasicPreviewHigh, label);
    SetDlgItemText(kBasicCaptureHigh, label);
    // The high radio needs both a non-zero setting and a sensor depth other than 8. With the
    // setting on, a 12-bit sensor checks the high radio, while an 8-bit one still checks "8 bit".
    // Capture depth below follows the same rule.
    const bool previewHigh = (s.Working().depthprev != 0 ? s.BitDepth() : 8) != 8;
    CheckDlgButton(kBasicPreview8, previewHigh ? 0 : 1);
    CheckDlgButton(kBasicPreviewHigh, previewHigh ? 1 : 0);
    const bool captureHigh = (s.Working().depthcapt != 0 ? s.BitDepth() : 8) != 8;
    CheckDlgButton(kBasicCapture8, captureHigh ? 0 : 1);
    CheckDlgButton(kBasicCaptureHigh, captureHigh ? 1 : 0);
}

void CCamctlBasic::UpdateColour(CCameraSession& s) {
    std::uint32_t wheel = 0;
    // Only the return code is used; the maximum itself is not. The test further down reacts to
    // exactly 1, so other errors leave the colour radio enabled.
    const Orva_Err r = s.GetParamMax(cvprmColorWheel, &wheel);
    const bool bayer = s.CcdType() == kCcdBayer;
    SetDlgItemText(kBasicColour, bayer ? "Color" : "Color filter");
    // This option keeps both radios usable. Without it, a Bayer sensor can't be switched to
    // monochrome.
    const bool forceMono = s.Options().allowForceMono;
    if (r == 1 && !forceMono) GetDlgItem(kBasicColour)->EnableWindow(false);
    if (!forceMono && bayer) GetDlgItem(kBasicMono)->EnableWindow(false);
    const bool mono = s.Working().format == 0;
    CheckDlgButton(kBasicMono, mono ? 1 : 0);
    CheckDlgButton(kBasicColour, mono ? 0 : 1);
}

// Handles three cases: no cooling, regulated cooling edited on this page, and kTypeEm cameras,
// which use the temperature button instead of the edit.
void CCamctlBasic::UpdateCooling(CCameraSession& s) {
    std::uint32_t cooled = 0, active = 0;
    if (s.GetInfo(cvinfCooled, &cooled) != 0) cooled = 0;
    // The cooler state is only queried on cooled cameras. Any failed query ends as 0, which is
    // shown as off.
    if (cooled != 0 && s.GetParam(cvprmCoolerActive, &active) != 0) active = 0;
    GetDlgItem(kBasicCooler)->EnableWindow(cooled != 0);
    CheckDlgButton(kBasicCooler, active != 0 ? 1 : 0);
    if (active == 0) {
        lock_.Hide();
        KillTimer(kLockTimer);
    }
    const std::uint32_t type = s.CameraType();
    std::uint32_t regulated = 0;
    const bool known = s.GetInfo(cvinfRegulatedCooling, &regulated) == 0;
    if (!known || regulated == 0 || type == kTypeEm) {
        KillTimer(kLockTimer);
        lock_.Hide();
    } else {
        auto* spin = dynamic_cast<UpDown*>(GetDlgItem(kBasicTemperatureSpin));
        std::int32_t low = 0, high = 0;
        int lower = 0, upper = 0;
        if (spin != nullptr) spin->GetRange32(lower, upper);
        // The range doubles as a marker that the controls are already set up. If the spin holds 0
        // to 100 and the camera reports -50 to 20, the range, position and text are loaded. On the
        // next refresh the limits match and the block is skipped, so a temperature being typed
        // isn't overwritten.
        if (spin != nullptr && s.GetParamS32Min(cvprmS32RegulatedCoolingTemp, &low) == 0 &&
            s.GetParamS32Max(cvprmS32RegulatedCoolingTemp, &high) == 0 &&
            (low != lower || high != upper)) {
            spin->SetRange32(low, high);
            std::int32_t t = 0;
            s.GetParamS32(cvprmS32RegulatedCoolingTemp, &t);
            s.SetParamS32(cvprmS32RegulatedCoolingTemp, t);
            s.CommitSettings();
            spin->SetPos32(t);
            SetDlgItemText(kBasicTemperature, Decimal(t));
        }
        GetDlgItem(kBasicTemperatureButton)->ShowWindow(type == kTypeEm ? SW_SHOW : SW_HIDE);
    }
    if (type == kTypeEm) {
        GetDlgItem(kBasicTemperatureButton)->EnableWindow(active != 0);
    } else {
        GetDlgItem(kBasicTemperatureButton)->ShowWindow(SW_HIDE);
    }
    // The edit is usable while the cooler is off, so a target can be typed before OnCooler reads
    // it. The spin also needs the cooler to be running.
    const bool edit = known && regulated != 0 && type != kTypeEm;
    GetDlgItem(kBasicTemperature)->EnableWindow(edit);
    GetDlgItem(kBasicTemperatureSpin)->EnableWindow(edit && active != 0);
}

// The real time box starts disabled and is enabled only if the camera's mode table lists mode 1. A
// camera without a table has the box hidden, except for kTypeRealTime, where it is shown but stays
// disabled.
void CCamctlBasic::UpdateModes(CCameraSession& s) {
    Window* realTime = GetDlgItem(kBasicRealTime);
    realTime->EnableWindow(false);
    std::uint32_t modes[2] = {};
    std::int32_t count = 2;
    if (s.GetParamSparseTable(cvprmCameraMode, modes, &count) != 0) {
        realTime->ShowWindow(SW_HIDE);
    } else {
        realTime->ShowWindow(SW_SHOW);
        for (std::int32_t i = 0; i < count && i < 2; ++i) {
            if (modes[i] == 1) realTime->EnableWindow(true);
        }
        std::uint32_t mode = 0;
        if (s.GetParam(cvprmCameraMode, &mode) == 0) {
            CheckDlgButton(kBasicRealTime, mode == 1 ? 1 : 0);
        }
    }
    if (s.CameraType() == kTypeRealTime) realTime->ShowWindow(SW_SHOW);
    std::uint32_t known = 0, on = 0;
    // The info query says whether the camera has the mode, and the parameter says whether it is
    // on. The box is enabled only if the query succeeds with a non-zero answer, and its check mark
    // stays unchanged if the parameter can't be read.
    const auto mode = [&](UINT id, Orva_Info info, Orva_Param key) {
        const bool have = s.GetInfo(info, &known) == 0 && known != 0;
        GetDlgItem(id)->EnableWindow(have);
        if (have && s.GetParam(key, &on) == 0) CheckDlgButton(id, on != 0 ? 1 : 0);
    };
    mode(kBasicHighSensitivity, cvinfHighSensitivityMode, cvprmHighSensitivityMode);
    mode(kBasicBlackout, cvinfBlackoutMode, cvprmBlackoutMode);
}

}  // namespace orva::capture

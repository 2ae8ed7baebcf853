// The colour-exposure page: one exposure per colour filter, red and blue
// optionally coupled to the green one, under a live histogram.
#include "capture/app_messages.h"
#include "capture/camctl/cam_controls.h"
#include "capture/camctl/duration_ns.h"

namespace orva::capture {

using namespace ui;

namespace {

constexpr UINT kGroup = 1146;
constexpr UINT kBold[] = {kGroup};
// Green (main), red and blue: slider, value control and exposure key.
struct Colour {
    UINT slider, value;
    Orva_Param64 key;
};
// The position in this table is also the index into sliders_ and values_, so the order must stay
// the same in all three.
constexpr Colour kColours[] = {{kColExpGreenSlider, kColExpGreenValue, cvprm64Exposure},
                               {kColExpRedSlider, kColExpRedValue, cvprm64ExposureRed},
                               {kColExpBlueSlider, kColExpBlueValue, cvprm64ExposureBlue}};
// The coupling radios and their `expadj` values.
constexpr std::pair<UINT, std::uint32_t> kCouplings[] = {
    {kColExpLinear, 0}, {kColExpAdditive, 1}, {kColExpNotLinked, 2}};

}  // namespace

// OnValue receives the control ID and looks it up in kColours, so an ID inside the range but not
// in the table has no effect.
ORVA_BEGIN_MESSAGE_MAP(CCamctlColExp, CCamctlHistogramPage)
OnScrollEntry<&CCamctlColExp::OnHScroll>(WM_HSCROLL),
    OnCommandRangeEntry<&CCamctlColExp::OnValue>(kColExpGreenValue, kColExpGreenValue),
    OnCommandRangeEntry<&CCamctlColExp::OnValue>(kColExpRedValue, kColExpBlueValue),
    OnCommandRangeEntry<&CCamctlColExp::OnCoupling>(kColExpLinear, kColExpAdditive),
    OnControlEntry<&CCamctlColExp::OnDefaults>(BN_CLICKED, kColExpDefaults),
    OnControlEntry<&CCamctlColExp::OnAutoExpose>(BN_CLICKED, kColExpAutoExpose),
    OnControlEntry<&CCamctlColExp::OnWhiteBalance>(BN_CLICKED, kColExpWhiteBalance),
    OnMessageEntry<&CCamctlColExp::OnControlChanged>(WMA_CONTROL_CHANGED),
    ORVA_END_MESSAGE_MAP()

        CCamctlColExp::CCamctlColExp()
    : CCamctlHistogramPage(kCamColExpDialog, "Color Balance") {}

std::span<const UINT> CCamctlColExp::BoldGroups() const { return kBold; }

bool CCamctlColExp::OnInitDialog() {
    const bool result = CCamctl::OnInitDialog();
    InitHistogram();
    // Each slider and value control is attached at its table index, which lets the other methods
    // use one loop for all three colours.
    for (int c = 0; c < 3; ++c) {
        sliders_[c].SubclassDlgItem(kColours[c].slider, this);
        values_[c].SubclassDlgItem(kColours[c].value, this);
    }
    ApplyBoldFont();
    return result;
}

// Reads the exposures back from the session instead of trusting the controls, so changes made by
// the coupling show up as well. A colour that can't be read keeps what it displays.
void CCamctlColExp::ShowExposures(CCameraSession& s) {
    for (int c = 0; c < 3; ++c) {
        std::uint64_t e = 0;
        if (s.GetParam64(kColours[c].key, &e) != 0) continue;
        values_[c].SetValue(e);
        sliders_[c].SetValue(e);
    }
}

void CCamctlColExp::OnHScroll(UINT code, UINT, HWND bar) {
    const auto session = Session();
    if (!session) return;
    for (int c = 0; c < 3; ++c) {
        if (bar != sliders_[c].GetHwnd()) continue;
        // The coupling moves the other exposures at once.
        session->SetParam64(kColours[c].key, sliders_[c].GetValue());
        ShowExposures(*session);
        // The parameter is set on every scroll message so that coupled sliders follow a drag, but
        // the commit waits for a code that CommitsScroll accepts.
        if (CommitsScroll(code)) session->CommitSettings();
        return;
    }
}

void CCamctlColExp::OnValue(UINT id) {
    for (int c = 0; c < 3; ++c) {
        if (id != kColours[c].value) continue;
        Commit([&](CCameraSession& s) {
            // The comma operator drops the result of SetParam64, so the callback returns true even
            // if the exposure was refused.
            return s.SetParam64(kColours[c].key, values_[c].GetValue()), true;
        });
    }
}

void CCamctlColExp::OnCoupling(UINT id) {
    const auto session = Session();
    if (!session) return;
    for (const auto& [radio, value] : kCouplings) {
        // Stores the choice in the working settings without a commit; the additive radio, for
        // example, stores 1. An ID that isn't in the table changes nothing.
        if (radio == id) session->Working().expadj = value;
    }
}

void CCamctlColExp::OnDefaults() {
    Commit([](CCameraSession& s) { return s.ApplyDefaultExposures(), true; });
}

void CCamctlColExp::OnAutoExpose() { RunAutoExpose(); }

void CCamctlColExp::OnWhiteBalance() { RunWhiteBalance(); }

// All three sliders share the limits of the main exposure. If these can't be read, the sliders are
// disabled and the min and max texts stay as they were.
void CCamctlColExp::UpdateControls() {
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    std::uint64_t low = 0, high = 0;
    const bool range =
        s.GetParam64Min(cvprm64Exposure, &low) == 0 && s.GetParam64Max(cvprm64Exposure, &high) == 0;
    if (range) {
        SetDlgItemText(kColExpMin, FormatDuration(low));
        SetDlgItemText(kColExpMax, FormatDuration(high));
    }
    for (CExposureSlider& slider : sliders_) {
        if (range) slider.SetRange(low, high);
        slider.EnableWindow(range);
    }
    // Follows the range setup, so that the values are placed on the new scale and not on the
    // previous one.
    ShowExposures(s);
    for (const auto& [radio, value] : kCouplings) {
        CheckDlgButton(radio, s.Working().expadj == value ? 1 : 0);
    }
    const bool colour = s.Working().format != 0;
    for (int c = 0; c < 3; ++c) {
        // Narrows the state set in the loop above: a slider needs both a colour format and a known
        // range, while a value control needs only the colour format.
        sliders_[c].EnableWindow(colour && range);
        values_[c].EnableWindow(colour);
    }
    for (const UINT id :
         {kColExpLinear, kColExpNotLinked, kColExpAutoExpose, kColExpWhiteBalance}) {
        GetDlgItem(id)->EnableWindow(colour);
    }
}

}  // namespace orva::capture

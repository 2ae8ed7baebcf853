// The colour-gain page: the red, green and blue scales the application
// applies to a Bayer sensor's colour image, under a live histogram of the
// scaled colours.
#include "capture/app_messages.h"
#include "capture/camctl/cam_controls.h"

namespace orva::capture {

using namespace ui;

namespace {

// Lets the user set three colour scales by slider or by typed number and keeps both controls in
// step with the session's options. A change passes through ScaledWord, which turns the shown
// factor into whole thousandths, is stored in the options and then committed. UpdateControls goes
// the other way and fills the controls from the options. One index into kColours selects a
// colour's slider, field, option and thumb colour, so an entry's place in that table also fixes
// its place in the control arrays.
constexpr UINT kBold[] = {kColGainGroup};
constexpr double kScaleFactor = 1000.0;
// Green, red and blue: slider, value field, the session's scale and the
// thumb's colour.
struct Colour {
    UINT slider, value;
    // A pointer to member, so one loop can read or write the option that belongs to the colour at
    // hand.
    std::uint32_t SessionOptions::*scale;
    COLORREF thumb;
};
constexpr Colour kColours[] = {
    {kColGainGreenSlider, kColGainGreenValue, &SessionOptions::scaleGreen, RGB(0, 220, 0)},
    {kColGainRedSlider, kColGainRedValue, &SessionOptions::scaleRed, RGB(255, 0, 0)},
    {kColGainBlueSlider, kColGainBlueValue, &SessionOptions::scaleBlue, RGB(0, 0, 255)}};

}  // namespace

ORVA_BEGIN_MESSAGE_MAP(CCamctlColGain, CCamctlHistogramPage)
OnScrollEntry<&CCamctlColGain::OnHScroll>(WM_HSCROLL),
    OnMessageEntry<&CCamctlColGain::OnControlChanged>(WMA_CONTROL_CHANGED),
    OnControlEntry<&CCamctlColGain::OnDefaults>(BN_CLICKED, kColGainDefaults),
    OnControlEntry<&CCamctlColGain::OnWhiteBalance>(BN_CLICKED, kColGainWhiteBalance),
    OnNotifyEntry<&CCamctlColGain::OnCustomDraw>(NM_CUSTOMDRAW, kColGainGreenSlider),
    OnNotifyEntry<&CCamctlColGain::OnCustomDraw>(NM_CUSTOMDRAW, kColGainRedSlider),
    OnNotifyEntry<&CCamctlColGain::OnCustomDraw>(NM_CUSTOMDRAW, kColGainBlueSlider),
    ORVA_END_MESSAGE_MAP()

        CCamctlColGain::CCamctlColGain()
    : CCamctlHistogramPage(kCamColGainDialog, "Color Balance") {
    // The histograms show the colours after the colour scales.
    histogram_.useScaledHistograms = true;
}

std::span<const UINT> CCamctlColGain::BoldGroups() const { return kBold; }

bool CCamctlColGain::OnInitDialog() {
    const bool result = CCamctl::OnInitDialog();
    InitHistogram();
    for (int c = 0; c < 3; ++c) {
        sliders_[c].SubclassDlgItem(kColours[c].slider, this);
        values_[c].SubclassDlgItem(kColours[c].value, this);
        values_[c].SetKind(ValueKind::Real);
    }
    ApplyBoldFont();
    return result;
}

// Turns thousandths back into the shown factor, the reverse of the ScaledWord calls below: 1250 is
// shown as 1.25.
void CCamctlColGain::ShowScale(int colour, std::uint32_t scale) {
    const double v = scale * 0.001;
    sliders_[colour].SetValue(v);
    values_[colour].SetReal(v);
    values_[colour].Show();
}

void CCamctlColGain::OnHScroll(UINT code, UINT, HWND bar) {
    const auto session = Session();
    if (!session) return;
    for (int c = 0; c < 3; ++c) {
        if (bar != sliders_[c].GetHwnd()) continue;
        const double v = sliders_[c].GetValue();
        std::uint64_t word = 0;
        // The offset of 0.5 rounds to the nearest thousandth: 1.25 gives 1250.5, which is cut to
        // 1250. A value that cannot be converted leaves the option and the field as they were.
        if (!ScaledWord(v, kScaleFactor, 0.5, UINT32_MAX, word)) return;
        session->Options().*kColours[c].scale = static_cast<std::uint32_t>(word);
        values_[c].SetReal(v);
        values_[c].Show();
        // The option and the field follow every converted scroll message, but the settings are
        // committed just for the scroll codes that CommitsScroll accepts.
        if (CommitsScroll(code)) session->CommitSettings();
        return;
    }
}

LRESULT CCamctlColGain::OnControlChanged(WPARAM wParam, LPARAM) {
    const auto id = static_cast<UINT>(wParam);
    for (int c = 0; c < 3; ++c) {
        if (id != kColours[c].value) continue;
        // A typed value that is not finite, negative or too large for the
        // word is not written; the next refresh shows the session's scale.
        Commit([&](CCameraSession& s) {
            std::uint64_t word = 0;
            if (!ScaledWord(values_[c].Real(), kScaleFactor, 0.5, UINT32_MAX, word)) return false;
            s.Options().*kColours[c].scale = static_cast<std::uint32_t>(word);
            return true;
        });
    }
    return 0;
}

void CCamctlColGain::OnDefaults() {
    Commit([](CCameraSession& s) { return s.SetColourScales(), true; });
}

void CCamctlColGain::OnCustomDraw(NMHDR* header, LRESULT* result) {
    auto* draw = reinterpret_cast<NMCUSTOMDRAW*>(header);
    *result = CDRF_DODEFAULT;
    // The control reports its parts only if this first stage asks for them; without this answer
    // the thumb stage below would not arrive.
    if (draw->dwDrawStage == CDDS_PREPAINT) {
        *result = CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (draw->dwDrawStage != CDDS_ITEMPREPAINT || draw->dwItemSpec != TBCD_THUMB ||
        draw->hdc == nullptr) {
        return;
    }
    for (int c = 0; c < 3; ++c) {
        if (header->idFrom != kColours[c].slider) continue;
        // A disabled slider keeps the default thumb, so it still looks disabled.
        if (!sliders_[c].IsWindowEnabled()) return;
        // The thumb is drawn in full here, because CDRF_SKIPDEFAULT below stops the control from
        // drawing its own over it.
        draw->hdc->FillSolidRect(draw->rc, kColours[c].thumb);
        draw->hdc->DrawEdge(draw->rc, EDGE_RAISED, BF_RECT);
        *result = CDRF_SKIPDEFAULT;
        return;
    }
}

void CCamctlColGain::UpdateControls() {
    const auto session = Session();
    if (!session) return;
    CCameraSession& s = *session;
    // With format 0 the scales are still shown, but the controls that change them are disabled.
    const bool colour = s.Working().format != 0;
    for (int c = 0; c < 3; ++c) {
        // The range is set before ShowScale because a trackbar clamps its position to the current
        // range. The ends correspond to the words 10 and 100000; ScaledWord does not hold typed
        // numbers to them.
        sliders_[c].SetRange(static_cast<double>(0.01f), 100.0);
        ShowScale(c, s.Options().*kColours[c].scale);
        sliders_[c].EnableWindow(colour);
        values_[c].EnableWindow(colour);
    }
    GetDlgItem(kColGainWhiteBalance)->EnableWindow(colour);
}

}  // namespace orva::capture

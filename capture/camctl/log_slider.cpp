/*
 * Maps values onto a linear trackbar by using 1000 times their decimal logarithm as the position,
 * and reads them back with the inverse power of ten. A range setter has to run first, because it
 * stores the limits that the getters clamp to and sizes the track the thumb moves on. The 64-bit
 * and 32-bit calls keep separate limits, so a slider set up with one kind and read with the other
 * is clamped to limits still at 0. Painting is independent of this: the control answers its own
 * reflected custom-draw notification and replaces only the thumb.
 */
#include "capture/camctl/log_slider.h"

#include <cmath>

namespace orva::capture {

namespace {

// One step of 21 positions multiplies the value by 10^0.021, so it changes by about 5 percent
// anywhere on the track.
constexpr int kLineSize64 = 21;

}  // namespace

ORVA_BEGIN_MESSAGE_MAP(CLogSliderCtrl, ui::Trackbar)
ui::OnReflectEntry<&CLogSliderCtrl::OnCustomDraw>(ui::WM_NOTIFY, ui::NM_CUSTOMDRAW),
    ORVA_END_MESSAGE_MAP()

        ORVA_BEGIN_MESSAGE_MAP(CExposureSlider, CLogSliderCtrl) ORVA_END_MESSAGE_MAP()
            ORVA_BEGIN_MESSAGE_MAP(CGainSlider, CLogSliderCtrl) ORVA_END_MESSAGE_MAP()
                ORVA_BEGIN_MESSAGE_MAP(CIntensifierSlider, CLogSliderCtrl) ORVA_END_MESSAGE_MAP()

                    CLogSliderCtrl::CLogSliderCtrl()
    : background_(ui::GetSysColor(ui::COLOR_BTNFACE)) {}

int CLogSliderCtrl::RangePosition(std::uint64_t value) {
    // The logarithm of 0 is minus infinity, which no int can hold, so 0 is given position 0; 1
    // lands there too.
    if (value == 0) return 0;
    return static_cast<int>(1000.0 * std::log10(static_cast<double>(value)) + 0.5);
}

int CLogSliderCtrl::ValuePosition(std::uint64_t value) {
    if (value == 0) return 0;
    // Cutting keeps the thumb at or below the rounded range end: for 5 the logarithm gives 698.97,
    // so the thumb goes to 698 while a range end of 5 lies at 699.
    return static_cast<int>(1000.0 * std::log10(static_cast<double>(value)));
}

void CLogSliderCtrl::SetRange(std::uint64_t minimum, std::uint64_t maximum) {
    min64_ = minimum;
    max64_ = maximum;
    Trackbar::SetRange(RangePosition(minimum), RangePosition(maximum), true);
    SetPageSize(kLineSize64);
    SetLineSize(kLineSize64);
}

void CLogSliderCtrl::SetRange32(std::uint32_t minimum, std::uint32_t maximum) {
    min32_ = minimum;
    max32_ = maximum;
    const int low = RangePosition(minimum);
    const int high = RangePosition(maximum);
    Trackbar::SetRange(low, high, true);
    // From 1 to 1000000 the track runs from 0 to 6000, so a step is 300 positions, about a factor
    // of 2.
    SetPageSize((high - low) / 20);
    SetLineSize((high - low) / 20);
}

void CLogSliderCtrl::SetValue(std::uint64_t value) { SetPos(ValuePosition(value)); }

void CLogSliderCtrl::SetValue32(std::uint32_t value) { SetPos(ValuePosition(value)); }

std::uint64_t CLogSliderCtrl::ValueAt(std::uint64_t minimum, std::uint64_t maximum) const {
    // The added half turns the later cut into rounding: position 698 gives 4.99, then 5.49, then
    // 5.
    const double v = std::pow(10.0, GetPos() * 0.001) + 0.5;
    // Clamped before the conversion: a value at or above 2^64 has no integer.
    if (v >= static_cast<double>(maximum)) return maximum;
    const auto value = static_cast<std::uint64_t>(v);
    if (value < minimum) return minimum;
    return value > maximum ? maximum : value;
}

std::uint64_t CLogSliderCtrl::GetValue() const { return ValueAt(min64_, max64_); }

std::uint32_t CLogSliderCtrl::GetValue32() const {
    return static_cast<std::uint32_t>(ValueAt(min32_, max32_));
}

bool CLogSliderCtrl::ThumbColour(ui::COLORREF&) { return false; }

void CLogSliderCtrl::OnCustomDraw(ui::NMHDR* header, ui::LRESULT* result) {
    auto* draw = reinterpret_cast<ui::NMCUSTOMDRAW*>(header);
    *result = ui::CDRF_DODEFAULT;
    // Without this answer at the first stage, the control would not send the per-part
    // notifications that the thumb drawing below waits for.
    if (draw->dwDrawStage == ui::CDDS_PREPAINT) {
        *result = ui::CDRF_NOTIFYITEMDRAW;
        return;
    }
    if (draw->dwDrawStage != ui::CDDS_ITEMPREPAINT || draw->dwItemSpec != ui::TBCD_THUMB ||
        !IsWindowEnabled() || draw->hdc == nullptr) {
        return;
    }
    ui::COLORREF colour = background_;
    ui::COLORREF asked = 0;
    // The asked colour counts only when ThumbColour returns true, so an override may leave it
    // unset when it returns false.
    if (ThumbColour(asked)) colour = asked;
    ui::Rect r = draw->rc;
    draw->hdc->FillSolidRect(r, colour);
    draw->hdc->DrawEdge(r, ui::EDGE_RAISED, ui::BF_RIGHT | ui::BF_BOTTOM);
    // One pixel less at the right and bottom keeps the second pair of edges off the lines just
    // drawn there.
    r.right -= 1;
    r.bottom -= 1;
    draw->hdc->DrawEdge(r, ui::BDR_RAISEDINNER, ui::BF_LEFT | ui::BF_TOP);
    *result = ui::CDRF_SKIPDEFAULT;
}

}  // namespace orva::capture

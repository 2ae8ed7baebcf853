/*
 * Binds a trackbar to the cube-log scale: ranges and values go through scale_ and reach the
 * control as positions.
 */
#include "capture/display/cube_log_slider.h"

#include <algorithm>

namespace orva::capture {

void CCubeLogSliderCtrl::SetRange(double minimum, double maximum) {
    scale_.SetRange(minimum, maximum);
    ui::Trackbar::SetRange(scale_.MinPosition(), scale_.MaxPosition(), true);
    SetPageSize(CCubeLogScale::kPageSize);
    SetLineSize(CCubeLogScale::kLineSize);
}

void CCubeLogSliderCtrl::SetValue(double value) {
    scale_.SetValue(value);
    SetPos(scale_.Position());
}

double CCubeLogSliderCtrl::GetValue() const {
    // Reads the thumb itself, since scale_ keeps only the position left by SetValue or SetRange.
    return std::clamp(CubeLogValue(GetPos()), scale_.Minimum(),
                      std::max(scale_.Minimum(), scale_.Maximum()));
}

}  // namespace orva::capture

// The cube-root logarithmic slider of the colour-balance pages: a trackbar
// whose positions stand for values on the cube-log scale (cube_log_scale.h),
// so that 1.0 sits at position 0, 0.01 at -1259 and 100 at 1260.
#pragma once

#include "capture/display/cube_log_scale.h"
#include "platform/ui/controls.h"

namespace orva::capture {

class CCubeLogSliderCtrl : public ui::Trackbar {
public:
    // The value range (a minimum below 0 becomes 0, a maximum below 1 becomes
    // 1); the trackbar's range runs between their positions, with page and
    // line size 100, and the control is redrawn.
    void SetRange(double minimum, double maximum);
    // Moves the thumb to the position of the value (a value below 0 stands
    // for the minimum).
    void SetValue(double value);
    // The value of the thumb's position, kept within the value range.
    double GetValue() const;

private:
    CCubeLogScale scale_;
};

}  // namespace orva::capture

// A trackbar for wide-ranging values such as colour scales: its thumb moves
// on the cube-root logarithmic scale, so values from 0.01 to 100 share the
// track evenly around 1.
#pragma once

#include "capture/display/cube_log_scale.h"
#include "platform/ui/controls.h"

namespace orva::capture {

class CCubeLogSliderCtrl : public ui::Trackbar {
public:
    // A minimum below 0 becomes 0 and a maximum below 1 becomes 1; the track
    // runs between the positions of the two, steps by 100 positions per line
    // and per page, and is redrawn.
    void SetRange(double minimum, double maximum);
    // Moves the thumb to the value; a value below 0 stands for the minimum.
    void SetValue(double value);
    // The value at the thumb, wherever the user left it, within the range.
    double GetValue() const;

private:
    CCubeLogScale scale_;
};

}  // namespace orva::capture

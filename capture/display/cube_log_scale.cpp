/*
 * Converts between values and whole slider positions on a cube-root logarithmic scale. The class
 * keeps a value range with its matching position range and holds the current position inside it.
 */
#include "capture/display/cube_log_scale.h"

#include <algorithm>
#include <cmath>

namespace orva::capture {

int CubeLogPosition(double value) {
    // The negated test also sends NaN to 0.
    if (!(value > 0.0)) return 0;
    const double c = std::log10(value);
    const double p = c >= 0.0 ? 1000.0 * std::cbrt(c) + 0.5 : 0.5 - 1000.0 * std::cbrt(-c);
    // Clamping first keeps the cast to int defined for an infinite value.
    return static_cast<int>(std::clamp(std::trunc(p), -2.0e9, 2.0e9));
}

double CubeLogValue(int position) {
    const double t = position / 1000.0;
    return std::pow(10.0, t * t * t);
}

void CCubeLogScale::SetRange(double minimum, double maximum) {
    minimum_ = minimum < 0.0 ? 0.0 : minimum;
    maximum_ = maximum < 1.0 ? 1.0 : maximum;
    minPosition_ = CubeLogPosition(minimum_);
    // A minimum above the maximum leaves a single position, as clamp needs ordered bounds.
    maxPosition_ = std::max(minPosition_, CubeLogPosition(maximum_));
    position_ = std::clamp(position_, minPosition_, maxPosition_);
}

void CCubeLogScale::SetValue(double value) {
    if (value < 0.0) value = minimum_;
    position_ = std::clamp(CubeLogPosition(value), minPosition_, maxPosition_);
}

double CCubeLogScale::ValueAt(int position) const {
    return std::clamp(CubeLogValue(position), minimum_, std::max(minimum_, maximum_));
}

}  // namespace orva::capture

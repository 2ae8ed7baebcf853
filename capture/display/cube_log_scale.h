// The cube-root logarithmic scale of the slider for wide-ranging values such as
// colour scales: position p and value v relate as p = 1000 x cbrt(log10 v)
// and v = 10^((p / 1000)^3).
#pragma once

namespace orva::capture {

// The slider position of a value: 0 for a value of 0 or below, else
// 1000 x cbrt(log10 v) rounded half away from zero, truncated toward zero.
int CubeLogPosition(double value);

// The value of a slider position.
double CubeLogValue(int position);

// The state the slider control keeps: its value range and its position
// within the range of positions of that range.
class CCubeLogScale {
public:
    // A minimum below 0 becomes 0 and a maximum below 1 becomes 1; the
    // position range runs from the position of the minimum (0 for a minimum
    // of 0) to that of the maximum.
    void SetRange(double minimum, double maximum);
    // A value below 0 stands for the minimum; the position is kept within
    // the position range.
    void SetValue(double value);
    // The value of the position, kept within the value range.
    double GetValue() const { return ValueAt(position_); }
    // The value of any position (a slider's thumb the user moved), kept
    // within the value range.
    double ValueAt(int position) const;

    double Minimum() const { return minimum_; }
    double Maximum() const { return maximum_; }
    int Position() const { return position_; }
    int MinPosition() const { return minPosition_; }
    int MaxPosition() const { return maxPosition_; }

    static constexpr int kPageSize = 100;
    static constexpr int kLineSize = 100;

private:
    double minimum_ = 0.0;
    double maximum_ = 1.0;
    int minPosition_ = 0;
    int maxPosition_ = 0;
    int position_ = 0;
};

}  // namespace orva::capture

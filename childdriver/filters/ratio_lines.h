// The line operations of the ratio correction: horizontal averaging of
// same-colour Bayer samples, spreading rows apart to twice the height, and
// interpolating the rows in between colour by colour. The vertical Bayer zoom
// of the API reuses the spreading and the interpolation.
//
// Samples are 8-bit or 16-bit (T); rows follow one another without gaps.
// Only integer arithmetic; divisions drop the remainder.
#pragma once

#include <cstdint>

namespace CV {

// Width after averaging width samples by factor b: groups of 2b samples,
// the last width mod 2b samples of a row dropped.
constexpr std::uint32_t AveragedWidth(std::uint32_t width, std::uint32_t b) {
    return (width - width % (2 * b)) / b;
}

// Output row of source row s when rows are spread to twice the height:
// row 2j goes to 4j, row 2j + 1 to 4j + 3.
constexpr std::uint32_t SpreadRow(std::uint32_t s) { return (s % 2 == 0) ? 2 * s : 2 * s + 1; }

// Averages one row of width samples by factor b into AveragedWidth(width, b)
// samples: each group of 2b gives the mean of its even-position samples and
// the mean of its odd-position samples (b = 1 copies).
template <class T>
void AverageRow(const T* in, std::uint32_t width, std::uint32_t b, T* out);

// Averages height rows by b into out (AveragedWidth x height), writing
// source row s to output row rowOf(s) (identity, or SpreadRow).
template <class T>
void AverageRows(const T* in, std::uint32_t width, std::uint32_t height, std::uint32_t b,
                 bool spread, T* out);

// Frames smaller than this are not interpolated.
inline constexpr std::uint32_t kMinInterpolatedWidth = 5;
inline constexpr std::uint32_t kMinInterpolatedHeight = 6;

constexpr bool CanInterpolate(std::uint32_t f, std::uint32_t H) {
    return f >= kMinInterpolatedWidth && H >= kMinInterpolatedHeight;
}

// True for the Bayer colour patterns 5 to 8.
constexpr bool IsBayerPattern(std::uint32_t pattern) { return pattern >= 5 && pattern <= 8; }

// Fills the empty rows (4j + 1 and 4j + 2, and the last row when H mod 4 is
// 2) of a spread frame of f columns and H rows with colour pattern 5 to 8.
// Nothing happens unless CanInterpolate(f, H).
template <class T>
void InterpolateSpreadRows(T* frame, std::uint32_t f, std::uint32_t H, std::uint32_t pattern);

}  // namespace CV

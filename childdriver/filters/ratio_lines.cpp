#include "childdriver/filters/ratio_lines.h"

#include <array>

namespace CV {

namespace {

// ---- Interior rows ---------------------------------------------------------

// Rows around an interpolated interior row r: S (same column, two rows away
// inside the group of four), O (two rows away on the other side), F (same
// column, two rows away) and N (the adjacent real row).
template <class T>
struct Neighbours {
    const T* S;
    const T* O;
    const T* F;
    const T* N;
};

template <class T>
unsigned NonGreen(const Neighbours<T>& n, std::uint32_t c) {
    return (2u * n.S[c] + n.O[c] + 2u) / 3u;
}

// Patterns 5 and 8 have a non-green sample at the top left: on even rows the
// greens sit at odd columns, on odd rows at even columns. Patterns 6 and 7
// the other way round.
bool IsGreenSite(std::uint32_t pattern, std::uint32_t row, std::uint32_t column) {
    const bool nonGreenTopLeft = pattern == 5 || pattern == 8;
    return ((row + column) % 2 == 1) == nonGreenTopLeft;
}

// Row r from its neighbours: two column sequences (even and odd columns),
// each with a first element two columns before its start c0, n middle
// elements and a last element at c0 + 2n when that lies inside the row.
template <class T>
void InterpolateInteriorRow(T* row, std::uint32_t r, const Neighbours<T>& nb, std::uint32_t f,
                            std::uint32_t n, std::uint32_t pattern) {
    for (std::uint32_t c0 = 2; c0 <= 3; ++c0) {
        const std::uint32_t last = c0 + 2 * n;
        for (std::uint32_t c = c0 - 2; c <= last && c < f; c += 2) {
            unsigned v;
            if (!IsGreenSite(pattern, r, c)) {
                // The first element takes the value of the column after it.
                v = NonGreen(nb, c < c0 ? c0 : c);
            } else if (c < c0) {
                v = (nb.F[c] + 2u * nb.N[c + 1] + 2u) / 3u;
            } else if (c == last) {
                v = (nb.F[c] + 2u * nb.N[c - 1] + 2u) / 3u;
            } else {
                v = (nb.F[c] + nb.N[c - 1] + nb.N[c + 1] + 2u) / 3u;
            }
            row[c] = static_cast<T>(v);
        }
    }
}

// ---- Border rows -----------------------------------------------------------

// A sample of a border rule: a row counted from the top (fromEnd false) or
// from the bottom (row H - back), and a column relative to the one written.
struct Tap {
    bool fromEnd;
    std::uint32_t row;
    std::int32_t dc;
};

enum class Op : std::uint8_t {
    Copy,  // the first tap
    Tri,   // (a + b + c + 2) / 3
    Half,  // (a + b + 1) >> 1
};

struct Rule {
    Op op;
    std::array<Tap, 3> taps;
};

// One border row: columns 0 and 1, n steps from stepStart (a green at c and
// a copy at c + copyOffset), column 2n + 2, and column 2n + 3 for even f.
struct BorderRow {
    bool fromEnd;
    std::uint32_t row;  // the row written (row, or H - row)
    Rule col0;
    Rule col1;
    std::uint32_t stepStart;
    Rule stepGreen;
    std::int32_t copyOffset;
    Rule stepCopy;
    Rule colLast;      // column 2n + 2
    Rule colAfter;     // column 2n + 3, even f only
};

constexpr Tap Top(std::uint32_t row, std::int32_t dc) { return {false, row, dc}; }
constexpr Tap End(std::uint32_t back, std::int32_t dc) { return {true, back, dc}; }
constexpr Rule Copy(Tap a) { return {Op::Copy, {a, a, a}}; }
constexpr Rule Tri(Tap a, Tap b, Tap c) { return {Op::Tri, {a, b, c}}; }
constexpr Rule Half(Tap a, Tap b) { return {Op::Half, {a, b, b}}; }

// Row 1, the last row H - 1 when H mod 4 = 2, and the last row H - 2 when
// H mod 4 = 0, for patterns 5 and 8 (non-green top left).
constexpr BorderRow kRow1NonGreenTopLeft = {
    false, 1,
    Tri(Top(3, 0), Top(0, 1), Top(0, 1)), Copy(Top(3, 0)),
    2, Tri(Top(0, -1), Top(0, 1), Top(3, 0)), 1, Copy(Top(3, 0)),
    Tri(Top(3, 0), Top(0, -1), Top(0, -1)), Copy(Top(3, 0))};
constexpr BorderRow kLastOddNonGreenTopLeft = {
    true, 1,
    Copy(End(2, 1)), Copy(End(3, 0)),
    2, Half(End(2, -1), End(2, 1)), 1, Copy(End(3, 0)),
    Copy(End(2, -1)), Copy(End(3, 0))};
// Column 1 takes the sample two rows up two columns to its right.
constexpr BorderRow kLastEvenNonGreenTopLeft = {
    true, 2,
    Copy(End(4, 0)), Tri(End(4, 2), End(1, 1), End(1, 1)),
    3, Tri(End(4, 0), End(1, -1), End(1, 1)), -1, Copy(End(4, 0)),
    Copy(End(4, 0)), Tri(End(4, 0), End(1, -1), End(1, -1))};

// The same rows for patterns 6 and 7 (green top left).
constexpr BorderRow kRow1GreenTopLeft = {
    false, 1,
    Copy(Top(3, 0)), Tri(Top(3, 0), Top(0, -1), Top(0, 1)),
    3, Tri(Top(0, -1), Top(0, 1), Top(3, 0)), -1, Copy(Top(3, 0)),
    Copy(Top(3, 0)), Tri(Top(3, 0), Top(0, -1), Top(0, -1))};
constexpr BorderRow kLastOddGreenTopLeft = {
    true, 1,
    Copy(End(3, 0)), Half(End(2, -1), End(2, 1)),
    3, Half(End(2, -1), End(2, 1)), -1, Copy(End(3, 0)),
    Copy(End(3, 0)), Copy(End(2, -1))};
// Column 0 takes the sample two rows up two columns to its right.
constexpr BorderRow kLastEvenGreenTopLeft = {
    true, 2,
    Tri(End(4, 2), End(1, 1), End(1, 1)), Copy(End(4, 0)),
    2, Tri(End(4, 0), End(1, -1), End(1, 1)), 1, Copy(End(4, 0)),
    Tri(End(4, 0), End(1, -1), End(1, -1)), Copy(End(4, 0))};

template <class T>
unsigned TapValue(const T* frame, std::uint32_t f, std::uint32_t H, const Tap& tap, std::uint32_t c) {
    const std::uint32_t row = tap.fromEnd ? H - tap.row : tap.row;
    const std::uint32_t column = static_cast<std::uint32_t>(static_cast<std::int64_t>(c) + tap.dc);
    return frame[std::uint64_t{row} * f + column];
}

template <class T>
void Apply(T* frame, std::uint32_t f, std::uint32_t H, T* row, const Rule& rule, std::uint32_t c) {
    const unsigned a = TapValue(frame, f, H, rule.taps[0], c);
    unsigned v = a;
    if (rule.op == Op::Tri) {
        v = (a + TapValue(frame, f, H, rule.taps[1], c) + TapValue(frame, f, H, rule.taps[2], c) + 2u) / 3u;
    } else if (rule.op == Op::Half) {
        v = (a + TapValue(frame, f, H, rule.taps[1], c) + 1u) >> 1;
    }
    row[c] = static_cast<T>(v);
}

template <class T>
void InterpolateBorderRow(T* frame, std::uint32_t f, std::uint32_t H, std::uint32_t n, const BorderRow& b) {
    T* row = frame + std::uint64_t{b.fromEnd ? H - b.row : b.row} * f;
    Apply(frame, f, H, row, b.col0, 0);
    Apply(frame, f, H, row, b.col1, 1);
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t c = b.stepStart + 2 * i;
        Apply(frame, f, H, row, b.stepGreen, c);
        Apply(frame, f, H, row, b.stepCopy, static_cast<std::uint32_t>(static_cast<std::int32_t>(c) + b.copyOffset));
    }
    Apply(frame, f, H, row, b.colLast, 2 * n + 2);
    if (f % 2 == 0) Apply(frame, f, H, row, b.colAfter, 2 * n + 3);
}

}  // namespace

template <class T>
void AverageRow(const T* in, std::uint32_t width, std::uint32_t b, T* out) {
    const std::uint32_t groups = width / (2 * b);
    for (std::uint32_t g = 0; g < groups; ++g, in += 2 * b) {
        unsigned even = 0;
        unsigned odd = 0;
        for (std::uint32_t i = 0; i < b; ++i) {
            even += in[2 * i];
            odd += in[2 * i + 1];
        }
        *out++ = static_cast<T>(even / b);
        *out++ = static_cast<T>(odd / b);
    }
}

template <class T>
void AverageRows(const T* in, std::uint32_t width, std::uint32_t height, std::uint32_t b, bool spread,
                 T* out) {
    const std::uint32_t nw = AveragedWidth(width, b);
    for (std::uint32_t s = 0; s < height; ++s) {
        const std::uint32_t row = spread ? SpreadRow(s) : s;
        AverageRow(in + std::uint64_t{s} * width, width, b, out + std::uint64_t{row} * nw);
    }
}

template <class T>
void InterpolateSpreadRows(T* frame, std::uint32_t f, std::uint32_t H, std::uint32_t pattern) {
    if (!CanInterpolate(f, H) || !IsBayerPattern(pattern)) return;
    const std::uint32_t n = (f + f % 2) / 2 - 2;
    const std::uint32_t k = (H - 4 + 3) / 4;
    const std::uint32_t m = (H - 4) / 4;
    const auto rowAt = [&](std::uint32_t r) { return frame + std::uint64_t{r} * f; };
    for (std::uint32_t j = 0; j < k; ++j) {
        const std::uint32_t r = 4 * j + 2;
        const Neighbours<T> nb{rowAt(4 * j), rowAt(4 * j + 4), rowAt(4 * j), rowAt(4 * j + 3)};
        InterpolateInteriorRow(rowAt(r), r, nb, f, n, pattern);
    }
    for (std::uint32_t j = 1; j <= m; ++j) {
        const std::uint32_t r = 4 * j + 1;
        const Neighbours<T> nb{rowAt(4 * j + 3), rowAt(4 * j - 1), rowAt(4 * j + 3), rowAt(4 * j)};
        InterpolateInteriorRow(rowAt(r), r, nb, f, n, pattern);
    }
    const bool nonGreenTopLeft = pattern == 5 || pattern == 8;
    InterpolateBorderRow(frame, f, H, n, nonGreenTopLeft ? kRow1NonGreenTopLeft : kRow1GreenTopLeft);
    if (H % 4 == 2) {
        InterpolateBorderRow(frame, f, H, n, nonGreenTopLeft ? kLastOddNonGreenTopLeft : kLastOddGreenTopLeft);
    } else {
        InterpolateBorderRow(frame, f, H, n, nonGreenTopLeft ? kLastEvenNonGreenTopLeft : kLastEvenGreenTopLeft);
    }
}

template void AverageRow<std::uint8_t>(const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint8_t*);
template void AverageRow<std::uint16_t>(const std::uint16_t*, std::uint32_t, std::uint32_t, std::uint16_t*);
template void AverageRows<std::uint8_t>(const std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t, bool,
                                        std::uint8_t*);
template void AverageRows<std::uint16_t>(const std::uint16_t*, std::uint32_t, std::uint32_t, std::uint32_t,
                                         bool, std::uint16_t*);
template void InterpolateSpreadRows<std::uint8_t>(std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t);
template void InterpolateSpreadRows<std::uint16_t>(std::uint16_t*, std::uint32_t, std::uint32_t, std::uint32_t);

}  // namespace CV

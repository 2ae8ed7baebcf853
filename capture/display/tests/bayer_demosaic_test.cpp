// The demosaic engine against slow references written from its rules, for
// every algorithm, Bayer pattern and output format; and the line doubling.
#include "capture/display/bayer_demosaic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "capture/display/bayer_internal.h"
#include "capture/display/image_format.h"

namespace orva::capture {
namespace {

using Rgb = std::array<std::uint32_t, 3>;

// Colour of site (x, y): 0 red, 1 green, 2 blue.
int SiteColour(std::uint32_t pattern, std::uint32_t x, std::uint32_t y) {
    // Each row is one pattern's 2 x 2 cell in reading order. Site (3, 2) of pattern 1 has index 0
    // * 2 + 1 = 1, which is 0, red.
    const int cells[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    return cells[pattern][(y % 2) * 2 + x % 2];
}

// Samples lie row by row without padding, each in 32 bits whatever the depth, so that sums of four
// 16-bit samples cannot overflow. At does no bounds check; callers clamp or mirror first.
struct MosaicImage {
    std::uint32_t w, h;
    std::vector<std::uint32_t> v;
    std::uint32_t At(std::int64_t x, std::int64_t y) const { return v[y * w + x]; }
};

// Repeatable noise from 0 to top: the same arguments give the same image, so a failure can be
// reproduced. The multiplications wrap modulo 2^32 on purpose. A top of 0xFFFFFFFF would make the
// divisor 0.
MosaicImage MakeMosaic(std::uint32_t w, std::uint32_t h, std::uint32_t top, std::uint32_t seed) {
    MosaicImage m{w, h, std::vector<std::uint32_t>(std::size_t{w} * h)};
    std::uint32_t s = seed * 2654435761u + 1;
    for (auto& value : m.v) {
        s = s * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so they are shifted away;
        // the 24 left still cover 65535.
        value = (s >> 8) % (top + 1);
    }
    return m;
}

// Gives all pixels of a 2 x 2 cell one colour. Width and height must be at least 2, since the edge
// rule steps back from a lone last column or row.
std::vector<Rgb> FastReference(const MosaicImage& m, std::uint32_t p) {
    std::vector<Rgb> out(m.v.size());
    for (std::uint32_t cy = 0; cy < m.h; cy += 2) {
        for (std::uint32_t cx = 0; cx < m.w; cx += 2) {
            // In a 5-wide image the cell at column 4 takes column 3 as its right neighbour. That
            // column is odd like the missing one, so it holds the right colour.
            const std::uint32_t rx = cx + 1 < m.w ? cx + 1 : cx - 1;
            const std::uint32_t dy = cy + 1 < m.h ? cy + 1 : cy - 1;
            Rgb c{};
            const int origin = SiteColour(p, 0, 0);
            // These patterns start with red (0) or blue (2), so 2 - origin is the colour
            // diagonally opposite and the greens are the other two sites. The other patterns have
            // their greens on the main diagonal.
            if (p == 0 || p == 3) {
                c[origin] = m.At(cx, cy);
                c[1] = (m.At(rx, cy) + m.At(cx, dy)) >> 1;
                c[2 - origin] = m.At(rx, dy);
            } else {
                c[1] = (m.At(cx, cy) + m.At(rx, dy)) >> 1;
                c[SiteColour(p, 1, 0)] = m.At(rx, cy);
                c[SiteColour(p, 0, 1)] = m.At(cx, dy);
            }
            // Cells cut off by an odd edge fill only the pixels that exist.
            for (std::uint32_t y = cy; y < std::min(cy + 2, m.h); ++y)
                for (std::uint32_t x = cx; x < std::min(cx + 2, m.w); ++x) out[y * m.w + x] = c;
        }
    }
    return out;
}

// Pixels outside the written area keep kUnset.
constexpr std::uint32_t kUnset = 0xFFFFFFFF;

// Averages neighbours within 3 x 3 and leaves a border of one pixel unset, so an image 2 pixels
// wide or high stays unset throughout. The bounds are written as y + 1 < h because h - 1 would
// wrap for height 0.
std::vector<Rgb> AverageReference(const MosaicImage& m, std::uint32_t p) {
    std::vector<Rgb> out(m.v.size(), Rgb{kUnset, kUnset, kUnset});
    for (std::uint32_t y = 1; y + 1 < m.h; ++y) {
        for (std::uint32_t x = 1; x + 1 < m.w; ++x) {
            Rgb c{};
            const int site = SiteColour(p, x, y);
            if (site != 1) {
                c[site] = m.At(x, y);
                // Adding 2 before dividing by 4 rounds to nearest with halves up: 10, 11, 11 and
                // 11 sum to 43, and 45 / 4 gives 11.
                c[1] = (m.At(x - 1, y) + m.At(x + 1, y) + m.At(x, y - 1) + m.At(x, y + 1) + 2) / 4;
                c[2 - site] = (m.At(x - 1, y - 1) + m.At(x + 1, y - 1) + m.At(x - 1, y + 1) +
                               m.At(x + 1, y + 1) + 2) / 4;
            } else {
                c[1] = m.At(x, y);
                // Beside a green site one colour lies left and right and the other above and
                // below, so the neighbour's own colour tells which entry each average fills.
                c[SiteColour(p, x + 1, y)] = (m.At(x - 1, y) + m.At(x + 1, y) + 1) / 2;
                c[SiteColour(p, x, y + 1)] = (m.At(x, y - 1) + m.At(x, y + 1) + 1) / 2;
            }
            out[y * m.w + x] = c;
        }
    }
    return out;
}

// The cubic rule at phase 1/2 over four values, as one pass of either kind.
std::uint32_t Cubic(bool useFloat, std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d) {
    // The two kinds share the weights -1/8, 5/8, 5/8, -1/8 but round differently. For 0, 1, 2, 0
    // the exact value is 1.875: this branch rounds it to 2, the integer one drops the fraction and
    // gives 1.
    if (useFloat) {
        const double v = -0.125 * a + 0.625 * b + 0.625 * c - 0.125 * d;
        // Negative results must become 0 before the cast, which is undefined for a negative
        // double.
        return v < FLT_MIN ? 0 : static_cast<std::uint32_t>(std::min(std::nearbyint(v), 65535.0));
    }
    // The weights are scaled by 1024 (their sum), which the shift by 10 takes out again.
    const std::int64_t v = -128 * a + 640 * b + 640 * c - 128 * d;
    return v < 0 ? 0 : static_cast<std::uint32_t>(std::min<std::int64_t>(v >> 10, 65535));
}

// Splits the mosaic into four quarter planes, doubles each one horizontally and then vertically,
// and builds each pixel from the four enlarged planes. Both sides must be at least 2, or the
// quarter planes are empty and the clamps have no valid range.
std::vector<Rgb> BicubicReference(const MosaicImage& m, std::uint32_t p, bool useFloat,
                                  std::uint32_t top, bool rgb48) {
    // An odd last row or column is left out of the planes: 9 x 7 gives quarters of 4 x 3 and
    // enlarged planes of 8 x 6.
    const std::uint32_t qw = m.w / 2, qh = m.h / 2, ew = 2 * qw, eh = 2 * qh;
    // Quarter planes: red, blue, green of the red row, green of the red column.
    std::uint32_t rx = 0, ry = 0;
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 2; ++x)
            if (SiteColour(p, x, y) == 0) rx = x, ry = y;
    // Offsets within the 2 x 2 cell, all derived from red's place. In pattern 1 red is at (1, 0),
    // so blue is at (0, 1) and the greens are at (0, 0) and (1, 1).
    const std::uint32_t sx[4] = {rx, 1 - rx, 1 - rx, rx}, sy[4] = {ry, 1 - ry, ry, 1 - ry};
    std::vector<std::uint32_t> planes[4];
    for (int k = 0; k < 4; ++k) {
        std::vector<std::uint32_t> q(std::size_t{qw} * qh);
        for (std::uint32_t y = 0; y < qh; ++y)
            for (std::uint32_t x = 0; x < qw; ++x) q[y * qw + x] = m.At(2 * x + sx[k], 2 * y + sy[k]);
        // Taps beyond a border repeat the border sample. The arguments are signed so that i - 1
        // can be -1 before the clamp.
        const auto qat = [&](std::int64_t x, std::int64_t y) {
            return q[std::clamp<std::int64_t>(y, 0, qh - 1) * qw + std::clamp<std::int64_t>(x, 0, qw - 1)];
        };
        // The horizontal pass comes first and stores rounded, clamped integers. Swapping the
        // passes could change the result.
        std::vector<std::uint32_t> horizontal(std::size_t{ew} * qh);
        for (std::uint32_t y = 0; y < qh; ++y)
            for (std::uint32_t x = 0; x < ew; ++x) {
                // Even columns copy a sample and odd ones lie midway between two: column 5 has i =
                // 2 and uses samples 1 to 4.
                const std::int64_t i = x / 2;
                horizontal[y * ew + x] = x % 2 == 0 ? qat(i, y)
                                                    : Cubic(useFloat, qat(i - 1, y), qat(i, y),
                                                            qat(i + 1, y), qat(i + 2, y));
            }
        const auto hat = [&](std::int64_t x, std::int64_t y) {
            // Only y needs a clamp, as x runs over the columns that the horizontal pass filled.
            return horizontal[std::clamp<std::int64_t>(y, 0, qh - 1) * ew + x];
        };
        planes[k].resize(std::size_t{ew} * eh);
        for (std::uint32_t y = 0; y < eh; ++y)
            for (std::uint32_t x = 0; x < ew; ++x) {
                const std::int64_t i = y / 2;
                planes[k][y * ew + x] = y % 2 == 0 ? hat(x, i)
                                                   : Cubic(useFloat, hat(x, i - 1), hat(x, i),
                                                           hat(x, i + 1), hat(x, i + 2));
            }
    }
    // Extra columns to step right, by pattern and plane. Red and blue step by 1 when their samples
    // sit in even columns. The greens follow the same rule in patterns 0 and 1 but the opposite
    // one in 2 and 3, so the table cannot simply be derived from sx.
    const int next[4][4] = {{1, 0, 0, 1}, {0, 1, 1, 0}, {1, 0, 1, 0}, {0, 1, 0, 1}};
    std::vector<Rgb> out(m.v.size());
    const auto read = [&](int k, std::uint32_t x, std::uint32_t y) {
        // The limits catch both the step past the last column and the odd row or column that the
        // planes lack.
        return planes[k][std::min(y, eh - 1) * ew + std::min<std::uint32_t>(x + next[p][k], ew - 1)];
    };
    // Greens are averaged first, with the half dropped, and limited to top afterwards. Limiting
    // each green first would give other values: 5000 and 3000 with top 4095 average to 4000, not
    // 3547.
    for (std::uint32_t y = 0; y < m.h; ++y)
        for (std::uint32_t x = 0; x < m.w; ++x)
            out[y * m.w + x] = Rgb{std::min(read(0, x, y), top),
                                   std::min((read(2, x, y) + read(3, x, y)) >> 1, top),
                                   std::min(read(1, x, y), top)};
    if (m.h % 2 == 1 && m.h > 1)
        std::copy_n(out.begin() + (m.h - 2) * m.w, m.w, out.begin() + (m.h - 1) * m.w);
    // For this format the first row is expected to repeat the second, whatever row 0 would have
    // given.
    if (rgb48 && m.h > 1) std::copy_n(out.begin() + m.w, m.w, out.begin());
    return out;
}

// Reads pixel i of an output buffer by the placement table, independently of
// the engine's own table.
Rgb ReadPixel(const std::vector<std::uint8_t>& buffer, std::uint32_t format, std::size_t n,
              std::size_t i) {
    // The index counts samples, not bytes. Copying the two bytes avoids reading byte storage
    // through a 16-bit pointer.
    const auto u16 = [&](std::size_t sample) {
        std::uint16_t v;
        std::memcpy(&v, &buffer[2 * sample], 2);
        return static_cast<std::uint32_t>(v);
    };
    // Each case returns red, green, blue, whatever the storage order. n is the pixel count and so
    // the distance between planes; i runs through the rows without padding.
    switch (format) {
        case cvfmtRgbPlane8:
            return {buffer[i], buffer[n + i], buffer[2 * n + i]};
        case cvfmtRgbPlane16:
            return {u16(i), u16(n + i), u16(2 * n + i)};
        case cvfmtBgr24:
            return {buffer[3 * i + 2], buffer[3 * i + 1], buffer[3 * i]};
        case cvfmtXrgb32:
            return {buffer[4 * i + 1], buffer[4 * i + 2], buffer[4 * i + 3]};
        case cvfmtRgb48:
            return {u16(3 * i), u16(3 * i + 1), u16(3 * i + 2)};
        case cvfmtBgrx32:
            return {buffer[4 * i + 2], buffer[4 * i + 1], buffer[4 * i]};
        // Serves cvfmtRgb24; a format without a case of its own would be read the same way.
        default:
            return {buffer[3 * i], buffer[3 * i + 1], buffer[3 * i + 2]};
    }
}

// The mosaic's samples as the bytes of an 8-bit or 16-bit frame.
std::vector<std::uint8_t> Pack(const MosaicImage& m, bool sixteen) {
    // The casts keep only the low bits, so 8-bit callers must supply samples up to 255.
    std::vector<std::uint8_t> in(m.v.size() * (sixteen ? 2 : 1));
    for (std::size_t i = 0; i < m.v.size(); ++i) {
        if (sixteen) {
            const auto v = static_cast<std::uint16_t>(m.v[i]);
            std::memcpy(&in[2 * i], &v, 2);
        } else {
            in[i] = static_cast<std::uint8_t>(m.v[i]);
        }
    }
    return in;
}

// out.pBuffer points into buffer. A move keeps that storage, but a copy would leave the pointer
// aimed at the original's bytes.
struct Converted {
    std::vector<std::uint8_t> buffer;
    Orva_Frame out{};
};

// Runs one conversion on an output prefilled with a known byte, so that callers can tell which
// bytes were left alone. A depth of 0 stands for the full sample width, 16 or 8.
Converted Convert(std::uint32_t algorithm, const MosaicImage& m, std::uint32_t pattern,
                  bool sixteen, std::uint32_t format, std::uint8_t fill = 0xA5,
                  std::uint16_t depth = 0) {
    std::vector<std::uint8_t> in = Pack(m, sixteen);
    Orva_Frame frame{};
    frame.pBuffer = in.data();
    frame.bufferSize = static_cast<std::uint32_t>(in.size());
    frame.format = sixteen ? cvfmtBayer16 : cvfmtBayer8;
    frame.width = m.w;
    frame.height = m.h;
    frame.bitDepth = depth != 0 ? depth : (sixteen ? 16 : 8);
    frame.bayerPattern = pattern;
    Converted c;
    c.buffer.assign(CalcImageSize(format, m.w, m.h), fill);
    c.out.pBuffer = c.buffer.data();
    c.out.bufferSize = static_cast<std::uint32_t>(c.buffer.size());
    c.out.format = format;
    DemosaicBayerFrame(algorithm, &frame, &c.out);
    return c;
}

// Pattern 0 has red 10 at the top left and blue 40 at the bottom right, with green (20 + 30) >> 1
// = 25, and all four pixels share that colour.
TEST(BayerDemosaic, FastOnTheSmallestCell) {
    const MosaicImage m{2, 2, {10, 20, 30, 40}};
    const Converted c = Convert(kDemosaicFast, m, 0, false, cvfmtBgrx32);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(c.buffer[4 * p], 40);
        EXPECT_EQ(c.buffer[4 * p + 1], 25);
        EXPECT_EQ(c.buffer[4 * p + 2], 10);
        EXPECT_EQ(c.buffer[4 * p + 3], 0xA5) << "the pad byte is not written";
    }
}

// The values 0 and 5 lie just outside the algorithms 1 to 4. The size of 72 is 6 x 4 pixels of 3
// bytes, and the buffer must keep its fill.
TEST(BayerDemosaic, OtherAlgorithmsOnlySetTheRecord) {
    const MosaicImage m = MakeMosaic(6, 4, 255, 1);
    for (const std::uint32_t algorithm : {0u, 5u}) {
        const Converted c = Convert(algorithm, m, 0, false, cvfmtRgb24);
        EXPECT_EQ(c.out.width, 6u);
        EXPECT_EQ(c.out.height, 4u);
        EXPECT_EQ(c.out.bitDepth, 8);
        EXPECT_EQ(c.out.size, 72u);
        EXPECT_TRUE(std::all_of(c.buffer.begin(), c.buffer.end(), [](auto b) { return b == 0xA5; }));
    }
}

// Converts m and compares every pixel with the reference of the algorithm;
// the four-byte formats must also keep every pad byte.
void ExpectMatchesReference(std::uint32_t algorithm, const MosaicImage& m, std::uint32_t pattern,
                            bool sixteen, std::uint32_t format, std::uint16_t depth) {
    SCOPED_TRACE(::testing::Message()
                 << "algorithm " << algorithm << " pattern " << pattern << " format " << format
                 << " " << m.w << "x" << m.h << " depth " << depth);
    const Converted c = Convert(algorithm, m, pattern, sixteen, format, 0xA5, depth);
    // A depth of 12 gives 4095. Depths from 16 up are handled apart, which also keeps the shift
    // below 32.
    const std::uint32_t top = depth >= 16 ? 65535 : (1u << depth) - 1;
    std::vector<Rgb> expected;
    // Algorithms 3 and 4 share one reference and differ in the cubic step: 3 uses floating point,
    // 4 scaled integers.
    if (algorithm == 1) expected = AverageReference(m, pattern);
    if (algorithm == 2) expected = FastReference(m, pattern);
    if (algorithm >= 3) {
        expected = BicubicReference(m, pattern, algorithm == 3, top, format == cvfmtRgb48);
        // An 8-bit sample keeps the low byte of a value above 255.
        if (!sixteen)
            for (auto& pixel : expected)
                for (auto& v : pixel) v &= 0xFF;
    }
    const std::size_t n = m.v.size();
    // Reads the fill through the same format, giving 0xA5 per 8-bit sample and 0xA5A5 per 16-bit
    // one, so unset pixels compare like the others.
    const Rgb fill = ReadPixel(std::vector<std::uint8_t>(c.buffer.size(), 0xA5), format, n, 0);
    for (std::size_t i = 0; i < n; ++i) {
        const Rgb got = ReadPixel(c.buffer, format, n, i);
        const Rgb want = expected[i][0] == kUnset ? fill : expected[i];
        // A failed ASSERT leaves this helper only; the calling test goes on to its next
        // combination.
        ASSERT_EQ(got, want) << "pixel " << i % m.w << ", " << i / m.w;
    }
    if (format == cvfmtXrgb32 || format == cvfmtBgrx32) {
        const std::size_t pad = format == cvfmtXrgb32 ? 0 : 3;
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(c.buffer[4 * i + pad], 0xA5)
                << "pad byte of pixel " << i % m.w << ", " << i / m.w;
    }
}

// Restores the kernels in use when a test that forced the baseline ends.
struct BaselineKernels {
    explicit BaselineKernels(bool force) { bayer::ForceBaselineKernels(force); }
    // Sets false instead of the earlier value, so an inner instance would end an outer one's
    // forcing early. As a destructor it also runs when a scope is left early.
    ~BaselineKernels() { bayer::ForceBaselineKernels(false); }
};

TEST(BayerDemosaic, EveryAlgorithmPatternAndFormatMatchesTheReference) {
    const std::uint32_t formats8[] = {cvfmtRgbPlane8, cvfmtBgr24, cvfmtXrgb32, cvfmtBgrx32,
                                      cvfmtRgb24};
    const std::uint32_t formats16[] = {cvfmtRgbPlane16, cvfmtRgb48};
    // Small frames of both parities, and rows longer than the kernels' vectors
    // and row buffers (512 pixels) with a remainder.
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8, 6}, {9, 7},  {5, 4},   {2, 3},
                                                             {3, 2}, {37, 6}, {1029, 5}};
    // The kernels of the processor, then the baseline ones: the same bytes.
    for (const bool baseline : {false, true}) {
        // Lives for one pass of the loop, so the forcing ends with that pass.
        const BaselineKernels level(baseline);
        for (const bool sixteen : {false, true}) {
            const std::uint32_t top = sixteen ? 65535 : 255;
            // Sizes 2 x 3 and 3 x 2 have no inner pixel, so algorithm 1 must leave all their
            // output as filled. The width 1029 is 2 x 512 + 5.
            for (const auto& [w, h] : sizes) {
                // Seeded from the size alone, so both kernel passes convert the same image.
                const MosaicImage m = MakeMosaic(w, h, top, w * 31 + h);
                for (std::uint32_t pattern = 0; pattern < 4; ++pattern) {
                    for (const std::uint32_t algorithm : {1u, 2u, 3u, 4u}) {
                        // The chosen list is a temporary vector, which the range-based loop keeps
                        // alive until it ends.
                        for (const std::uint32_t format :
                             sixteen ? std::vector<std::uint32_t>(std::begin(formats16),
                                                                  std::end(formats16))
                                     : std::vector<std::uint32_t>(std::begin(formats8),
                                                                  std::end(formats8))) {
                            SCOPED_TRACE(baseline ? "baseline kernels"
                                                  : "kernels of this processor");
                            ExpectMatchesReference(algorithm, m, pattern, sixteen, format,
                                                   sixteen ? 16 : 8);
                        }
                    }
                }
            }
        }
    }
}

TEST(BayerDemosaic, BicubicClampsToTheBitDepth) {
    // 12-bit samples in a 16-bit mosaic clamp to 4095; an 8-bit mosaic whose
    // record claims 10 bits keeps the low byte of values up to 1023.
    const MosaicImage wide = MakeMosaic(21, 7, 65535, 3);
    const MosaicImage narrow = MakeMosaic(21, 7, 255, 4);
    for (const std::uint32_t algorithm : {3u, 4u}) {
        // The samples reach 65535 although the depth says 12 bits, so copied samples have to be
        // clamped to 4095 as well as interpolated ones.
        ExpectMatchesReference(algorithm, wide, 2, true, cvfmtRgbPlane16, 12);
        // A cubic pass raises a peak at most 1.25 times, so 255 stays below 400 after two and the
        // limit of 1023 does not act. Only the low byte counts: 300 is expected as 44.
        ExpectMatchesReference(algorithm, narrow, 1, false, cvfmtBgr24, 10);
    }
}

TEST(BayerDemosaic, CubicOvershootStaysInRange) {
    // Full-range 16-bit steps: the cubic weights overshoot past 65535 and below 0.
    MosaicImage m{16, 16, std::vector<std::uint32_t>(256)};
    // Blocks of 4 x 4 pixels become 2 x 2 in the quarter planes, so the taps meet 0, 65535, 65535,
    // 0, which gives 81918.75, and the inverse, which gives -16383.75. Both ends of the clamp are
    // reached.
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) m.v[y * 16 + x] = (x / 4 + y / 4) % 2 ? 65535 : 0;
    for (const std::uint32_t algorithm : {3u, 4u}) {
        const Converted c = Convert(algorithm, m, 1, true, cvfmtRgb48);
        const auto expected = BicubicReference(m, 1, algorithm == 3, 65535, true);
        for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(ReadPixel(c.buffer, cvfmtRgb48, 256, i), expected[i]);
    }
}

TEST(BayerDemosaic, BicubicConversionsRunOneAtATime) {
    const MosaicImage big = MakeMosaic(512, 512, 255, 9);
    const auto run = [&] {
        for (int i = 0; i < 3; ++i) {
            Converted c = Convert(kDemosaicBicubic, big, 0, false, cvfmtRgb24);
            (void)c;
        }
    };
    // Both threads' results equal a lone conversion's: the shared buffers are
    // never used by two at once.
    const Converted alone = Convert(kDemosaicBicubic, big, 0, false, cvfmtRgb24);
    std::vector<std::uint8_t> a, b;
    // Each thread keeps its first result and then converts three more times, which gives the two
    // more chance to overlap. The vectors are separate and are read only after both joins, so they
    // need no lock.
    std::thread first([&] { a = Convert(kDemosaicBicubic, big, 0, false, cvfmtRgb24).buffer; run(); });
    std::thread second([&] { b = Convert(kDemosaicBicubic, big, 0, false, cvfmtRgb24).buffer; run(); });
    first.join();
    second.join();
    EXPECT_EQ(a, alone.buffer);
    EXPECT_EQ(b, alone.buffer);
}

// ---- Line doubling --------------------------------------------------------------------------

std::vector<std::uint32_t> DoubleReference(const MosaicImage& m, std::uint32_t pattern) {
    // Works in signed 64 bits so that -1 can mark samples not yet written; the final conversion
    // turns a remaining -1 into 0xFFFFFFFF, which the test skips.
    const std::uint32_t w = m.w, oh = 2 * m.h;
    std::vector<std::int64_t> out(std::size_t{w} * oh, -1);
    const auto copied = [&](std::int64_t r) { return r >= 0 && r < oh && (r % 4 == 0 || r % 4 == 3); };
    // Input rows 0, 1, 2, 3 land on output rows 0, 3, 4, 7. Even rows stay even and odd ones odd,
    // which preserves the Bayer pattern.
    for (std::uint32_t y = 0; y < m.h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) out[((y / 2) * 4 + (y % 2 ? 3 : 0)) * w + x] = m.At(x, y);
    const auto at = [&](std::int64_t r, std::int64_t x) { return out[r * w + x]; };
    // Smaller frames get the copied rows only; their other rows stay marked.
    if (w >= 5 && oh >= 6) {
        // Column parity of the greens in even rows: patterns 1 and 2 start with green, so it is 0.
        // Odd rows have the opposite parity.
        const std::uint32_t evenGreen = pattern == 1 || pattern == 2 ? 0 : 1;
        for (std::int64_t r = 0; r < oh; ++r) {
            if (copied(r)) continue;
            // Of the two missing rows in each four, row 2 takes the colours of even rows and row 1
            // those of odd rows. Hence the sources two rows away, which share the row's parity.
            const bool evenColours = r % 4 == 2;
            const std::int64_t a = evenColours ? r - 2 : r + 2;  // weight 2
            const std::int64_t b = evenColours ? r + 2 : r - 2;  // weight 1
            // The adjacent copied row, of the other parity, so its greens are one column to the
            // left and right. It exists for each missing row, as the output height is even.
            const std::int64_t diagonal = evenColours ? r + 1 : r - 1;
            const std::int64_t other = evenColours ? r - 2 : r + 2;
            const std::uint32_t greenParity = evenColours ? evenGreen : 1 - evenGreen;
            for (std::int64_t x = 0; x < w; ++x) {
                std::int64_t v;
                if (x % 2 == greenParity) {
                    // At the left and right edges the one existing neighbour is used twice.
                    const std::int64_t l = x > 0 ? at(diagonal, x - 1) : at(diagonal, x + 1);
                    const std::int64_t rr = x + 1 < w ? at(diagonal, x + 1) : at(diagonal, x - 1);
                    // Adding 2 before dividing by 3 rounds up: 10, 10 and 11 give 33 / 3 = 11.
                    // Without the green two rows away, two values are averaged with halves up.
                    v = copied(other) ? (l + rr + at(other, x) + 2) / 3 : (l + rr + 1) / 2;
                } else if (copied(a) && copied(b)) {
                    v = (2 * at(a, x) + at(b, x) + 2) / 3;
                } else {
                    // Near the top or bottom one source is outside the image: row 1 would need row
                    // -1 and takes row 3 alone. With six or more output rows the other source
                    // exists.
                    v = at(copied(a) ? a : b, x);
                }
                out[r * w + x] = v;
            }
        }
    }
    return std::vector<std::uint32_t>(out.begin(), out.end());
}

TEST(BayerLineDoubling, MatchesTheReference) {
    const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{8, 6}, {7, 5}, {5, 3}, {4, 6}, {9, 2}};
    for (const bool sixteen : {false, true}) {
        for (const auto& [w, h] : sizes) {
            for (std::uint32_t pattern = 0; pattern < 4; ++pattern) {
                SCOPED_TRACE(::testing::Message() << w << "x" << h << " pattern " << pattern
                                                  << (sixteen ? " 16-bit" : " 8-bit"));
                const MosaicImage m = MakeMosaic(w, h, sixteen ? 65535 : 255, w + h + pattern);
                std::vector<std::uint8_t> in = Pack(m, sixteen);
                Orva_Frame frame{};
                frame.pBuffer = in.data();
                frame.format = sixteen ? cvfmtBayer16 : cvfmtBayer8;
                frame.width = w;
                frame.height = h;
                frame.bitDepth = sixteen ? 16 : 8;
                frame.bayerPattern = pattern;
                // The width and sample size stay the same and the rows double, so twice the input
                // bytes is the exact output size.
                std::vector<std::uint8_t> outBytes(in.size() * 2, 0);
                Orva_Frame out{};
                out.pBuffer = outBytes.data();
                out.bufferSize = static_cast<std::uint32_t>(outBytes.size());
                ASSERT_EQ(LineDoubleBayer(2, &frame, &out), 0u);
                // The result 0 is also returned for refused frames, so these fields show that the
                // frame was really accepted.
                EXPECT_EQ(out.height, 2 * h);
                EXPECT_EQ(out.size, outBytes.size());
                const auto expected = DoubleReference(m, pattern);
                for (std::size_t i = 0; i < expected.size(); ++i) {
                    std::uint32_t got = outBytes[i];
                    if (sixteen) {
                        std::uint16_t v;
                        std::memcpy(&v, &outBytes[2 * i], 2);
                        got = v;
                    }
                    if (expected[i] == 0xFFFFFFFFu) continue;  // rows a small frame leaves alone
                    ASSERT_EQ(got, expected[i]) << "column " << i % w << ", row " << i / w;
                }
            }
        }
    }
    // Empty records are enough here, since other kinds return 1 before the frames are examined.
    Orva_Frame frame{}, out{};
    EXPECT_EQ(LineDoubleBayer(1, &frame, &out), 1u);
    EXPECT_EQ(LineDoubleBayer(3, &frame, &out), 1u);
}

}  // namespace
}  // namespace orva::capture

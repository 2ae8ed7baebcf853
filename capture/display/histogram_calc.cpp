/*
 * Counts a frame's samples into 256-bin histograms per channel, with Compute as the entry point.
 * Compute checks the frame, cuts the region to it and picks a counter by format. 8-bit formats
 * count straight into hist_, while 16-bit ones count into full_, which PrepareFull must size first
 * and Reduce then brings down to hist_. For Bayer frames BuildScaled follows, deriving scaled_
 * from hist_ through the tables of SetScales, so scales must be set before the frame they should
 * affect. The class holds no lock, so callers sharing an object must order their calls.
 */
#include "capture/display/histogram_calc.h"

#include <algorithm>
#include <cstring>

namespace orva::capture {

namespace {

constexpr int kRed = 0, kGreen = 1, kBlue = 2;

// The channel of each Bayer site by pattern: top-left cell, first row then
// second row.
constexpr int kBayerSites[4][2][2] = {
    {{kRed, kGreen}, {kGreen, kBlue}},
    {{kGreen, kRed}, {kBlue, kGreen}},
    {{kGreen, kBlue}, {kRed, kGreen}},
    {{kBlue, kGreen}, {kGreen, kRed}},
};

// Zero marks a format that Compute does not count. A format added here also needs a case in
// Compute, or it falls into a default branch there.
std::uint32_t BytesPerPixel(std::uint32_t format) {
    switch (format) {
        case cvfmtMono8:
        case cvfmtBayer8:
            return 1;
        case cvfmtMono16:
        case cvfmtBayer16:
            return 2;
        case cvfmtBgr24:
            return 3;
        case cvfmtBgrx32:
            return 4;
        case cvfmtRgb48:
            return 6;
        default:
            return 0;
    }
}

}  // namespace

// Leaves the scales, their tables and the full-resolution arrays as they are, so scaling still
// applies to the next frame.
void CHistogramCalc::Reset() {
    for (auto& h : hist_) h.fill(0);
    for (auto& h : scaled_) h.fill(0);
    scaledValid_.fill(false);
    colour_ = false;
    regionUsed_ = false;
    bitDepth_ = 0;
}

void CHistogramCalc::SetScales(std::uint32_t red, std::uint32_t green, std::uint32_t blue) {
    const std::uint32_t scales[3] = {red, green, blue};
    for (int c = 0; c < 3; ++c) {
        if (scales[c] == scale_[c]) continue;
        scale_[c] = scales[c];
        if (scales[c] == 1000) {
            scaleInUse_[c] = false;
            scaledValid_[c] = false;
            continue;
        }
        // Scales are in thousandths, rounded to nearest and capped at 255: with scale 1500, bin
        // 101 maps to 152 and bin 200 to 255.
        for (std::uint32_t i = 0; i < kBins; ++i)
            scaleTable_[c][i] = static_cast<std::uint8_t>(
                std::min<std::uint64_t>(255, (500 + std::uint64_t{i} * scales[c]) / 1000));
        scaleInUse_[c] = true;
    }
}

// Each array gets one counter for each possible value, 4096 at depth 12. Frames of an unchanged
// depth reuse the memory and just zero it.
void CHistogramCalc::PrepareFull(std::uint16_t depth) {
    if (fullDepth_ != depth) {
        for (auto& f : full_) f.assign(std::size_t{1} << depth, 0);
        fullDepth_ = depth;
    } else {
        for (auto& f : full_) std::fill(f.begin(), f.end(), 0);
    }
}

// Each bin becomes the mean, rounded down, of the counts it covers, not their sum. At depth 12 bin
// 5 covers values 80 to 95, and 160 samples there give 10. The shift needs fullDepth_ of at least
// 8, which Compute checks beforehand.
void CHistogramCalc::Reduce(int c) {
    const std::uint32_t shift = fullDepth_ - 8u;
    const std::uint32_t group = 1u << shift;
    for (std::uint32_t bin = 0; bin < kBins; ++bin) {
        std::uint64_t sum = 0;
        for (std::uint32_t k = 0; k < group; ++k) sum += full_[c][bin * group + k];
        hist_[c][bin] = static_cast<std::uint32_t>(sum >> shift);
    }
}

void CHistogramCalc::BuildScaled(int c) {
    if (!scaleInUse_[c]) {
        scaledValid_[c] = false;
        return;
    }
    Histogram& s = scaled_[c];
    s.fill(0);
    // Several bins can share a target, hence the adding; a scale above 1000 also leaves gaps,
    // which the smoothing fills.
    for (std::uint32_t i = 0; i < kBins; ++i) s[scaleTable_[c][i]] += hist_[c][i];
    // Smoothed in place, left to right.
    s[0] = (2 * s[0] + s[1]) / 2;
    // s[i - 1] is already smoothed while s[i + 1] is not, so the direction matters. Heights also
    // grow: a flat 100 becomes 150, 175, 187 and climbs towards 200, so they don't compare
    // directly with hist_.
    for (std::uint32_t i = 1; i < kBins - 1; ++i) s[i] = (s[i - 1] + s[i] + s[i + 1]) / 2;
    s[kBins - 1] = (s[kBins - 2] + 2 * s[kBins - 1]) / 2;
    scaledValid_[c] = true;
}

// 8-bit samples go straight to hist_; 16-bit ones go to full_ and need Reduce afterwards.
template <typename Sample>
void CHistogramCalc::CountBayer(const Orva_Frame& frame, const Region& r, std::uint32_t top) {
    const auto& sites = kBayerSites[frame.bayerPattern & 3];
    const auto* base = static_cast<const std::uint8_t*>(frame.pBuffer);
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        // The two channels of this row, starting with the region's first column.
        std::uint32_t* bins[2];
        for (std::uint32_t k = 0; k < 2; ++k) {
            // Uses frame coordinates, not region ones, so a region starting at an odd column keeps
            // its colours: pattern 0 at x 1, y 0 starts with green, then red.
            const int c = sites[y & 1][(r.x + k) & 1];
            if constexpr (sizeof(Sample) == 1) {
                bins[k] = hist_[c].data();
            } else {
                bins[k] = full_[c].data();
            }
        }
        const std::uint8_t* row =
            base + (static_cast<std::size_t>(y) * frame.width + r.x) * sizeof(Sample);
        for (std::uint32_t i = 0; i < r.width; ++i) {
            Sample v;
            std::memcpy(&v, row + i * sizeof(Sample), sizeof v);
            if constexpr (sizeof(Sample) == 1) {
                ++bins[i & 1][v];
            } else {
                // full_ ends at index top, so the cap keeps stray high bits inside it: at depth 12
                // a sample of 5000 counts at 4095.
                ++bins[i & 1][std::min<std::uint32_t>(v, top)];
            }
        }
    }
}

void CHistogramCalc::CountMono8(const Orva_Frame& frame, const Region& r) {
    // Pairs of neighbouring samples counted as one 16-bit value, which halves
    // the counter updates; a pair adds to the bins of both its samples when
    // the pair counts are summed by rows and by columns.
    if (pairs_.size() != kPairs)
        pairs_.assign(kPairs, 0);
    else
        std::fill(pairs_.begin(), pairs_.end(), 0);
    std::uint32_t* pairs = pairs_.data();
    Histogram& h = hist_[kGreen];
    const auto* base = static_cast<const std::uint8_t*>(frame.pBuffer);
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* p = base + static_cast<std::size_t>(y) * frame.width + r.x;
        std::uint32_t i = 0;
        // Eight samples make four pairs; the remainder goes directly to h. A width of 21 gives 16
        // paired samples and 5 single ones.
        for (; i + 8 <= r.width; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + i, 8);
            ++pairs[v & 0xFFFF];
            ++pairs[(v >> 16) & 0xFFFF];
            ++pairs[(v >> 32) & 0xFFFF];
            ++pairs[v >> 48];
        }
        for (; i < r.width; ++i) ++h[p[i]];
    }
    // Pair a | b << 8: row b holds the pairs whose second sample is b.
    for (std::uint32_t b = 0; b < kBins; ++b) {
        const std::uint32_t* row = pairs + b * kBins;
        std::uint32_t second = 0;
        for (std::uint32_t a = 0; a < kBins; ++a) {
            second += row[a];
            // A pair (10, 20) seen three times adds 3 to h[10] here and 3 to h[20] through second.
            h[a] += row[a];
        }
        h[b] += second;
    }
}

void CHistogramCalc::CountMono16(const Orva_Frame& frame, const Region& r, std::uint32_t top) {
    const auto* base = static_cast<const std::uint8_t*>(frame.pBuffer);
    std::uint32_t* bins = full_[kGreen].data();
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* row = base + (static_cast<std::size_t>(y) * frame.width + r.x) * 2;
        for (std::uint32_t i = 0; i < r.width; ++i) {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * i, 2);
            ++bins[std::min<std::uint32_t>(v, top)];
        }
    }
}

void CHistogramCalc::CountRgb48(const Orva_Frame& frame, const Region& r, std::uint32_t top) {
    const auto* base = static_cast<const std::uint8_t*>(frame.pBuffer);
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        for (std::uint32_t x = r.x; x < r.x + r.width; ++x) {
            std::uint16_t rgb[3];
            std::memcpy(rgb, base + (static_cast<std::size_t>(y) * frame.width + x) * 6, 6);
            for (int c = 0; c < 3; ++c) ++full_[c][std::min<std::uint32_t>(rgb[c], top)];
        }
    }
}

// Bytes lie in blue, green, red order; the step of bytesPerPixel passes over the fourth byte of
// 32-bit pixels.
void CHistogramCalc::CountBgr8(const Orva_Frame& frame, const Region& r,
                               std::uint32_t bytesPerPixel) {
    const auto* base = static_cast<const std::uint8_t*>(frame.pBuffer);
    for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
        const std::uint8_t* p =
            base + (static_cast<std::size_t>(y) * frame.width + r.x) * bytesPerPixel;
        for (std::uint32_t x = 0; x < r.width; ++x, p += bytesPerPixel) {
            ++hist_[kRed][p[2]];
            ++hist_[kGreen][p[1]];
            ++hist_[kBlue][p[0]];
        }
    }
}

// A rejected frame returns before anything is changed, so the previous results stay readable.
void CHistogramCalc::Compute(const Orva_Frame* frame, std::uint32_t x, std::uint32_t y,
                             std::uint32_t width, std::uint32_t height) {
    if (frame == nullptr || frame->pBuffer == nullptr) return;
    const std::uint32_t perPixel = BytesPerPixel(frame->format);
    if (perPixel == 0) return;
    const bool deep = frame->format == cvfmtMono16 || frame->format == cvfmtBayer16 ||
                      frame->format == cvfmtRgb48;
    if (deep && (frame->bitDepth < 8 || frame->bitDepth > 16)) return;
    const std::uint64_t needed = std::uint64_t{frame->width} * frame->height * perPixel;
    if (needed > frame->bufferSize) return;

    Region r{x, y, width, height};
    regionUsed_ = false;
    if (r.width == 0 || r.height == 0) {
        r = {0, 0, frame->width, frame->height};
    } else {
        // The start is corrected before the size, so the subtractions below can't go under zero:
        // in a 640-wide frame, x 600 with width 100 is cut to 40.
        if (r.x >= frame->width) r.x = 0;
        if (r.y >= frame->height) r.y = 0;
        r.width = std::min(r.width, frame->width - r.x);
        r.height = std::min(r.height, frame->height - r.y);
        regionUsed_ = true;
    }
    bitDepth_ = frame->bitDepth;
    for (auto& h : hist_) h.fill(0);

    if (deep) {
        PrepareFull(frame->bitDepth);
        const std::uint32_t top = (1u << frame->bitDepth) - 1;
        switch (frame->format) {
            case cvfmtMono16:
                CountMono16(*frame, r, top);
                Reduce(kGreen);
                colour_ = false;
                // scaled_ keeps its old contents, so readers must go by this flag.
                scaledValid_.fill(false);
                break;
            case cvfmtBayer16:
                CountBayer<std::uint16_t>(*frame, r, top);
                for (int c = 0; c < 3; ++c) {
                    Reduce(c);
                    BuildScaled(c);
                }
                colour_ = true;
                break;
            default:  // cvfmtRgb48
                CountRgb48(*frame, r, top);
                for (int c = 0; c < 3; ++c) Reduce(c);
                colour_ = true;
                scaledValid_.fill(false);
                break;
        }
        return;
    }
    // Swapping with an empty vector releases the memory, which clear() need not do. The zero depth
    // must go with it, so that the next deep frame allocates again.
    for (auto& f : full_) std::vector<std::uint32_t>().swap(f);
    fullDepth_ = 0;
    switch (frame->format) {
        case cvfmtMono8:
            CountMono8(*frame, r);
            colour_ = false;
            scaledValid_.fill(false);
            break;
        case cvfmtBayer8:
            CountBayer<std::uint8_t>(*frame, r, 255);
            for (int c = 0; c < 3; ++c) BuildScaled(c);
            colour_ = true;
            break;
        default:  // cvfmtBgr24, cvfmtBgrx32
            CountBgr8(*frame, r, perPixel);
            colour_ = true;
            scaledValid_.fill(false);
            break;
    }
}

}  // namespace orva::capture

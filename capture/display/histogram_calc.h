// Histograms of a frame for the levels display and auto-expose: three 256-bin
// histograms (0 red, 1 green, 2 blue; mono frames fill only green), their
// colour-scaled and smoothed forms for Bayer frames, and for 16-bit frames
// full-resolution counts reduced to 256 bins.
//
// Every sample lands in a bin: the full-resolution arrays cover every value a
// 16-bit sample can hold, and a sample above 2^bitDepth - 1 counts into the
// top bin. A frame whose bit depth is outside 8 to 16, or whose buffer is
// shorter than its size says, computes nothing.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "childdriver/orva_api.h"

namespace orva::capture {

class CHistogramCalc {
public:
    static constexpr std::uint32_t kBins = 256;
    using Histogram = std::array<std::uint32_t, kBins>;

    CHistogramCalc() { Reset(); }

    // Clears the histograms and flags.
    void Reset();
    // For each channel whose scale changed: 1000 turns its scaling off, any
    // other value builds its table and turns it on.
    void SetScales(std::uint32_t red, std::uint32_t green, std::uint32_t blue);
    // Counts the samples of a region of frame (width or height 0: the whole
    // frame; a start past the frame counts from 0; the size is cut to the frame).
    void Compute(const Orva_Frame* frame, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                 std::uint32_t height);

    const Histogram& Channel(int c) const { return hist_[c]; }
    const Histogram& Scaled(int c) const { return scaled_[c]; }
    bool ScaledValid(int c) const { return scaledValid_[c]; }
    bool IsColour() const { return colour_; }
    bool RegionUsed() const { return regionUsed_; }
    std::uint16_t BitDepth() const { return bitDepth_; }
    std::uint32_t Scale(int c) const { return scale_[c]; }
    bool ScaleInUse(int c) const { return scaleInUse_[c]; }
    // Bytes held by the full-resolution arrays (for tests of their reuse).
    std::uint32_t FullBitDepth() const { return fullDepth_; }

private:
    struct Region {
        std::uint32_t x, y, width, height;
    };
    template <typename Sample>
    void CountBayer(const Orva_Frame& frame, const Region& r, std::uint32_t top);
    void CountMono8(const Orva_Frame& frame, const Region& r);
    void CountMono16(const Orva_Frame& frame, const Region& r, std::uint32_t top);
    void CountRgb48(const Orva_Frame& frame, const Region& r, std::uint32_t top);
    void CountBgr8(const Orva_Frame& frame, const Region& r, std::uint32_t bytesPerPixel);
    // Makes the full-resolution arrays ready for depth (zeroed).
    void PrepareFull(std::uint16_t depth);
    void Reduce(int c);
    void BuildScaled(int c);

    std::array<Histogram, 3> hist_{};
    std::array<Histogram, 3> scaled_{};
    std::array<bool, 3> scaledValid_{};
    bool colour_ = false;
    bool regionUsed_ = false;
    std::uint16_t bitDepth_ = 0;
    std::array<std::vector<std::uint32_t>, 3> full_;
    // Counts of pairs of neighbouring 8-bit samples (CountMono8), kept between
    // computations.
    static constexpr std::uint32_t kPairs = kBins * kBins;
    std::vector<std::uint32_t> pairs_;
    std::uint16_t fullDepth_ = 0;
    std::array<std::uint32_t, 3> scale_{};
    std::array<bool, 3> scaleInUse_{};
    std::array<std::array<std::uint8_t, kBins>, 3> scaleTable_{};
};

}  // namespace orva::capture

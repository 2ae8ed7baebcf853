/*
 * Measures the mean or maximum of a rectangle of samples, either over one plane or separately for
 * red, green and blue. Both entry points settle the format first, then the kind and the empty
 * region, then the bounds, and read samples only after that. Packed and planar layouts are reduced
 * to a base and two strides, so the same loop serves both entry points.
 */
#include "childdriver/filters/region_stats.h"

#include <algorithm>
#include <cstring>

#include "childdriver/filters/colour_layout.h"
#include "childdriver/image/image_enums.h"

namespace CV {

namespace {

// One channel of a frame: where its first sample lies and how far apart its
// samples are, all counted in samples.
struct Channel {
    const std::uint8_t* base;
    std::uint32_t sampleBytes;
    // 1 inside a plane; the layout's pixelStep where the colours are interleaved.
    std::uint64_t pixelStride;
    // Derived from the frame width alone, so rows must follow one another without padding.
    std::uint64_t rowStride;
};

std::uint32_t SampleAt(const Channel& channel, std::uint64_t index) {
    const std::uint8_t* p = channel.base + index * channel.sampleBytes;
    if (channel.sampleBytes == 1) return *p;
    std::uint16_t v;
    // Copied bytewise because a 16-bit sample may lie at an odd address; the bytes are taken in
    // the machine's own order.
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Needs a region that is not empty and lies inside the frame: the mean divides by its pixel count,
// and no index is checked here.
std::uint32_t Measure(const Channel& channel, const FrameRegion& region, std::uint32_t kind) {
    // 64 bits are needed: 300 x 300 samples of 65535 already add up to about 5.9 billion.
    std::uint64_t sum = 0;
    std::uint32_t maximum = 0;
    for (std::uint32_t r = region.y; r < region.y + region.height; ++r) {
        // With pixelStride 3 and rowStride 30, a region at x = 2, y = 1 starts its first row at
        // index 30 + 6 = 36.
        std::uint64_t index = r * channel.rowStride + std::uint64_t{region.x} * channel.pixelStride;
        for (std::uint32_t c = 0; c < region.width; ++c, index += channel.pixelStride) {
            const std::uint32_t v = SampleAt(channel, index);
            sum += v;
            maximum = std::max(maximum, v);
        }
    }
    if (kind == kRegionMaximum) return maximum;
    return static_cast<std::uint32_t>(sum / (std::uint64_t{region.width} * region.height));
}

bool KnownKind(std::uint32_t kind) { return kind == kRegionMean || kind == kRegionMaximum; }

bool RegionInside(const FrameView& frame, const FrameRegion& region) {
    // Widened before adding: in 32 bits x = 4294967295 plus width 2 would wrap to 1 and pass.
    return std::uint64_t{region.x} + region.width <= frame.width &&
           std::uint64_t{region.y} + region.height <= frame.height;
}

bool Empty(const FrameRegion& region) { return region.width == 0 || region.height == 0; }

}  // namespace

FilterStatus RegionMeanOrMaxByFormat(const FrameView& frame, const FrameRegion& region,
                                     std::uint32_t kind, std::uint32_t* result) {
    std::uint32_t sampleBytes = 0;
    if (frame.format == cvfmtMono8 || frame.format == cvfmtBayer8) sampleBytes = 1;
    if (frame.format == cvfmtMono16 || frame.format == cvfmtBayer16) sampleBytes = 2;
    if (sampleBytes == 0) return kRegionNoLayout;
    // Leaves the result untouched yet answers like a success, so a caller must preset the value it
    // reads afterwards.
    if (!KnownKind(kind) || Empty(region)) return kFilterWrote;
    const std::uint64_t frameBytes = std::uint64_t{frame.width} * frame.height * sampleBytes;
    if (!RegionInside(frame, region) || frame.samples == nullptr || frame.bytes < frameBytes) {
        return kRegionOutsideFrame;
    }
    if (result != nullptr) {
        *result = Measure({frame.samples, sampleBytes, 1, frame.width}, region, kind);
    }
    return kFilterWrote;
}

FilterStatus RegionMeanOrMaxRGBByFormat(const FrameView& frame, const FrameRegion& region,
                                        std::uint32_t kind, std::uint32_t* red, std::uint32_t* green,
                                        std::uint32_t* blue) {
    const ColourLayout* layout = ColourLayoutOf(frame.format);
    if (layout == nullptr) return kRegionNoLayout;
    if (!KnownKind(kind) || Empty(region)) return kFilterWrote;
    if (!RegionInside(frame, region) || frame.samples == nullptr ||
        frame.bytes < layout->FrameBytes(frame.width, frame.height)) {
        return kRegionOutsideFrame;
    }
    const std::uint64_t planeSamples = std::uint64_t{frame.width} * frame.height;
    // In a planar frame position selects a whole plane: for 4 x 2 pixels of 16 bits, position 2
    // starts at byte 2 x 8 x 2 = 32. Otherwise it is the colour's offset, in samples, within a
    // pixel.
    const auto channel = [&](std::uint32_t position) {
        if (layout->IsPlanar()) {
            return Channel{frame.samples + position * planeSamples * layout->sampleBytes,
                           layout->sampleBytes, 1, frame.width};
        }
        return Channel{frame.samples + position * layout->sampleBytes, layout->sampleBytes,
                       layout->pixelStep, std::uint64_t{frame.width} * layout->pixelStep};
    };
    const std::uint32_t r = Measure(channel(layout->red), region, kind);
    const std::uint32_t g = Measure(channel(layout->green), region, kind);
    const std::uint32_t b = Measure(channel(layout->blue), region, kind);
    // A caller may pass null for a colour it does not want; the colour is measured all the same.
    if (red != nullptr) *red = r;
    if (green != nullptr) *green = g;
    if (blue != nullptr) *blue = b;
    return kFilterWrote;
}

}  // namespace CV

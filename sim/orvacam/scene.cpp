/*
 * Computes a sample in two steps, from position to 8-bit level and from level to scaled, clipped
 * value, and keeps no state between calls.
 */
#include "sim/orvacam/scene.h"

#include <algorithm>

namespace orva::sim::orvacam {

std::uint32_t SceneLevel(const SceneParams& p, std::uint32_t frame, std::uint32_t x, std::uint32_t y) {
    const std::uint64_t X = std::uint64_t{p.x0} + x;
    const std::uint64_t Y = std::uint64_t{p.y0} + y;
    // The phase uses X and Y with the origin already added, so moving the ROI does not change the
    // colour at an image position. At X = 1, Y = 1, frame 0, the Bayer level is 3 + 5 + 64 * 3 =
    // 200.
    const std::uint64_t colour = p.bayer ? (((Y & 1) << 1) | (X & 1)) : 0;
    return static_cast<std::uint32_t>((3 * X + 5 * Y + 7 * std::uint64_t{frame} + 64 * colour) & 0xFF);
}

std::uint16_t SceneValue(const SceneParams& p, std::uint32_t level) {
    const std::uint32_t depth = std::clamp<std::uint32_t>(p.bitDepth, 8, 16);
    // Exposure and gain are capped first so the products stay within 64 bits.
    const std::uint64_t exposure = std::min<std::uint64_t>(p.exposureNs, 1ull << 40);
    // Level 200 at 12 bits and 20 ms gives 3200 * 2 = 6400, which without a gain factor is clipped
    // to 4095.
    std::uint64_t v = (std::uint64_t{level & 0xFF} << (depth - 8)) * exposure / kSceneReferenceExposureNs;
    if (p.gainDefault != 0) v = std::min<std::uint64_t>(v, 1ull << 40) * p.gainCode / p.gainDefault;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(v, (1ull << depth) - 1));
}

std::uint16_t SceneSample(const SceneParams& p, std::uint32_t frame, std::uint32_t x, std::uint32_t y) {
    return SceneValue(p, SceneLevel(p, frame, x, y));
}

}  // namespace orva::sim::orvacam

// The deterministic scene the simulated cameras see: a known function of
// frame number, position and colour, scaled by exposure and gain and clipped
// to the bit depth, so tests can compute whole frames independently.
//
//   X = x0 + x, Y = y0 + y                      (image position in binned pixels)
//   c = Bayer ? ((Y & 1) << 1) | (X & 1) : 0    (colour phase)
//   level = (3X + 5Y + 7 frame + 64c) mod 256
//   v = (level << (depth - 8)) x exposureNs / 10,000,000 x gain / gainDefault
//   sample = min(v, 2^depth - 1)
//
// (The gain factor is left out when gainDefault is 0; integer arithmetic,
// each division truncating, in the order written.)
#pragma once

#include <cstdint>

namespace orva::sim::orvacam {

inline constexpr std::uint64_t kSceneReferenceExposureNs = 10'000'000;

struct SceneParams {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t bitDepth = 8;  // 8 to 16
    bool bayer = false;
    std::uint64_t exposureNs = kSceneReferenceExposureNs;
    std::uint32_t gainCode = 0;
    std::uint32_t gainDefault = 0;
};

std::uint16_t SceneSample(const SceneParams& p, std::uint32_t frame, std::uint32_t x, std::uint32_t y);

// The two halves of SceneSample: the 8-bit level of a position, and the
// sample of a level (which depends on the frame only through the level, so a
// frame can be rendered through a 256-entry table).
std::uint32_t SceneLevel(const SceneParams& p, std::uint32_t frame, std::uint32_t x, std::uint32_t y);
std::uint16_t SceneValue(const SceneParams& p, std::uint32_t level);

}  // namespace orva::sim::orvacam

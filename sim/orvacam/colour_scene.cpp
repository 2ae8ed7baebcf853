/*
 * Computes the sample value of a pixel from a scene and the settings of one frame. The constructor
 * folds exposure, gain and bit depth into one signal factor; Level multiplies it by what the
 * pixel's filter lets through and adds the offset, and Finish adds noise, rounds and clips. Scene
 * reflectance depends on the image column X, while the Bayer filter is chosen from the position
 * within the frame. No state changes after construction, so equal inputs give equal samples in any
 * order.
 */
#include "sim/orvacam/colour_scene.h"

#include <algorithm>
#include <cmath>

#include "sim/orvacam/scene.h"

namespace orva::sim::orvacam {

namespace {

// Which channels each colour bar reflects, left to right.
constexpr std::array<std::array<bool, 3>, 8> kBars = {{
    {true, true, true},    // white
    {true, true, false},   // yellow
    {false, true, true},   // cyan
    {false, true, false},  // green
    {true, false, true},   // magenta
    {true, false, false},  // red
    {false, false, true},  // blue
    {false, false, false}, // black
}};

// The weights sum to 1, so a grey scene has its own reflectance as luminance.
constexpr Rgb kLuminanceWeights{0.299, 0.587, 0.114};

// Each step is reversible in wrapping 64-bit arithmetic, so distinct inputs never collide.
std::uint64_t Mix(std::uint64_t v) {
    v += 0x9E3779B97F4A7C15ull;
    v = (v ^ (v >> 30)) * 0xBF58476D1CE4E5B9ull;
    v = (v ^ (v >> 27)) * 0x94D049BB133111EBull;
    return v ^ (v >> 31);
}

// Uniform in [0, 1) from the seed, frame and position.
double NoiseUnit(std::uint64_t seed, std::uint32_t frame, std::uint32_t X, std::uint32_t Y) {
    // Nesting the mixes makes the order count, so positions (2, 5) and (5, 2) draw unrelated
    // values.
    const std::uint64_t h = Mix(Mix(Mix(Mix(seed) ^ frame) ^ Y) ^ X);
    // The top 53 bits fit a double exactly, so the largest result is 1 - 2^-53 and never rounds up
    // to 1.
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

}  // namespace

SceneConfig UniformScene(Rgb reflectance, Rgb sensitivity) {
    SceneConfig s;
    s.kind = SceneKind::Uniform;
    s.reflectance = reflectance;
    s.sensitivity = sensitivity;
    return s;
}

std::uint8_t BayerPatternAt(std::uint8_t sensorPattern, std::uint32_t x0, std::uint32_t y0) {
    // An odd column flips bit 0 and an odd row bit 1. Pattern 6 at (1, 1): 1 ^ 2 ^ 1 = 2, giving
    // pattern 7.
    const std::uint32_t phase = (static_cast<std::uint32_t>(sensorPattern - kBayerFirst) & 3) ^ ((y0 & 1) << 1) ^ (x0 & 1);
    return static_cast<std::uint8_t>(kBayerFirst + phase);
}

Channel BayerChannel(std::uint8_t pattern, std::uint32_t x, std::uint32_t y) {
    // The phase's bits give the row and column of red in the 2 x 2 cell;
    // blue sits diagonally opposite, green on the other two.
    const std::uint32_t phase = static_cast<std::uint32_t>(pattern - kBayerFirst) & 3;
    // Zero when the pixel lies in red's column. Pattern 6 has phase 1, so pixel (1, 0) gives dx =
    // 0 and dy = 0: red.
    const std::uint32_t dx = (x & 1) ^ (phase & 1);
    const std::uint32_t dy = (y & 1) ^ (phase >> 1);
    if (dx == 0 && dy == 0) return kRed;
    if (dx == 1 && dy == 1) return kBlue;
    return kGreen;
}

Channel WheelChannel(std::uint8_t colour) {
    switch (colour) {
        case kPatternGreen: return kGreen;
        case kPatternBlue: return kBlue;
        default: return kRed;
    }
}

// Keeps a reference to the scene, which must outlive the renderer; the frame is copied and its
// limits are applied to the copy.
ColourRenderer::ColourRenderer(const SceneConfig& scene, const ColourFrame& frame)
    : scene_(scene), frame_(frame) {
    frame_.bitDepth = std::clamp<std::uint32_t>(frame.bitDepth, 8, 16);
    // At least 1, because the colour bars divide by this width.
    frame_.sceneWidth = std::max<std::uint32_t>(frame.sceneWidth, 1);
    fullScale_ = std::ldexp(1.0, static_cast<int>(frame_.bitDepth));
    maxValue_ = fullScale_ - 1;
    // Half the reference exposure at gain 2 and 8 bits gives 0.5 x 2 x 256 = 256.
    signal_ = static_cast<double>(frame_.exposureNs) / static_cast<double>(kSceneReferenceExposureNs) *
              frame_.gain * fullScale_;
}

double ColourRenderer::Reflectance(Channel c, std::uint32_t X) const {
    const double r = scene_.reflectance[c];
    switch (scene_.kind) {
        case SceneKind::ColourBars: {
            // With width 1392, X = 650 gives 5200 / 1392 = 3, the green bar. Columns past the
            // width stay in the last bar.
            const std::uint64_t bar = std::min<std::uint64_t>(std::uint64_t{X} * kBars.size() / frame_.sceneWidth,
                                                              kBars.size() - 1);
            return kBars[bar][c] ? r : 0.0;
        }
        case SceneKind::Gradient: {
            // A single column would divide by zero below.
            if (frame_.sceneWidth <= 1) return r;
            const double at = std::min<double>(X, frame_.sceneWidth - 1);
            return r * at / static_cast<double>(frame_.sceneWidth - 1);
        }
        case SceneKind::Uniform:
        case SceneKind::TestPattern: return r;
    }
    return r;
}

double ColourRenderer::Response(std::uint32_t X, std::uint32_t x, std::uint32_t y) const {
    const Rgb& s = scene_.sensitivity;
    switch (frame_.sensing) {
        case Sensing::Mosaic: {
            const Channel c = BayerChannel(frame_.pattern, x, y);
            return s[c] * Reflectance(c, X);
        }
        case Sensing::BinnedMosaic:
            // All four filters of the cell see the reflectance at the same X; green counts twice
            // because it covers two of them.
            return (s[kRed] * Reflectance(kRed, X) + 2 * s[kGreen] * Reflectance(kGreen, X) +
                    s[kBlue] * Reflectance(kBlue, X)) / 4;
        case Sensing::WheelFilter: {
            const Channel c = WheelChannel(frame_.pattern);
            return s[c] * Reflectance(c, X);
        }
        case Sensing::Luminance: break;
    }
    double luminance = 0;
    for (Channel c : {kRed, kGreen, kBlue}) luminance += kLuminanceWeights[c] * Reflectance(c, X);
    return scene_.monoSensitivity * luminance;
}

double ColourRenderer::Level(std::uint32_t X, std::uint32_t x, std::uint32_t y) const {
    // The offset is not scaled by exposure or gain. At 8 bits, offset 0.1, signal 256 and response
    // 0.5 give 25.6 + 128 = 153.6, which Finish turns into 154 without noise.
    return fullScale_ * scene_.offset + signal_ * Response(X, x, y);
}

std::uint16_t ColourRenderer::Sample(std::uint32_t X, std::uint32_t Y, std::uint32_t x, std::uint32_t y) const {
    return Finish(Level(X, x, y), X, Y);
}

std::uint16_t ColourRenderer::Finish(double v, std::uint32_t X, std::uint32_t Y) const {
    if (scene_.noise > 0)
        v += (2 * NoiseUnit(scene_.noiseSeed, frame_.frame, X, Y) - 1) * scene_.noise * fullScale_;
    v = std::floor(v + 0.5);
    // Not a number (a nonsense setting) reads as black.
    if (!(v > 0)) return 0;
    // Clipped before the cast, since converting a double too large for 16 bits is undefined; at 8
    // bits, 300 becomes 255.
    return static_cast<std::uint16_t>(std::min(v, maxValue_));
}

}  // namespace orva::sim::orvacam

// The colour scene: a deterministic picture with per-channel reflectance, seen
// through the sensor's colour filters with per-channel sensitivity and
// scaled by exposure and gain, so white balance and auto exposure can be run
// against it and their results computed beforehand.
//
// For a pixel at image position (X, Y) in binned pixels (ROI origin + offset
// in the frame) the camera sends
//
//   v = round(2^depth x (offset + exposureNs / 10,000,000 x gain x response(X, Y))
//             + noise(frame, X, Y))
//   sample = v clipped to 0 .. 2^depth - 1
//
// where response is what the pixel's colour filter lets through:
//   Bayer sensor, binning 1      sensitivity[c] x reflectance[c](X), c the colour
//                                of (X, Y) in the sensor's colour pattern
//   Bayer sensor, binned         the mean of the four filters of a 2 x 2 cell:
//                                (sR rR + 2 sG rG + sB rB) / 4
//   monochrome sensor            monoSensitivity x luminance, luminance =
//                                0.299 rR + 0.587 rG + 0.114 rB
//   filter-wheel exposure        sensitivity[c] x reflectance[c](X), c the
//                                colour of the wheel's filter
// gain is the linear gain of the applied gain register: code / default code
// (the camera's direct 8-bit register and its default on cameras that drive
// it). round() takes halves up. Reflectance by scene kind, W = sensor width /
// binning (the widest image at that binning):
//   Uniform      reflectance everywhere
//   ColourBars   eight bars of width W / 8: white, yellow, cyan, green,
//                magenta, red, blue, black; a channel that is on in a bar
//                reflects reflectance[c], an off channel nothing
//   Gradient     reflectance[c] x X / (W - 1): black at the left edge,
//                reflectance at the right edge
// noise is 0 unless noise > 0: then a uniform value in
// [-noise x 2^depth, +noise x 2^depth) drawn from a hash of (seed, frame, X, Y),
// the same for the same seed on every run.
//
// SceneKind::TestPattern is the original ramp of scene.h and ignores all of
// the above except the exposure and gain: it stays the camera's default.
#pragma once

#include <array>
#include <cstdint>

namespace orva::sim::orvacam {

enum class SceneKind : std::uint8_t { TestPattern, Uniform, ColourBars, Gradient };

// Channel index in the arrays below.
enum Channel : std::uint8_t { kRed = 0, kGreen = 1, kBlue = 2 };
using Rgb = std::array<double, 3>;

struct SceneConfig {
    SceneKind kind = SceneKind::TestPattern;
    Rgb reflectance{0.5, 0.5, 0.5};   // 0 .. 1 per channel
    Rgb sensitivity{1.0, 1.0, 1.0};   // colour filter transmission per channel
    double monoSensitivity = 1.0;     // monochrome sensors without a wheel filter
    double offset = 0.0;              // fraction of full scale added after the gain
    double noise = 0.0;               // noise amplitude, fraction of full scale; 0: none
    std::uint64_t noiseSeed = 0;
};

// A uniform scene of that reflectance seen through filters of that sensitivity.
SceneConfig UniformScene(Rgb reflectance, Rgb sensitivity = {1.0, 1.0, 1.0});

// Colour patterns of the frame header: the filter wheel's colours and the
// four Bayer phases (red at top left, at top right, bottom left, bottom right).
inline constexpr std::uint8_t kPatternRed = 0;
inline constexpr std::uint8_t kPatternGreen = 1;
inline constexpr std::uint8_t kPatternBlue = 3;
inline constexpr std::uint8_t kBayerFirst = 5;
inline constexpr std::uint8_t kBayerLast = 8;

// The Bayer phase of an image whose first pixel is sensor pixel (x0, y0) of a
// sensor with colour pattern `sensorPattern` (5-8) at (0, 0).
std::uint8_t BayerPatternAt(std::uint8_t sensorPattern, std::uint32_t x0, std::uint32_t y0);
// The channel of pixel (x, y) of an image with Bayer phase `pattern` (5-8).
Channel BayerChannel(std::uint8_t pattern, std::uint32_t x, std::uint32_t y);
// The channel of a filter-wheel colour pattern (0, 1 or 3).
Channel WheelChannel(std::uint8_t colour);

// How the pixels of one frame see the scene.
enum class Sensing : std::uint8_t { Luminance, Mosaic, BinnedMosaic, WheelFilter };

struct ColourFrame {
    Sensing sensing = Sensing::Luminance;
    std::uint8_t pattern = kBayerFirst;  // Mosaic: the image's Bayer phase; WheelFilter: 0, 1 or 3
    std::uint32_t bitDepth = 8;          // 8 to 16
    std::uint64_t exposureNs = 10'000'000;
    double gain = 1.0;                   // linear
    std::uint32_t sceneWidth = 1;        // W: sensor width / binning
    std::uint32_t frame = 0;             // frame number (noise only)
};

// The samples of one frame: the per-frame factors are worked out once.
class ColourRenderer {
public:
    ColourRenderer(const SceneConfig& scene, const ColourFrame& frame);
    // X, Y: image position (ROI origin + position in the frame); x, y: position
    // in the frame (for the mosaic phase).
    std::uint16_t Sample(std::uint32_t X, std::uint32_t Y, std::uint32_t x, std::uint32_t y) const;

    // The two halves of Sample: the level before noise, rounding and clipping
    // (scenes vary along X only, so it is alike in every other row), and the
    // sample of a level at (X, Y).
    double Level(std::uint32_t X, std::uint32_t x, std::uint32_t y) const;
    std::uint16_t Finish(double level, std::uint32_t X, std::uint32_t Y) const;

private:
    double Response(std::uint32_t X, std::uint32_t x, std::uint32_t y) const;
    double Reflectance(Channel c, std::uint32_t X) const;

    const SceneConfig& scene_;
    ColourFrame frame_;
    double fullScale_;
    double signal_;  // exposure ratio x gain x full scale
    double maxValue_;
};

}  // namespace orva::sim::orvacam

// The camera's model of a readout script: how the firmware runs the 3-byte
// operations it was sent (byte 0 argument high, byte 1 argument low, byte 2
// operation code) to read its CCD into a pixel stream.
//
// The sensor is the image area (parallel size rows x serial size columns)
// with pre-mask rows above it and post-mask rows below, pre-scan cells before
// each row in the serial register and post-scan cells after it. Cells outside
// the image area are 0; an image cell at (row y, column x) of frame f is
//
//     min(65535, SceneLevel(f, x, y) x E x G / 100)
//
// with SceneLevel the shared deterministic scene (sim/orvacam), E the units of
// the exposure last taken and G the EM gain factor (at least 1).
//
// Operations:
//   0        end of the script
//   1 n / 2  repeat block of n (0 counts as 1); blocks nest
//   3 r      timer base r for the exposures that follow
//   4 q, 32 q  exposure of q x r units; 16: exposure of the sequence
//            exposure time; 28 n: exposure (preflash) of n units. Each waits
//            its units in bus cycles and puts the row pointer back to
//            -premask (a fresh image)
//   7 n, 36 n  shift n rows away (the row pointer moves n on)
//   8 K      sum the next K rows into the serial register (a read row begins)
//   10 n     skip n serial cells
//   11 n     in a read row: skip n serial cells; outside one: clear the register
//   12 s     serial binning s (0 counts as 1)
//   13 w     emit w pixels, each the sum of K x s cells (clipped at 65535)
//   17       end of a frame
//   any other  counted only
// The row pointer starts at -premask.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace orva::sim::emcam {

struct ScriptOp {
    std::uint16_t arg = 0;
    std::uint8_t code = 0;
    bool operator==(const ScriptOp&) const = default;
};

// Operations of a downloaded script (trailing bytes of a partial operation dropped).
std::vector<ScriptOp> DecodeScript(std::span<const std::uint8_t> bytes);

struct CcdGeometry {
    std::uint32_t serialSize = 0, parallelSize = 0;
    std::uint32_t prescan = 0, postscan = 0, premask = 0, postmask = 0;
};

// The value of one sensor cell in the model above (0 outside the image area).
std::uint32_t CellValue(const CcdGeometry& g, std::uint32_t frame, std::int64_t row,
                        std::int64_t column, std::uint64_t exposureUnits, std::uint32_t gain);

class ScriptMachine {
public:
    enum class Event : std::uint8_t { Wait, FrameEnd, End };

    void Load(std::vector<ScriptOp> ops) { ops_ = std::move(ops); }
    const std::vector<ScriptOp>& Ops() const { return ops_; }

    // Starts from the first operation with frame number 0.
    void Start(const CcdGeometry& geometry, std::uint32_t gain, std::uint32_t sequenceExposure);
    bool Running() const { return running_; }
    void Stop() { running_ = false; }

    // Runs until an operation waits (waitUnits > 0), a frame ends or the
    // script ends; a script that neither waits nor ends yields a wait of 1
    // after a bounded number of operations.
    Event Run(std::uint64_t& waitUnits);

    // Pixels of the frame in progress (after FrameEnd: the whole frame; the
    // next Run starts the next frame).
    const std::vector<std::uint16_t>& Pixels() const { return pixels_; }
    // Frame number of the frame in progress (the last ended one after FrameEnd).
    std::uint32_t Frame() const { return frame_; }
    std::uint64_t Count(std::uint8_t code) const { return counts_[code]; }
    // Pixels the frame store could not hold since the start.
    std::uint64_t Dropped() const { return dropped_; }

private:
    void ReadRows(std::uint32_t k);
    void Emit(std::uint32_t w);

    std::vector<ScriptOp> ops_;
    CcdGeometry geometry_;
    std::uint32_t gain_ = 1;
    std::uint32_t sequenceExposure_ = 0;
    bool running_ = false;
    bool frameEnded_ = false;
    std::size_t pc_ = 0;
    struct Repeat {
        std::size_t start;
        std::uint32_t left;
    };
    std::vector<Repeat> repeats_;
    std::uint32_t timerBase_ = 0;
    std::uint64_t exposure_ = 0;
    std::int64_t row_ = 0;
    std::vector<std::uint32_t> serial_;
    std::int64_t serialPos_ = 0;
    std::uint32_t sbin_ = 1;
    bool inRow_ = false;
    std::uint32_t frame_ = 0;
    std::vector<std::uint16_t> pixels_;
    std::uint64_t frameCapacity_ = 0;
    std::uint64_t dropped_ = 0;
    std::array<std::uint64_t, 256> counts_{};
};

}  // namespace orva::sim::emcam

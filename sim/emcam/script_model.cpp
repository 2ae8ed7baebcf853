/*
 * Decodes a downloaded readout script and plays it against a synthetic sensor image to produce the
 * pixels of each frame. Start resets the machine for a geometry; Run then executes operations
 * until an exposure must be waited for, a frame ends or the script is over, and is called again to
 * go on. ReadRows sums sensor rows into the serial register, and Emit turns register positions
 * into pixels. A finished frame's pixels must be fetched before the next Run, which clears them.
 */
#include "sim/emcam/script_model.h"

#include <algorithm>

#include "sim/orvacam/scene.h"

namespace orva::sim::emcam {

namespace {
// The largest 16-bit value, so the clipped sums in Emit fit a pixel.
constexpr std::uint32_t kClip = 65535;
// Bounds one call of Run: two nested repeats of 65535 would otherwise hold the caller for over
// four billion operations.
constexpr std::uint32_t kOpsPerRun = 1u << 20;
// Pixels a frame may hold: four times the sensor's cells (scripts may clock
// more than the sensor has), at least this many.
constexpr std::uint64_t kMinFrameCapacity = 1u << 16;
}  // namespace

// Bytes 00 05 08 become ScriptOp{5, 8}. One or two bytes left over at the end are ignored.
std::vector<ScriptOp> DecodeScript(std::span<const std::uint8_t> bytes) {
    std::vector<ScriptOp> ops;
    ops.reserve(bytes.size() / 3);
    for (std::size_t i = 0; i + 3 <= bytes.size(); i += 3)
        ops.push_back(
            ScriptOp{static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]), bytes[i + 2]});
    return ops;
}

std::uint32_t CellValue(const CcdGeometry& g, std::uint32_t frame, std::int64_t row,
                        std::int64_t column, std::uint64_t exposureUnits, std::uint32_t gain) {
    if (row < 0 || column < 0 || row >= g.parallelSize || column >= g.serialSize) return 0;
    const std::uint64_t level =
        orvacam::SceneLevel(orvacam::SceneParams{}, frame, static_cast<std::uint32_t>(column),
                            static_cast<std::uint32_t>(row));
    // Divides last to keep precision: level 200, 10 units and gain 3 give 60. Gain 0 counts as 1,
    // and zero exposure gives an empty cell.
    const std::uint64_t v = level * exposureUnits * std::max<std::uint32_t>(gain, 1) / 100;
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(v, kClip));
}

void ScriptMachine::Start(const CcdGeometry& geometry, std::uint32_t gain,
                          std::uint32_t sequenceExposure) {
    geometry_ = geometry;
    gain_ = gain;
    sequenceExposure_ = sequenceExposure;
    // An empty script never runs, so the first Run reports End at once.
    running_ = !ops_.empty();
    frameEnded_ = false;
    pc_ = 0;
    repeats_.clear();
    timerBase_ = 0;
    exposure_ = 0;
    // Masked rows come before the image, so with premask 2 the count starts at -2 and row 0 is the
    // first image row. The cast comes first so that the negation is signed.
    row_ = -static_cast<std::int64_t>(geometry.premask);
    serial_.assign(geometry.prescan + geometry.serialSize + geometry.postscan, 0);
    const std::uint64_t rows =
        std::uint64_t{geometry.premask} + geometry.parallelSize + geometry.postmask;
    frameCapacity_ = std::max<std::uint64_t>(kMinFrameCapacity, 4 * rows * serial_.size());
    dropped_ = 0;
    serialPos_ = 0;
    sbin_ = 1;
    inRow_ = false;
    frame_ = 0;
    pixels_.clear();
    counts_.fill(0);
}

// Rows outside the image area hold no charge: only the rows of the k that
// lie on the sensor are summed, so a read of 65535 rows costs no more than a
// read of the whole sensor.
void ScriptMachine::ReadRows(std::uint32_t k) {
    std::fill(serial_.begin(), serial_.end(), 0);
    // Reading 3 rows from row -1 sums rows 0 and 1 only, yet row_ still moves on by all 3.
    const std::int64_t first = std::max<std::int64_t>(row_, 0);
    const std::int64_t end = std::min<std::int64_t>(row_ + k, geometry_.parallelSize);
    for (std::int64_t row = first; row < end; ++row) {
        for (std::size_t c = 0; c < serial_.size(); ++c) {
            const std::int64_t column = static_cast<std::int64_t>(c) - geometry_.prescan;
            // Clips after each addition, so a saturated position stays at the limit however many
            // rows follow.
            serial_[c] = std::min(
                kClip, serial_[c] + CellValue(geometry_, frame_, row, column, exposure_, gain_));
        }
    }
    row_ += k;
    serialPos_ = 0;
    inRow_ = true;
}

// Each pixel sums the sbin serial positions it covers; positions off the
// register read 0, so only the overlap is summed. The frame store holds at
// most frameCapacity_ pixels (a script that never ends its frame cannot
// fill memory); pixels beyond it are dropped and counted.
void ScriptMachine::Emit(std::uint32_t w) {
    const auto size = static_cast<std::int64_t>(serial_.size());
    for (std::uint32_t i = 0; i < w; ++i) {
        if (pixels_.size() >= frameCapacity_) {
            // The position advances as if the dropped pixels had been stored: with 6 left and a
            // binning of 2 it moves by 12.
            dropped_ += w - i;
            serialPos_ += static_cast<std::int64_t>(w - i) * sbin_;
            return;
        }
        const std::int64_t from = std::max<std::int64_t>(serialPos_, 0);
        // In a register of 19 positions, binning 4 at position 16 sums the last 3; later pixels
        // are 0 but are still emitted.
        const std::int64_t to = std::min<std::int64_t>(serialPos_ + sbin_, size);
        serialPos_ += sbin_;
        std::uint32_t sum = 0;
        for (std::int64_t c = from; c < to; ++c)
            sum = std::min(kClip, sum + serial_[static_cast<std::size_t>(c)]);
        pixels_.push_back(static_cast<std::uint16_t>(sum));
    }
}

ScriptMachine::Event ScriptMachine::Run(std::uint64_t& waitUnits) {
    waitUnits = 0;
    // Clearing waits until this call so that the caller can read the pixels after FrameEnd.
    if (frameEnded_) {
        frameEnded_ = false;
        pixels_.clear();
        ++frame_;
    }
    for (std::uint32_t budget = 0; running_; ++budget) {
        // Checked before the fetch, so no operation is lost; the one-unit wait hands control back
        // and the next Run resumes here.
        if (budget == kOpsPerRun) {
            waitUnits = 1;
            return Event::Wait;
        }
        if (pc_ >= ops_.size()) {
            running_ = false;  // ran off the end: as op 0
            break;
        }
        const ScriptOp op = ops_[pc_++];
        ++counts_[op.code];
        // Sets the exposure instead of adding to it, and rewinds to the first masked row for the
        // readout that follows.
        const auto exposeFor = [&](std::uint64_t units) {
            exposure_ = units;
            row_ = -static_cast<std::int64_t>(geometry_.premask);
            inRow_ = false;
            waitUnits = units;
        };
        switch (op.code) {
            case 0:
                running_ = false;
                return Event::End;
            case 1:
                // pc_ already points past this operation, so it marks the start of the loop body.
                // A count of 3 runs the body three times, and 0 runs it once.
                repeats_.push_back(Repeat{pc_, std::max<std::uint32_t>(op.arg, 1)});
                break;
            case 2:
                // An end without an open repeat is ignored.
                if (!repeats_.empty()) {
                    if (--repeats_.back().left > 0)
                        pc_ = repeats_.back().start;
                    else
                        repeats_.pop_back();
                }
                break;
            case 3:
                timerBase_ = op.arg;
                break;
            case 4:
            case 32:
                exposeFor(std::uint64_t{op.arg} * timerBase_);
                break;
            case 16:
                exposeFor(sequenceExposure_);
                break;
            case 28:
                exposeFor(op.arg);
                break;
            case 7:
            case 36:
                // Skips rows without summing them, so their charge never reaches the register.
                row_ += op.arg;
                inRow_ = false;
                break;
            case 8:
                ReadRows(op.arg);
                break;
            case 10:
                serialPos_ += op.arg;
                break;
            case 11:
                // Within a row this skips positions; otherwise it empties the register and returns
                // to its start.
                if (inRow_) {
                    serialPos_ += op.arg;
                } else {
                    std::fill(serial_.begin(), serial_.end(), 0);
                    serialPos_ = 0;
                }
                break;
            case 12:
                sbin_ = std::max<std::uint32_t>(op.arg, 1);
                break;
            case 13:
                Emit(op.arg);
                break;
            case 17:
                inRow_ = false;
                frameEnded_ = true;
                return Event::FrameEnd;
            default:
                break;
        }
        // An exposure of zero units does not stop the run; the next operation follows at once.
        if (waitUnits > 0) return Event::Wait;
    }
    return Event::End;
}

}  // namespace orva::sim::emcam
